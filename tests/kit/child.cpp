// Child programs started beside a test, with bounded waits.
#include "kit/child.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/capability.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/kit.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr int POLL_MS = 20;

void pause_ms(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    ::nanosleep(&t, nullptr);
}

// Reaps `pid` within `timeout_ms`; true with its wait status.
bool reap(pid_t pid, int timeout_ms, int& status) {
    for (int waited = 0;; waited += POLL_MS) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 || waited >= timeout_ms) return false;
        pause_ms(POLL_MS);
    }
}

// Ends a process that may still run: SIGTERM, then SIGKILL after a bounded wait.
void stop(pid_t pid) {
    int status = 0;
    ::kill(pid, SIGTERM);
    if (reap(pid, 5000, status)) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

constexpr uid_t NOBODY = NOBODY_ID;

// Takes the superuser's power over file permissions from this process and the programs it starts
// (see Rights::PermissionsBind); true at once for any other user. Called between fork and exec.
bool bind_permissions() {
    if (::geteuid() != 0) return true;
#if defined(__linux__)
    constexpr int OVERRIDES[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    // A capability already out of the bounding set (the superuser in a container that keeps it
    // from the processes it starts) stays out and is not dropped again: a drop needs CAP_SETPCAP,
    // which such a superuser often lacks as well. One still in it that cannot be dropped leaves
    // the program able to take it back, and so fails.
    for (const int cap : OVERRIDES) {
        const int held = ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
        if (held < 0) return false;
        if (held == 1 && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    }
    // Kept in the inheritable set, they would come back with the exec; the sets are written only
    // where they still hold one.
    const std::optional<CapabilitySets> sets = capability_sets();
    if (!sets) return false;
    uint64_t overrides = 0;
    for (const int cap : OVERRIDES) overrides |= capability_bit(cap);
    if (((sets->effective | sets->permitted | sets->inheritable) & overrides) != 0) {
        const CapabilitySets bound = {sets->effective & ~overrides, sets->permitted & ~overrides,
                                      sets->inheritable & ~overrides};
        if (!set_capability_sets(bound)) return false;
    }
    // Ambient capabilities (none, as a rule) would survive the exec.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return true;
#else
    return false;
#endif
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env, Rights rights, const fs::path& cwd) {
    dir_ = temp_dir("child");
    const fs::path out_path = dir_ / "out.txt";
    const fs::path err_path = dir_ / "err.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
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
        if (rights == Rights::PermissionsBind && !bind_permissions()) {
            static const char refused[] = "the child could not give up the superuser's rights over files\n";
            [[maybe_unused]] const ssize_t n = ::write(2, refused, sizeof refused - 1);
            ::_exit(126);
        }
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

Child::~Child() {
    if (pid_ > 0) stop(pid_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void Child::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    exit_code_ = exit_code_of(status);
    return false;
}

bool Child::wait(int timeout_ms, int& exit_code) {
    if (pid_ > 0) {
        int status = 0;
        if (!reap(pid_, timeout_ms, status)) return false;
        pid_ = -1;
        exit_code_ = exit_code_of(status);
    }
    exit_code = exit_code_;
    return exit_code_ >= 0;
}

std::string Child::out() const {
    const Bytes b = read_file(dir_ / "out.txt");
    return std::string(b.begin(), b.end());
}

std::string Child::err() const {
    const Bytes b = read_file(dir_ / "err.txt");
    return std::string(b.begin(), b.end());
}

bool wait_for_file(const fs::path& path, int timeout_ms, Child* child) {
    for (int waited = 0;; waited += POLL_MS) {
        std::error_code ec;
        if (fs::exists(path, ec)) return true;
        if (child && !child->running()) return false;  // it will never write the file
        if (waited >= timeout_ms) return false;
        pause_ms(POLL_MS);
    }
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    for (int waited = 0;; waited += POLL_MS) {
        if (condition()) return true;
        if (waited >= timeout_ms) return false;
        pause_ms(POLL_MS);
    }
}

std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> pids;
    std::error_code ec;
    const fs::path tasks = fs::path("/proc") / std::to_string(parent) / "task";
    for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
        std::FILE* file = std::fopen((it->path() / "children").c_str(), "r");
        if (!file) continue;
        long pid = 0;
        while (std::fscanf(file, "%ld", &pid) == 1) pids.push_back(static_cast<pid_t>(pid));
        std::fclose(file);
    }
    return pids;
}

std::vector<pid_t> threads(pid_t pid) {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", ec), end; !ec && it != end;
         it.increment(ec)) {
        ids.push_back(static_cast<pid_t>(std::atol(it->path().filename().c_str())));
    }
    return ids;
}

bool process_ended(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) return true;
    // "pid (name) state ...": the state follows the last ")".
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    const std::string stat(line, n);
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::optional<bool> rests_in_poll(pid_t pid, int min_ms) {
#if defined(__linux__) && defined(__x86_64__)
    constexpr long POLL = 7;  // the system call's number
    const std::string task = std::to_string(pid);
    std::FILE* file = std::fopen(("/proc/" + task + "/task/" + task + "/syscall").c_str(), "r");
    if (!file) return false;
    // "number arg1 arg2 arg3 ...": poll(fds, count, limit in ms, negative for none).
    long number = -1;
    unsigned long fds = 0, count = 0, limit = 0;
    const bool read = std::fscanf(file, "%ld %lx %lx %lx", &number, &fds, &count, &limit) == 4;
    std::fclose(file);
    if (!read || number != POLL) return false;
    const auto ms = static_cast<int32_t>(static_cast<uint32_t>(limit));
    return ms < 0 || ms >= min_ms;
#else
    (void)pid;
    (void)min_ms;
    return std::nullopt;
#endif
}

std::optional<CapabilitySets> capability_sets() {
#if defined(__linux__)
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return std::nullopt;
    const auto whole = [](uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; };
    return CapabilitySets{whole(data[0].effective, data[1].effective), whole(data[0].permitted, data[1].permitted),
                          whole(data[0].inheritable, data[1].inheritable)};
#else
    return std::nullopt;
#endif
}

bool set_capability_sets(const CapabilitySets& sets) {
#if defined(__linux__)
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    for (int half = 0; half < 2; ++half) {
        data[half].effective = static_cast<uint32_t>(sets.effective >> (32 * half));
        data[half].permitted = static_cast<uint32_t>(sets.permitted >> (32 * half));
        data[half].inheritable = static_cast<uint32_t>(sets.inheritable >> (32 * half));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
#else
    (void)sets;
    return false;
#endif
}

std::vector<std::string> leak_check_env() {
    return {"ASAN_OPTIONS=detect_leaks=1",
            std::string("LSAN_OPTIONS=suppressions=") + KN_SOURCE_DIR + "/tools/lsan.supp:print_suppressions=0"};
}

bool leave_superuser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(NOBODY, NOBODY, NOBODY) == 0 &&
           ::setresuid(NOBODY, NOBODY, NOBODY) == 0;
}

void hand_over(const fs::path& folder) {
    if (::geteuid() != 0) return;
    std::error_code ec;
    [[maybe_unused]] const int own = ::lchown(folder.c_str(), NOBODY, NOBODY);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        [[maybe_unused]] const int held = ::lchown(it->path().c_str(), NOBODY, NOBODY);
    }
}

}  // namespace kit
