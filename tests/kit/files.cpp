// Temporary folders, files, synthetic game folders and running the built program.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kit/child.h"
#include "kit/kit.h"

namespace kit {

namespace fs = std::filesystem;

fs::path temp_dir(const std::string& tag) {
    static std::atomic<int> counter{0};
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec) /
                   ("kn-test-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(counter++));
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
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

RunResult run_kestrun(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    RunResult result;
    const char* program = std::getenv("KN_TEST_PROGRAM");
    if (!program) {
        ADD_FAILURE() << "KN_TEST_PROGRAM is not set";
        return result;
    }
    // On the host's virtual clock, so that the key script's times, the snapshots and every wait
    // count game time and the run takes the same course however busy the machine is (the
    // caller's environment may turn it off). Bounded: a program that never ends fails the test
    // instead of hanging the run.
    std::vector<std::string> environment = {"KN_VIRTUAL_CLOCK=1"};
    environment.insert(environment.end(), env.begin(), env.end());
    Child child(program, args, environment);
    if (!child.wait(120000, result.exit_code)) ADD_FAILURE() << program << " did not end within 120 s";
    result.out = child.out();
    result.err = child.err();
    return result;
}

}  // namespace kit
