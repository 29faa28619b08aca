// Temporary folders, files, synthetic game folders and running the built program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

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
    const fs::path dir = temp_dir("run");
    const fs::path out_path = dir / "out.txt";
    const fs::path err_path = dir / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            ::setenv(e.substr(0, eq).c_str(), eq == std::string::npos ? "" : e.substr(eq + 1).c_str(), 1);
        }
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes out = read_file(out_path);
    const Bytes err = read_file(err_path);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}

}  // namespace kit
