#include "raw_mode.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "os_input_output.hpp"

namespace korrin::client {

namespace {

std::mutex raw_mutex;
struct termios saved_attrs;
// Read by the crash handlers without the lock: set only after `saved_attrs`
// is complete.
std::atomic<bool> has_saved{false};
std::atomic<bool> terminal_prepared{false};

int open_target(bool& opened) {
    opened = false;
    if (::isatty(STDIN_FILENO) == 1) return STDIN_FILENO;
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    opened = fd >= 0;
    return fd;
}

}  // namespace

Status enter_raw_mode() {
    std::lock_guard lock(raw_mutex);
    if (has_saved.load()) return {};
    bool opened = false;
    int fd = open_target(opened);
    if (fd < 0) return Err(Error::msg("no terminal to put in raw mode"));
    struct termios attrs;
    if (::tcgetattr(fd, &attrs) != 0) {
        if (opened) ::close(fd);
        return Err(Error::msg(std::string("tcgetattr: ") + std::strerror(errno)));
    }
    struct termios raw = attrs;
    ::cfmakeraw(&raw);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        if (opened) ::close(fd);
        return Err(Error::msg(std::string("tcsetattr: ") + std::strerror(errno)));
    }
    saved_attrs = attrs;
    has_saved.store(true);
    terminal_prepared.store(true);
    if (opened) ::close(fd);
    return {};
}

Status leave_raw_mode() {
    std::lock_guard lock(raw_mutex);
    if (!has_saved.load()) return {};
    bool opened = false;
    int fd = open_target(opened);
    if (fd < 0) return Err(Error::msg("no terminal to restore"));
    int rc = ::tcsetattr(fd, TCSANOW, &saved_attrs);
    int err = errno;
    if (opened) ::close(fd);
    if (rc != 0) return Err(Error::msg(std::string("tcsetattr: ") + std::strerror(err)));
    has_saved.store(false);
    return {};
}

bool in_raw_mode() { return has_saved.load(); }

void emergency_restore_terminal() {
    (void)!::write(STDOUT_FILENO, TERMINAL_RESTORE.data(), TERMINAL_RESTORE.size());
    (void)!::write(STDOUT_FILENO, MOUSE_OFF.data(), MOUSE_OFF.size());
    if (has_saved.load()) {
        int fd = ::isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_attrs);
        has_saved.store(false);
    }
}

namespace {

void crash_handler(int sig) {
    emergency_restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void install_crash_restore() {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_handler = crash_handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
    std::set_terminate([] {
        emergency_restore_terminal();
        static constexpr std::string_view msg = "hy-loom: the client stopped on an internal error\n";
        (void)!::write(STDERR_FILENO, msg.data(), msg.size());
        std::_Exit(1);
    });
}

}  // namespace korrin::client
