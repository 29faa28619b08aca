// The game program's entry.
#include "app/startup.h"

int main(int argc, char** argv) { return kn::run_program(argc, argv); }
