#include "program_shell/daemon.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "vte_graphics/parser.hpp"

extern char** environ;

namespace marrowick::daemon {
namespace {

// The foreground process group of the terminal a process is attached to
// (the eighth field of its stat record); nothing when it has none.
std::optional<pid_t> terminal_foreground_group(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  long ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
  if (!(fields >> state >> ppid >> pgrp >> session >> tty >> tpgid) || tpgid <= 0) return std::nullopt;
  return static_cast<pid_t>(tpgid);
}

// The program's file: a name with a slash as it is, a bare name looked up
// in PATH before forking, since the search is not safe after a fork.
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

}  // namespace

std::string ProcError::text() const {
  switch (kind) {
    case Kind::Io: return "Error getting current working directory: " + detail;
    case Kind::IntoString: return "Error when parsing current working directory: " + detail;
    case Kind::InvalidSize: return "Invalid proc_pidinfo return size";
  }
  return detail;
}

std::variant<std::filesystem::path, ProcError> proc_cwd(pid_t pid) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
  if (ec) return ProcError{ProcError::Kind::Io, ec.message()};
  const std::string text = target.string();
  if (!vte_graphics::check_utf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).ok) {
    return ProcError{ProcError::Kind::IntoString, "invalid utf-8 sequence"};
  }
  return target;
}

std::variant<std::filesystem::path, ProcError> foreground_process_path(int master, pid_t shell_pid) {
  pid_t pid = master >= 0 ? tcgetpgrp(master) : -1;
  if (pid < 0) pid = terminal_foreground_group(shell_pid).value_or(shell_pid);
  return proc_cwd(pid);
}

std::variant<std::monostate, std::string> spawn_daemon(const std::string& program,
                                                       const std::vector<std::string>& args, int master,
                                                       pid_t shell_pid) {
  // Everything the children need is made before forking.
  const std::string file = resolve(program);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir;
  if (auto found = foreground_process_path(master, shell_pid); auto* p = std::get_if<std::filesystem::path>(&found)) {
    dir = p->string();
    if (dir.find('\0') != std::string::npos) dir.clear();
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return std::string(std::strerror(errno));
  int report[2];
  if (::pipe2(report, O_CLOEXEC) < 0) {
    const int err = errno;
    ::close(null);
    return std::string(std::strerror(err));
  }
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int err = errno;
    ::close(null);
    ::close(report[0]);
    ::close(report[1]);
    return std::string(std::strerror(err));
  }
  if (middle == 0) {
    // Only calls that are safe after a fork from here on.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(0);
    }
    if (grandchild > 0) ::_exit(0);
    if (!dir.empty()) (void)!::chdir(dir.c_str());
    if (::setsid() < 0) {
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(file.c_str(), argv.data(), environ);
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(null);
  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // End of file once the program has started (the pipe closes on exec);
  // an error number when it could not.
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return std::string(std::strerror(err));
  return std::monostate{};
}

std::optional<std::pair<std::string, std::vector<std::string>>> new_instance_command(
    const std::vector<std::string>& own_argv) {
  if (own_argv.empty() || own_argv[0].empty()) return std::nullopt;
  std::vector<std::string> args;
  for (std::size_t i = 1; i < own_argv.size(); ++i) {
    const std::string& a = own_argv[i];
    if (a == "-e" || a == "--command") break;
    if (a == "--working-directory") {
      ++i;
      continue;
    }
    args.push_back(a);
  }
  return std::make_pair(own_argv[0], std::move(args));
}

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

}  // namespace marrowick::daemon
