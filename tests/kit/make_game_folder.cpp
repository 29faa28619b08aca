// Writes a synthetic game folder so that the program can be tried without the real files: a
// small complete game (title, menus, headquarters, one theatre, practice and career missions).
//   make_game_folder DIR [--exepack]
#include <cstdio>
#include <cstring>

#include "kit/game.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_game_folder DIR [--exepack]\n");
        return 2;
    }
    const bool packed = argc > 2 && std::strcmp(argv[2], "--exepack") == 0;
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    kit::write_game(argv[1], {packed});
    std::printf("wrote a synthetic game folder in %s\n", argv[1]);
    return 0;
}
