#include "contained_spawn.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace hy::platform::detail {
namespace {

void reset_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void close_from(int first) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
    for (int fd = first; fd < 65536; ++fd) ::close(fd);
}

// Parent pid from /proc/<pid>/stat: "pid (comm) state ppid ...", where comm
// may hold any byte, so the last ')' ends it.
pid_t parent_of(const char* pid_text) {
    char path[64] = "/proc/";
    int n = 6;
    for (const char* c = pid_text; *c && n < 50; ++c) path[n++] = *c;
    for (const char* c = "/stat"; *c; ++c) path[n++] = *c;
    path[n] = 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[1024];
    ssize_t got = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (got <= 0) return -1;
    int close_paren = -1;
    for (int i = 0; i < got; ++i) {
        if (buf[i] == ')') close_paren = i;
    }
    // ") S 1234"
    int i = close_paren + 4;
    if (close_paren < 0 || i >= got) return -1;
    pid_t ppid = 0;
    for (; i < got && buf[i] >= '0' && buf[i] <= '9'; ++i) ppid = ppid * 10 + (buf[i] - '0');
    return ppid;
}

// Sends SIGKILL to every process whose parent is the keeper.
void kill_adopted(pid_t self) {
    int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buf[8192];
    for (;;) {
        long got = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (got <= 0) break;
        for (long off = 0; off < got;) {
            struct Dirent64 {
                ino64_t d_ino;
                off64_t d_off;
                unsigned short d_reclen;
                unsigned char d_type;
                char d_name[1];
            };
            auto* d = reinterpret_cast<Dirent64*>(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] < '1' || d->d_name[0] > '9') continue;
            if (parent_of(d->d_name) != self) continue;
            pid_t pid = 0;
            for (const char* c = d->d_name; *c; ++c) pid = pid * 10 + (*c - '0');
            ::kill(pid, SIGKILL);
        }
    }
    ::close(dir);
}

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

[[noreturn]] void run_keeper(pid_t command) {
    // A polite signal to the group ends the command at once, and all it
    // started; the keeper stays to reap them. Only SIGKILL ends it early.
    struct sigaction stop {};
    stop.sa_handler = request_stop;  // no SA_RESTART: the wait below wakes up
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(sig, &stop, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ign, nullptr);
    pid_t self = ::getpid();
    int command_status = 0;
    bool command_ended = false;
    for (;;) {
        if (stop_requested) {
            if (!command_ended) ::kill(command, SIGKILL);
            kill_adopted(self);
        }
        int status = 0;
        pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;  // no children left
        }
        if (ended == command) {
            command_status = status;
            command_ended = true;
        }
        if (command_ended) kill_adopted(self);
    }
    if (!command_ended || WIFEXITED(command_status)) ::_exit(command_ended ? WEXITSTATUS(command_status) : 127);
    int sig = WTERMSIG(command_status);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(self, sig);
    ::_exit(128 + sig);
}

}  // namespace

pid_t spawn_contained(const ContainedSpawn& launch) {
    pid_t keeper = ::fork();
    if (keeper < 0) return -errno;
    if (keeper > 0) {
        // Also set from this side, so the group exists before the caller
        // could signal it.
        ::setpgid(keeper, keeper);
        return keeper;
    }
    ::setpgid(0, 0);
    reset_signals();
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) ::_exit(127);
    if (::dup2(launch.stdin_fd, STDIN_FILENO) < 0 || ::dup2(launch.stdout_fd, STDOUT_FILENO) < 0 ||
        ::dup2(launch.stderr_fd, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    close_from(3);
    if (launch.working_dir && ::chdir(launch.working_dir) != 0) ::_exit(127);
    pid_t command = ::fork();
    if (command < 0) ::_exit(127);
    if (command == 0) {
        ::execve(launch.program, launch.argv, launch.envp);
        ::_exit(127);
    }
    // The keeper's own copies would hold the pipes open after the command.
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        if (null_fd > STDERR_FILENO) ::close(null_fd);
    }
    run_keeper(command);
}

}  // namespace hy::platform::detail
