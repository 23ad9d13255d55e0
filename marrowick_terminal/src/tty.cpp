// The shell on a pseudo-terminal: spawn, window size, and the end of it.
#include "marrowick_terminal/tty.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <spdlog/spdlog.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <termios.h>
#include <unistd.h>

#include "marrowick_terminal/sigchld.hpp"
#include "marrowick_terminal/thread.hpp"
#include "vte_graphics/parser.hpp"

extern char** environ;

namespace marrowick_terminal::tty {
namespace {

std::optional<std::string> env_utf8(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  const std::size_t n = std::strlen(v);
  if (!vte_graphics::check_utf8(reinterpret_cast<const std::uint8_t*>(v), n).ok) return std::nullopt;
  return std::string(v, n);
}

struct UserRecord {
  std::string user;
  std::string home;
  std::string shell;
};

Result<UserRecord> user_record() {
  UserRecord rec;
  auto user = env_utf8("USER"), home = env_utf8("HOME"), shell = env_utf8("SHELL");
  if (user && home && shell) return UserRecord{*user, *home, *shell};
  const uid_t uid = getuid();
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[1024];
  const int status = getpwuid_r(uid, &pw, buffer, sizeof buffer, &found);
  if (status < 0) return os_error(0, "getpwuid_r failed");
  if (!found || pw.pw_uid != uid) return os_error(0, "pw not found");
  rec.user = user ? *user : std::string(pw.pw_name ? pw.pw_name : "");
  rec.home = home ? *home : std::string(pw.pw_dir ? pw.pw_dir : "");
  rec.shell = shell ? *shell : std::string(pw.pw_shell ? pw.pw_shell : "");
  return rec;
}

std::string lossy(const std::string& s) {
  std::string out;
  for (char32_t c : vte_graphics::decode_utf8_skipping_invalid(s)) vte_graphics::append_utf8(out, c);
  return out;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Everything the child needs, prepared before fork so the child only calls
// async-signal-safe functions.
struct SpawnPlan {
  std::vector<std::string> argv_storage;
  std::vector<char*> argv;
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  std::optional<std::string> cwd;
};

SpawnPlan make_plan(const Command& command, const std::map<std::string, std::string>& env_overrides,
                    const std::optional<std::string>& cwd) {
  SpawnPlan plan;
  plan.argv_storage = command.argv;
  for (auto& a : plan.argv_storage) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env_overrides) env[k] = v;
  env.erase("XDG_ACTIVATION_TOKEN");
  env.erase("DESKTOP_STARTUP_ID");
  for (const auto& [k, v] : env) plan.env_storage.push_back(k + "=" + v);
  for (auto& e : plan.env_storage) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  if (cwd && cwd->find('\0') == std::string::npos) plan.cwd = *cwd;
  return plan;
}

[[noreturn]] void child_fail(int pipe_fd, int err) {
  (void)!::write(pipe_fd, &err, sizeof err);
  _exit(127);
}

}  // namespace

bool detach_on_close_from_env() {
  if (auto mode = env_utf8("HALCYRA_TERMINAL_CLOSE_MODE")) {
    if (*mode == "detach") return true;
    if (*mode == "terminate") return false;
  }
  return std::getenv("HALCYRA_RUNTIME_ROOT") != nullptr && std::getenv("HALCYRA_HY_LOOM_BIN") != nullptr;
}

Command build_command(const Options& options, const std::string& user_shell) {
  Command cmd;
  if (options.shell) {
    cmd.program = options.shell->program;
    cmd.argv.push_back(options.shell->program);
    for (const auto& a : options.shell->args) cmd.argv.push_back(a);
    return cmd;
  }
  // A login shell is announced by a leading '-' in its argv[0].
  const auto slash = user_shell.rfind('/');
  const std::string name = slash == std::string::npos ? user_shell : user_shell.substr(slash + 1);
  cmd.program = user_shell;
  cmd.argv.push_back("-" + name);
  return cmd;
}

Status set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return os_error(errno);
  return Unit{};
}

