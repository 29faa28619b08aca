// Temporary folders, files, synthetic game folders and running the built program.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "kit/child.h"
#include "kit/kit.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

// The temporary folders this process and its forked copies made, each with the process that made
// it; every process removes its own as it ends.
struct MadeDir {
    pid_t maker;
    fs::path dir;
};

struct TempDirs {
    std::mutex lock;
    pid_t run = 0;                  // 0: the run is this process
    int counter = 0;
    std::vector<MadeDir> made;
    std::set<std::string> stale;    // the run's names there before it started (an earlier process
                                    // with the same id left them)
};

TempDirs& temp_dirs() {
    static TempDirs dirs;
    return dirs;
}

pid_t run_of(const TempDirs& dirs) { return dirs.run != 0 ? dirs.run : ::getpid(); }

std::string run_prefix(pid_t run) { return "kn-test-" + std::to_string(run) + "-"; }

void remove_at_exit() { remove_own_temp_dirs(); }

}  // namespace

void temp_run_start(bool death_test_child) {
    TempDirs& dirs = temp_dirs();
    const std::lock_guard<std::mutex> hold(dirs.lock);
    if (death_test_child) {
        // A child started anew (not forked) is told its run by the process that started it.
        const char* run = std::getenv("KN_TEST_RUN");
        const long id = run != nullptr ? std::strtol(run, nullptr, 10) : 0;
        if (id > 0) dirs.run = static_cast<pid_t>(id);
        return;
    }
    dirs.run = ::getpid();
    ::setenv("KN_TEST_RUN", std::to_string(dirs.run).c_str(), 1);
    const std::string prefix = run_prefix(dirs.run);
    std::error_code ec;
    for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) dirs.stale.insert(name);
    }
}

fs::path temp_dir(const std::string& tag) {
    TempDirs& dirs = temp_dirs();
    // Registered after the list exists, so that it runs before the list goes.
    static const bool registered = std::atexit(remove_at_exit) == 0;
    (void)registered;
    const std::lock_guard<std::mutex> hold(dirs.lock);
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec) / (run_prefix(run_of(dirs)) + std::to_string(::getpid()) + "-" +
                                                  tag + "-" + std::to_string(dirs.counter++));
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    dirs.made.push_back({::getpid(), dir});
    return dir;
}

void remove_own_temp_dirs() {
    TempDirs& dirs = temp_dirs();
    const std::lock_guard<std::mutex> hold(dirs.lock);
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const MadeDir& m : dirs.made) {
        if (m.maker == self) fs::remove_all(m.dir, ec);
    }
    std::erase_if(dirs.made, [self](const MadeDir& m) { return m.maker == self; });
}

std::vector<fs::path> temp_dirs_left() {
    TempDirs& dirs = temp_dirs();
    const std::lock_guard<std::mutex> hold(dirs.lock);
    std::vector<fs::path> left;
    const std::string prefix = run_prefix(run_of(dirs));
    std::error_code ec;
    for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && dirs.stale.count(name) == 0) left.push_back(it->path());
    }
    std::sort(left.begin(), left.end());
    return left;
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path) {
    const Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

fs::path game_folder(const std::string& tag, bool exepack) {
    const fs::path dir = temp_dir(tag);
    const SyntheticExe exe = synthetic_exe();
    write_file(dir / "KN.EXE", exepack ? exepack_mz(exe) : plain_mz(exe));
    return dir;
}

void load_synthetic(bool exepack) {
    const fs::path dir = temp_dir("load");
    const SyntheticExe exe = synthetic_exe();
    write_file(dir / "KN.EXE", exepack ? exepack_mz(exe) : plain_mz(exe));
    kn::ExeInfo info;
    std::string error;
    ASSERT_TRUE(kn::mem_load_exe((dir / "KN.EXE").string(), info, error)) << error;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

RunResult run_kestrun(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      Rights rights) {
    const char* program = std::getenv("KN_TEST_PROGRAM");
    if (!program) {
        ADD_FAILURE() << "KN_TEST_PROGRAM is not set";
        return {};
    }
    return run_kestrun_at(program, fs::path(), args, env, rights);
}

fs::path place_kestrun(const fs::path& folder) {
    const char* program = std::getenv("KN_TEST_PROGRAM");
    if (!program) {
        ADD_FAILURE() << "KN_TEST_PROGRAM is not set";
        return {};
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path placed = folder / "kestrun";
    fs::create_hard_link(program, placed, ec);
    if (ec) fs::copy_file(program, placed, fs::copy_options::overwrite_existing, ec);
    if (ec) ADD_FAILURE() << "cannot place " << program << " in " << folder << ": " << ec.message();
    return placed;
}

RunResult run_kestrun_at(const fs::path& program, const fs::path& cwd, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, Rights rights) {
    RunResult result;
    // On the host's virtual clock, so that the key script's times, the snapshots and every wait
    // count game time and the run takes the same course however busy the machine is (the
    // caller's environment may turn it off). Bounded: a program that never ends fails the test
    // instead of hanging the run.
    std::vector<std::string> environment = {"KN_VIRTUAL_CLOCK=1"};
    environment.insert(environment.end(), env.begin(), env.end());
    Child child(program.string(), args, environment, rights, cwd);
    if (!child.wait(120000, result.exit_code)) ADD_FAILURE() << program << " did not end within 120 s";
    result.out = child.out();
    result.err = child.err();
    return result;
}

}  // namespace kit
