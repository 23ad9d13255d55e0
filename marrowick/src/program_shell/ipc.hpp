#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "program_shell/cli.hpp"
#include "program_shell/events.hpp"

namespace marrowick::ipc {

constexpr std::size_t MAX_MESSAGE = 8 * 1024 * 1024;
constexpr std::size_t READ_CHUNK = 8192;

std::filesystem::path temp_dir();
std::filesystem::path default_socket_path();

// Binds the socket (owner-only) and exports MARROWICK_SOCKET.
std::variant<int, std::string> bind_socket(const std::filesystem::path& path);

// Reads and hands over one request from an accepted connection.
void handle_connection(int fd, EventQueue& queue);

// The "io event listener" thread: IPC connections and termination signals.
class IoListener {
 public:
  static std::variant<std::unique_ptr<IoListener>, std::string> spawn(std::optional<std::filesystem::path> socket,
                                                                     std::shared_ptr<EventQueue> queue);
  ~IoListener();
  const std::optional<std::filesystem::path>& socket_path() const { return path_; }

 private:
  IoListener() = default;
  void run();
  std::optional<std::filesystem::path> path_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::shared_ptr<EventQueue> queue_;
  std::thread thread_;
};

// The msg client: sends one request; prints a get-config reply. Returns the
// process exit status and writes errors to stderr.
int send_message(const std::optional<std::string>& socket, const cli::SocketMessage& message);

}  // namespace marrowick::ipc
