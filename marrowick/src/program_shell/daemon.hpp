#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include <sys/types.h>

namespace marrowick::daemon {

// Why the working directory of a process could not be found.
struct ProcError {
  enum class Kind { Io, IntoString, InvalidSize } kind;
  std::string detail;
  std::string text() const;
};

// The current directory of a process (Linux: its /proc entry).
std::variant<std::filesystem::path, ProcError> proc_cwd(pid_t pid);

// The directory of whatever runs in the foreground of a window's terminal:
// the foreground process group of `master` when it is given (>= 0), else the
// one the shell's terminal reports; the shell itself when neither answers.
std::variant<std::filesystem::path, ProcError> foreground_process_path(int master, pid_t shell_pid);

// Starts a program fully detached: no controlling terminal, a session of its
// own, the null device as its streams, adopted by the system rather than
// kept as our child, in the foreground directory of the window when known.
// Gives an error text when the program cannot be started.
std::variant<std::monostate, std::string> spawn_daemon(const std::string& program,
                                                       const std::vector<std::string>& args, int master,
                                                       pid_t shell_pid);

// A new instance of this program: its own command line without the command
// to run ("-e"/"--command" and all after) and without "--working-directory"
// and its value. Nothing when there is no program path.
std::optional<std::pair<std::string, std::vector<std::string>>> new_instance_command(
    const std::vector<std::string>& own_argv);
// This process's own command line (Linux: its /proc entry).
std::vector<std::string> own_command_line();

}  // namespace marrowick::daemon
