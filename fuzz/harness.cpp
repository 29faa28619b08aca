// The fuzz harness: libFuzzer's entry points, the work folder, the memory snapshot and the
// program's exits caught per run.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "host/host.h"
#include "machine/dos.h"
#include "machine/memory.h"

namespace fs = std::filesystem;

// Every call of exit() in the program goes here (the targets link with --wrap=exit). Inside a
// run it unwinds to run_guarded, so that the next input starts on a fresh machine; outside it
// ends the process as usual.
extern "C" [[noreturn]] void __real_exit(int code);

namespace fuzz {

namespace {

struct ProgramExit {
    int code;
};

bool g_in_run = false;
Target g_target{};
std::unique_ptr<uint8_t[]> g_snapshot;

void remove_work_dir() {
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
}

}  // namespace

const fs::path& work_dir() {
    static const fs::path dir = [] {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        fs::path d = base / ("kn-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(d, ec);
        fs::create_directories(d, ec);
        return d;
    }();
    return dir;
}

fs::path put_file(const std::string& name, const uint8_t* data, size_t size) {
    const fs::path path = work_dir() / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write the input file");
    std::fclose(f);
    return path;
}

Bytes file_bytes(const fs::path& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t block[16384];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    return bytes;
}

bool file_holds(const fs::path& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t block[16384];
    size_t at = 0;
    bool same = true;
    for (size_t n; same && (n = std::fread(block, 1, sizeof block, f)) > 0; at += n)
        same = at + n <= size && std::memcmp(block, data + at, n) == 0;
    std::fclose(f);
    return same && at == size;
}

int run_guarded(void (*body)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
    const bool outer = g_in_run;
    g_in_run = true;
    int code = -1;
    try {
        body(data, size);
    } catch (const ProgramExit& e) {
        code = e.code;
        // The exit shut the host down, which forgets the game folder.
        kn::host_set_game_dir(work_dir().c_str());
    }
    g_in_run = outer;
    // Files a run left open (an exit in the middle of a load) are closed before the next.
    kn::dos_close_all();
    return code;
}

void snapshot_memory() {
    if (!g_snapshot) g_snapshot = std::make_unique<uint8_t[]>(kn::MEM_SIZE);
    std::memcpy(g_snapshot.get(), kn::mem, kn::MEM_SIZE);
}

void restore_memory() {
    if (g_snapshot) std::memcpy(kn::mem, g_snapshot.get(), kn::MEM_SIZE);
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

int register_target(const Target& target) {
    g_target = target;
    return 0;
}

[[noreturn]] void program_exit(int code) {
    if (g_in_run) throw ProgramExit{code};
    __real_exit(code);
}

}  // namespace fuzz

extern "C" [[noreturn]] void __wrap_exit(int code) { fuzz::program_exit(code); }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Headless, with the preferences folder inside the work folder.
    ::setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    ::setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    ::setenv("DISPLAY", "", 1);
    ::setenv("WAYLAND_DISPLAY", "", 1);
    ::setenv("XDG_DATA_HOME", fuzz::work_dir().c_str(), 1);
    std::atexit(fuzz::remove_work_dir);
    constexpr std::string_view SEEDS = "--write-seeds=";
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        if (arg.substr(0, SEEDS.size()) != SEEDS) continue;
        const fs::path dir(std::string(arg.substr(SEEDS.size())));
        std::error_code ec;
        fs::create_directories(dir, ec);
        for (const fuzz::Seed& s : fuzz::g_target.seeds()) {
            std::ofstream out(dir / s.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "fuzz: cannot write the seed %s\n", s.name.c_str());
                __real_exit(1);
            }
        }
        __real_exit(0);
    }
    kn::host_set_game_dir(fuzz::work_dir().c_str());
    if (fuzz::g_target.setup) fuzz::g_target.setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_guarded(fuzz::g_target.run, data, size);
    return 0;
}