Result<std::unique_ptr<Pty>> new_pty(const Options& options, WindowSize size, std::uint64_t window_id) {
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = size.num_lines;
  ws.ws_col = size.num_cols;
  ws.ws_xpixel = static_cast<unsigned short>(size.num_cols * size.cell_width);
  ws.ws_ypixel = static_cast<unsigned short>(size.num_lines * size.cell_height);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) < 0) return os_error(errno);
  if (fcntl(master, F_SETFD, FD_CLOEXEC) < 0 || fcntl(slave, F_SETFD, FD_CLOEXEC) < 0) {
    const int err = errno;
    close_fd(master);
    close_fd(slave);
    return os_error(err);
  }
  return from_fd(options, window_id, master, slave);
}

Result<std::unique_ptr<Pty>> from_fd(const Options& options, std::uint64_t window_id, int master, int slave) {
  struct Fds {
    int master, slave, in = -1, err = -1, sock_a = -1, sock_b = -1;
    bool keep = false;
    ~Fds() {
      close_fd(in);
      close_fd(err);
      close_fd(slave);
      if (!keep) {
        close_fd(master);
        close_fd(sock_a);
        close_fd(sock_b);
      }
    }
  } fds{master, slave};

  struct termios attrs {};
  if (tcgetattr(master, &attrs) == 0) {
    attrs.c_iflag |= IUTF8;
    (void)tcsetattr(master, TCSANOW, &attrs);
  }
  auto rec = user_record();
  if (!rec) return std::move(rec.error());
  const Command command = build_command(options, rec->shell);

  fds.in = fcntl(slave, F_DUPFD_CLOEXEC, 3);
  if (fds.in < 0) return os_error(errno);
  fds.err = fcntl(slave, F_DUPFD_CLOEXEC, 3);
  if (fds.err < 0) return os_error(errno);

  std::map<std::string, std::string> env = {{"MARROWICK_WINDOW_ID", std::to_string(window_id)},
                                            {"USER", rec->user},
                                            {"HOME", rec->home},
                                            {"WINDOWID", std::to_string(window_id)}};
  for (const auto& [k, v] : options.env) env[k] = v;
  SpawnPlan plan = make_plan(command, env, options.working_directory);

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) < 0) return os_error(errno);
  fds.sock_a = sockets[0];
  fds.sock_b = sockets[1];
  int nonblocking = 1;
  if (ioctl(fds.sock_b, FIONBIO, &nonblocking) < 0) return os_error(errno);

  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) < 0) return os_error(errno);

  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return os_error(err, "Failed to spawn command '" + lossy(command.program) + "': " + std::strerror(err));
  }
  if (pid == 0) {
    ::close(status_pipe[0]);
    if (setsid() < 0) child_fail(status_pipe[1], errno);
    if (plan.cwd) (void)!chdir(plan.cwd->c_str());
    if (ioctl(slave, TIOCSCTTY, 0) != 0) child_fail(status_pipe[1], errno);
    if (dup2(fds.in, 0) < 0 || dup2(slave, 1) < 0 || dup2(fds.err, 2) < 0) child_fail(status_pipe[1], errno);
    ::close(slave);
    ::close(master);
    for (int sig : {SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (command.program.find('/') == std::string::npos) {
      execvpe(command.program.c_str(), plan.argv.data(), plan.envp.data());
    } else {
      execve(command.program.c_str(), plan.argv.data(), plan.envp.data());
    }
    child_fail(status_pipe[1], errno);
  }
  ::close(status_pipe[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(status_pipe[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(status_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return os_error(child_errno, "Failed to spawn command '" + lossy(command.program) + "': " +
                                     std::strerror(child_errno));
  }

  // A child that ends before its socket is registered raises a SIGCHLD
  // nobody hears: one byte up front makes the loop check the child once
  // when it starts, which a running child does not mind.
  const char check = 1;
  (void)::send(fds.sock_a, &check, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  const int sig_id = sigchld::register_socket(fds.sock_a);
  fds.sock_a = -1;  // owned by the facility now (closed by it on failure)
  if (sig_id < 0) {
    kill(pid, SIGHUP);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return os_error(EMFILE);
  }
  if (auto st = set_nonblocking(master); !st) {
    sigchld::unregister(sig_id);
    kill(pid, SIGHUP);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::move(st.error());
  }
  fds.keep = true;
  return std::make_unique<Pty>(ChildProcess{pid, std::nullopt}, master, fds.sock_b, sig_id, options.detach_on_close);
}

Pty::Pty(ChildProcess child, int master, int signals, int sig_id, bool detach_on_close)
    : child_(child), master_(master), signals_(signals), sig_id_(sig_id), detach_on_close_(detach_on_close) {}

Pty::~Pty() {
  sigchld::unregister(sig_id_);
  std::optional<ChildProcess> child = child_;
  child_.reset();
  const bool hang_up = child && !detach_on_close_ && !child->status;
  if (hang_up) kill(child->pid, SIGHUP);
  // The master goes first: a child blocked writing to the terminal gets its
  // hang-up at once instead of holding the wait.
  close_fd(master_);
  close_fd(signals_);
  if (!child) return;
  if (detach_on_close_) {
    reap_detached_child(*child);
  } else if (hang_up && !wait_with_deadline(child->pid, TERMINATE_GRACE)) {
    // A child that ignores the hang-up is killed; its wait is handed to a
    // reaper so the closing thread never blocks on it.
    kill(child->pid, SIGKILL);
    reap_detached_child(*child);
  }
}

bool wait_with_deadline(pid_t pid, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Result<std::optional<int>> Pty::try_wait() {
  if (!child_) return std::optional<int>{};
  if (child_->status) return child_->status;
  int wstatus = 0;
  const pid_t r = waitpid(child_->pid, &wstatus, WNOHANG);
  if (r < 0) return os_error(errno);
  if (r == 0) return std::optional<int>{};
  child_->status = wstatus;
  return child_->status;
}

void Pty::on_resize(WindowSize size) {
  struct winsize ws {};
  ws.ws_row = size.num_lines;
  ws.ws_col = size.num_cols;
  ws.ws_xpixel = static_cast<unsigned short>(size.num_cols * size.cell_width);
  ws.ws_ypixel = static_cast<unsigned short>(size.num_lines * size.cell_height);
  // A failed size change leaves the old size; the shell keeps running.
  if (ioctl(master_, TIOCSWINSZ, &ws) < 0) spdlog::error("ioctl TIOCSWINSZ failed: {}", std::strerror(errno));
}

void reap_detached_child(ChildProcess child) {
  try {
    thread::spawn_named("pty-child-reaper", [child] {
      if (child.status) return;
      while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child is left to whoever inherits it.
  }
}

void setup_env() {
  setenv("TERM", terminfo_exists() ? "marrowick" : "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
}

bool terminfo_exists() {
  static constexpr const char* NAME = "marrowick";
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO")) {
    dirs.emplace_back(t);
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME")) {
      home = h;
    } else if (auto rec = user_record()) {
      home = rec->home;
    }
    dirs.push_back(home + "/.terminfo");
  }
  if (auto list = env_utf8("TERMINFO_DIRS")) {
    std::size_t start = 0;
    for (;;) {
      const auto colon = list->find(':', start);
      dirs.push_back(list->substr(start, colon == std::string::npos ? std::string::npos : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (auto prefix = env_utf8("PREFIX")) {
    for (const char* sub : {"/etc/terminfo", "/lib/terminfo", "/share/terminfo"}) dirs.push_back(*prefix + sub);
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
    dirs.emplace_back(d);
  }
  const std::string first(1, NAME[0]);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(NAME[0]));
  struct stat st {};
  for (const auto& d : dirs) {
    const std::string base = d.empty() ? d : d + "/";
    if (stat((base + first + "/" + NAME).c_str(), &st) == 0) return true;
    if (stat((base + hex + "/" + NAME).c_str(), &st) == 0) return true;
  }
  return false;
}

}  // namespace marrowick_terminal::tty
