#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "marrowick_terminal/event.hpp"
#include "marrowick_terminal/result.hpp"

namespace marrowick_terminal::tty {

struct Shell {
  std::string program;
  std::vector<std::string> args;
};

struct Options {
  std::optional<Shell> shell;
  std::optional<std::string> working_directory;
  bool drain_on_exit = false;
  std::map<std::string, std::string> env;
  bool detach_on_close = false;
};

// Reads the close mode from the program's environment.
bool detach_on_close_from_env();

struct ChildProcess {
  pid_t pid = -1;
  std::optional<int> status;  // wait status once collected
};

// How long a closing window waits for its shell to end after the hang-up.
constexpr std::chrono::milliseconds TERMINATE_GRACE{1000};

// Reaps `pid` if it ends before the deadline; false when it still runs.
bool wait_with_deadline(pid_t pid, std::chrono::milliseconds deadline);

// The shell on its pseudo-terminal. Dropping it ends or detaches the child:
// terminate mode hangs it up, waits a short grace, then kills it.
class Pty final : public event::OnResize {
 public:
  Pty(ChildProcess child, int master, int signals, int sig_id, bool detach_on_close);
  ~Pty() override;
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void on_resize(WindowSize size) override;
  int file() const { return master_; }
  int signals() const { return signals_; }
  ChildProcess* child() { return child_ ? &*child_ : nullptr; }
  // Checks the child without blocking: its exit status once it has ended.
  Result<std::optional<int>> try_wait();

 private:
  std::optional<ChildProcess> child_;
  int master_;
  int signals_;
  int sig_id_;
  bool detach_on_close_;
};

// Opens a pseudo-terminal pair of the given size and starts the child on it.
Result<std::unique_ptr<Pty>> new_pty(const Options& options, WindowSize size, std::uint64_t window_id);
Result<std::unique_ptr<Pty>> from_fd(const Options& options, std::uint64_t window_id, int master, int slave);

// The program and arguments a spawn runs: the configured shell, or the
// user's shell started directly as a login shell ("-" + its name as argv[0]).
struct Command {
  std::string program;
  std::vector<std::string> argv;  // argv[0] included
};
Command build_command(const Options& options, const std::string& user_shell);

void setup_env();
bool terminfo_exists();
Status set_nonblocking(int fd);
// Waits for a child on a detached thread so it is reaped whenever it ends.
void reap_detached_child(ChildProcess child);

}  // namespace marrowick_terminal::tty
