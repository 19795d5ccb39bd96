// Test code run with less power than the test itself has: as another user, or under a limit on
// the size of the files it writes.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace brimel::test {

// Runs `work` as an unprivileged user when this test runs as root (root writes everywhere), and
// answers its result text ("" for success).
inline std::string as_unprivileged(const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "<pipe failed>";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string out = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? work() : "<could not drop privileges>";
        (void)!::write(pipe_fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// While it lives, no file of this process grows past `bytes`: a write beyond stops short, then
// fails with EFBIG (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

// Runs `work` in a child process that the system ends (SIGXFSZ, without a core file) at its first
// write past `bytes` into any file: the write is cut off where a kill or a crash would cut it.
// Answers the signal that ended the child, 0 when `work` came to its end.
inline int run_cut_off_past_file_size(rlim_t bytes, const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace brimel::test
