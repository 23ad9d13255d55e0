#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "contained_spawn.hpp"
#include "platform/unique_fd.hpp"

namespace hy::platform {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void BoundedOutputSink::absorb(std::string_view chunk) {
    if (chunk.empty()) return;
    std::lock_guard guard(lock_);
    if (keep_ == OutputKeep::Oldest) {
        size_t room = limit_ - storage_.size();
        if (chunk.size() > room) truncated_ = true;
        storage_.append(chunk.substr(0, std::min(room, chunk.size())));
        return;
    }
    if (chunk.size() < limit_) {
        storage_.append(chunk);
        if (storage_.size() > limit_) {
            truncated_ = true;
            storage_.erase(0, storage_.size() - limit_);
        }
    } else {
        if (chunk.size() > limit_ || !storage_.empty()) truncated_ = true;
        storage_.assign(chunk.substr(chunk.size() - limit_));
    }
}

std::string BoundedOutputSink::storage() const {
    std::lock_guard guard(lock_);
    return storage_;
}

bool BoundedOutputSink::truncated() const {
    std::lock_guard guard(lock_);
    return truncated_;
}

std::string ChildResult::describe_end() const {
    std::string end = clean ? "exit status " + std::to_string(termination_status)
                            : "killed by signal " + std::to_string(termination_status);
    return timed_out ? "timed out (" + end + ")" : end;
}

std::optional<fs::path> find_program(std::string_view name, std::string_view path_var) {
    if (name.empty()) return std::nullopt;
    auto runnable = [](const fs::path& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string_view::npos) {
        fs::path p(name);
        if (runnable(p)) return p;
        return std::nullopt;
    }
    size_t start = 0;
    while (start <= path_var.size()) {
        size_t end = path_var.find(':', start);
        if (end == std::string_view::npos) end = path_var.size();
        std::string_view entry = path_var.substr(start, end - start);
        // An empty entry means the working folder; never search it, so a
        // file dropped there cannot stand in for a system tool.
        if (!entry.empty() && entry.front() == '/') {
            fs::path candidate = fs::path(entry) / name;
            if (runnable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return system_error("create pipe", errno);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// Reads one pipe until end of file, or until `grace` after the wake pipe
// reports that the child has ended.
void drain_pipe(int fd, int wake_fd, BoundedOutputSink& sink, milliseconds grace, bool& reached_eof) {
    std::optional<Clock::time_point> deadline;
    std::string buffer(65536, '\0');
    for (;;) {
        if (deadline && Clock::now() >= *deadline) return;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        nfds_t count = deadline ? 1 : 2;
        int r = ::poll(fds, count, deadline ? remaining_ms(*deadline) : -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (r == 0) continue;  // the deadline check above ends the drain
        if (fds[0].revents) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                sink.absorb(std::string_view(buffer.data(), static_cast<size_t>(n)));
            } else if (n == 0) {
                reached_eof = true;
                return;
            } else if (errno != EINTR && errno != EAGAIN) {
                return;
            }
        }
        if (!deadline && count == 2 && fds[1].revents) deadline = Clock::now() + grace;
    }
}

// Feeds standard input without ever blocking past the child's end, then
// closes it so the child sees end of file.
void feed_stdin(UniqueFd input, int wake_fd, std::string_view data) {
    const int fd = input.get();
    // A child that closes its input early must give EPIPE here, not kill us.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    while (!data.empty()) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (fds[0].revents & (POLLERR | POLLHUP)) break;
        if (fds[0].revents & POLLOUT) {
            ssize_t n = ::write(fd, data.data(), std::min<size_t>(data.size(), 65536));
            if (n > 0) data.remove_prefix(static_cast<size_t>(n));
            else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
        }
    }
    // Drop a SIGPIPE raised for this thread so it never reaches the process.
    timespec zero{0, 0};
    while (sigtimedwait(&block, nullptr, &zero) > 0) {
    }
}

// Waits for the child to end, at most until `deadline` (none: forever).
// Returns true once it has ended (not yet reaped).
bool wait_for_end(pid_t pid, int pidfd, std::optional<Clock::time_point> deadline) {
    for (;;) {
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int r = ::poll(&p, 1, deadline ? remaining_ms(*deadline) : -1);
            if (r > 0) return true;
            if (r == 0) return false;
            if (errno != EINTR) return false;
            continue;
        }
        // No process descriptors on this kernel: look without reaping.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        if (deadline && Clock::now() >= *deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::string whole_seconds(milliseconds timeout) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
}

Error spawn_error(const ChildSpec& cmd, std::string reason, int code) {
    Error e{ErrorKind::SpawnFailed, "cannot start " + cmd.program + ": " + std::move(reason), code};
    return e;
}

}  // namespace

Result<ChildResult> run_bounded(const ChildSpec& cmd, const TimeoutNotice& on_timeout) {
    if (cmd.timeout.count() <= 0) {
        Error e{ErrorKind::InvalidArgument, "the time limit for " + cmd.program + " must be positive"};
        return e;
    }
    std::optional<std::string> path_var;
    if (cmd.environment) {
        if (auto it = cmd.environment->find("PATH"); it != cmd.environment->end()) path_var = it->second;
    } else {
        path_var = process_env("PATH");
    }
    auto program = find_program(cmd.program, path_var.value_or(""));
    if (!program) {
        if (cmd.program.find('/') != std::string::npos) {
            int err = ::access(cmd.program.c_str(), F_OK) == 0 ? EACCES : ENOENT;
            return spawn_error(cmd, err == EACCES ? "not an executable file" : "no such file", err);
        }
        return spawn_error(cmd, "not found on PATH", ENOENT);
    }
    if (cmd.working_dir) {
        std::error_code ec;
        if (!fs::is_directory(*cmd.working_dir, ec))
            return spawn_error(cmd, "working folder " + cmd.working_dir->string() + " is not a folder",
                               ENOTDIR);
    }

    auto out = make_pipe();
    if (!out) return std::move(out).error();
    auto err = make_pipe();
    if (!err) return std::move(err).error();
    auto wake = make_pipe();
    if (!wake) return std::move(wake).error();
    std::optional<Pipe> in;
    UniqueFd dev_null;
    if (cmd.stdin_data) {
        auto p = make_pipe();
        if (!p) return std::move(p).error();
        in = std::move(p).value();
        ::fcntl(in->write.get(), F_SETFL, ::fcntl(in->write.get(), F_GETFL) | O_NONBLOCK);
    } else {
        dev_null.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!dev_null.valid()) return system_error("open /dev/null", errno);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in ? in->read.get() : dev_null.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    // Descriptors other code opened without close-on-exec must not leak.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (cmd.working_dir) posix_spawn_file_actions_addchdir_np(&actions, cmd.working_dir->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t no_signals, all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    // Its own process group, so a time-out ends everything the child started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_store;
    argv_store.push_back(cmd.program);
    argv_store.insert(argv_store.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store = to_envp(cmd.environment ? *cmd.environment : current_environment());
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = 0;
    if (cmd.contain_descendants) {
        detail::ContainedSpawn contained{program->c_str(), argv.data(), envp.data(),
                                         in ? in->read.get() : dev_null.get(), out->write.get(), err->write.get(),
                                         cmd.working_dir ? cmd.working_dir->c_str() : nullptr};
        pid = detail::spawn_contained(contained);
        if (pid < 0) rc = -pid;
    } else {
        rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return spawn_error(cmd, std::strerror(rc), rc);

    // The child holds its own copies; ours must close so end of file arrives.
    out->write.reset();
    err->write.reset();
    if (in) in->read.reset();
    dev_null.reset();

    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    BoundedOutputSink out_sink(cmd.stdout_limit, cmd.keep);
    BoundedOutputSink err_sink(cmd.stderr_limit, cmd.keep);
    bool out_eof = false;
    bool err_eof = false;
    std::thread out_thread(drain_pipe, out->read.get(), wake->read.get(), std::ref(out_sink),
                           cmd.drain_grace, std::ref(out_eof));
    std::thread err_thread(drain_pipe, err->read.get(), wake->read.get(), std::ref(err_sink),
                           cmd.drain_grace, std::ref(err_eof));
    std::thread in_thread;
    if (in)
        in_thread = std::thread(feed_stdin, std::move(in->write), wake->read.get(),
                                std::string_view(*cmd.stdin_data));

    ChildResult result;
    result.pid = pid;
    if (!wait_for_end(pid, pidfd.get(), Clock::now() + cmd.timeout)) {
        result.timed_out = true;
        if (on_timeout) {
            const std::string& label = cmd.label.empty() ? cmd.program : cmd.label;
            on_timeout(label + " exceeded " + whole_seconds(cmd.timeout) + "s; terminating pid=" +
                       std::to_string(pid));
        }
        ::kill(-pid, SIGTERM);
        if (!wait_for_end(pid, pidfd.get(), Clock::now() + cmd.kill_grace)) ::kill(-pid, SIGKILL);
    }
    // A timed-out run leaves nothing behind: whatever the child started in
    // its group goes too, which also frees pipes a grandchild still holds.
    // Done before reaping, while the group id cannot belong to anyone else.
    if (result.timed_out) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    wake->write.reset();
    out_thread.join();
    err_thread.join();
    if (in_thread.joinable()) in_thread.join();

    result.clean = WIFEXITED(status);
    result.termination_status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    result.stdout_bytes = out_sink.storage();
    result.stderr_bytes = err_sink.storage();
    result.output_truncated = out_sink.truncated() || err_sink.truncated();
    result.pipe_drain_timed_out = !out_eof || !err_eof;
    return result;
}

}  // namespace hy::platform
