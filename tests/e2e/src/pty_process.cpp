#include "pty_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace hy::e2e {

std::optional<PtyProcess> PtyProcess::spawn(const std::vector<std::string>& argv, const Env& env,
                                            const std::filesystem::path& cwd, unsigned short rows,
                                            unsigned short cols, std::string* error) {
    if (argv.empty()) return std::nullopt;
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        auto path_it = env.find("PATH");
        std::string path = path_it != env.end() ? path_it->second : "/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            std::string candidate = path.substr(start, end - start) + "/" + argv[0];
            if (::access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
            start = end + 1;
        }
    }
    std::string dir = cwd.string();
    int master = -1;
    winsize ws{rows, cols, 0, 0};
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        if (error) *error = std::string("forkpty: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(program.c_str(), argp.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return PtyProcess(pid, master);
}

PtyProcess::PtyProcess(PtyProcess&& o) noexcept
    : pid_(o.pid_), master_(o.master_), closed_(o.closed_), status_(o.status_) {
    o.pid_ = -1;
    o.master_ = -1;
}

PtyProcess::~PtyProcess() {
    terminate();
    if (master_ >= 0) ::close(master_);
}

bool PtyProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string PtyProcess::read_some(std::chrono::milliseconds wait, std::size_t limit) {
    std::string out;
    if (closed_ || master_ < 0) return out;
    pollfd p{master_, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (rc <= 0) return out;
    char buf[8192];
    while (out.size() < limit) {
        ssize_t n = ::read(master_, buf, std::min(sizeof buf, limit - out.size()));
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the terminal's other end has gone.
        if (n == 0 || (n < 0 && errno != EAGAIN)) closed_ = true;
        break;
    }
    return out;
}

void PtyProcess::resize(unsigned short rows, unsigned short cols) {
    winsize ws{rows, cols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

std::optional<int> PtyProcess::try_wait() {
    if (status_ || pid_ <= 0) return status_;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
}

std::optional<int> PtyProcess::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!try_wait()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Keep the terminal drained so a child blocked on output can finish.
        read_some(std::chrono::milliseconds(10));
    }
    return status_;
}

void PtyProcess::terminate() {
    if (pid_ <= 0 || try_wait()) return;
    ::kill(-pid_, SIGHUP);
    ::kill(pid_, SIGHUP);
    if (wait_exit(std::chrono::milliseconds(500))) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    wait_exit(std::chrono::milliseconds(2000));
}

}  // namespace hy::e2e
