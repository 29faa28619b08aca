// kestrun_controller: edits the game controller's mapping, controller.ini.
#include "controller_tool.h"

int main(int argc, char** argv) { return kn::tool::tool_main(argc, argv); }
