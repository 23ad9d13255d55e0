#include "program_shell/ipc.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace marrowick::ipc {

namespace fs = std::filesystem;

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char b = 1;
  if (signal_pipe[1] >= 0) {
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &b, 1);
  }
}

bool fill_address(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// A socket file of ours: a socket, owned by this user.
bool socket_file_is_ours(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

int connect_to(const fs::path& path, int& error) {
  sockaddr_un addr{};
  if (!fill_address(path, addr)) {
    error = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  if (!peer_is_us(fd)) {
    error = EACCES;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Nesting deeper than a request ever needs is refused before parsing.
bool too_deep(const std::string& text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > 128) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

fs::path temp_dir() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

fs::path default_socket_path() { return temp_dir() / ("Marrowick-" + std::to_string(getpid()) + ".sock"); }

std::variant<int, std::string> bind_socket(const fs::path& path) {
  sockaddr_un addr{};
  if (!fill_address(path, addr)) return std::string("socket path too long");
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  // Only this user may connect.
  const mode_t old = umask(077);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  umask(old);
  if (rc != 0 || listen(fd, 16) != 0) {
    ::close(fd);
    return std::string(std::strerror(rc != 0 ? bind_errno : errno));
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    ::close(fd);
    return std::string(std::strerror(errno));
  }
  setenv("MARROWICK_SOCKET", path.c_str(), 1);
  return fd;
}

void handle_connection(int fd, EventQueue& queue) {
  auto drop = [&] { ::close(fd); };
  if (!peer_is_us(fd)) {
    spdlog::warn("Refused IPC connection from another user");
    return drop();
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    spdlog::warn("Failed to configure IPC stream blocking mode: {}", std::strerror(errno));
    return drop();
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  std::string buffer;
  char chunk[READ_CHUNK];
  bool done = false;
  while (!done) {
    auto now = Clock::now();
    if (now >= deadline) {
      spdlog::warn("IPC message read exceeded total timeout budget");
      return drop();
    }
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    if (left < 1) left = 1;
    timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
      spdlog::warn("Failed to set IPC stream read timeout: {}", std::strerror(errno));
      return drop();
    }
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return drop();
    if (n == 0) break;
    if (Clock::now() >= deadline) {
      spdlog::warn("IPC message read exceeded total timeout budget after fill");
      return drop();
    }
    std::size_t take = static_cast<std::size_t>(n);
    if (const void* nl = std::memchr(chunk, '\n', take)) {
      take = static_cast<std::size_t>(static_cast<const char*>(nl) - chunk) + 1;
      done = true;
    }
    if (buffer.size() + take > MAX_MESSAGE) {
      spdlog::warn("Rejected oversized IPC message exceeding {} bytes", MAX_MESSAGE);
      return drop();
    }
    buffer.append(chunk, take);
  }
  if (Clock::now() >= deadline) {
    spdlog::warn("IPC message read exceeded total timeout budget before dispatch");
    return drop();
  }
  if (too_deep(buffer)) {
    spdlog::warn("Failed to parse IPC message: recursion limit exceeded");
    return drop();
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(buffer);
  } catch (const std::exception& e) {
    auto first = buffer.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return drop();
    spdlog::warn("Failed to parse IPC message: {}", e.what());
    return drop();
  }
  auto message = cli::message_from_json(j);
  if (auto* e = std::get_if<std::string>(&message)) {
    spdlog::warn("Failed to parse IPC message: {}", *e);
    return drop();
  }
  auto& m = std::get<cli::SocketMessage>(message);
  auto reply = std::make_shared<ReplyChannel>(fd);
  if (auto* w = std::get_if<cli::WindowOptions>(&m)) {
    queue.post(CreateWindowEvent{*w, reply});
  } else if (auto* c = std::get_if<cli::IpcConfig>(&m)) {
    queue.post(IpcConfigEvent{*c, reply});
  } else {
    queue.post(IpcGetConfigEvent{std::get<cli::IpcGetConfig>(m).window_id, reply});
  }
}

std::variant<std::unique_ptr<IoListener>, std::string> IoListener::spawn(std::optional<fs::path> socket,
                                                                        std::shared_ptr<EventQueue> queue) {
  std::unique_ptr<IoListener> l(new IoListener());
  l->queue_ = std::move(queue);
  if (socket) {
    auto fd = bind_socket(*socket);
    if (auto* e = std::get_if<std::string>(&fd)) return *e;
    l->listen_fd_ = std::get<int>(fd);
    l->path_ = socket;
  }
  if (pipe2(l->stop_pipe_, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
  if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::string(std::strerror(errno));
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  l->thread_ = std::thread([p = l.get()] { p->run(); });
  pthread_setname_np(l->thread_.native_handle(), "io event listen");
  return l;
}

IoListener::~IoListener() {
  if (stop_pipe_[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_pipe_[1], &b, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (path_) {
    std::error_code ec;
    fs::remove(*path_, ec);
  }
}

void IoListener::run() {
  while (true) {
    pollfd fds[3] = {{stop_pipe_[0], POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    const nfds_t n = listen_fd_ >= 0 ? 3 : 2;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      spdlog::error("io event listener: {}", std::strerror(errno));
      return;
    }
    if (fds[0].revents) return;
    if (fds[1].revents) {
      char buf[64];
      while (::read(signal_pipe[0], buf, sizeof buf) > 0) {
      }
      queue_->post(ShutdownEvent{});
    }
    if (n == 3 && fds[2].revents) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno != EAGAIN && errno != EINTR) spdlog::warn("Unable to accept IPC connection: {}", std::strerror(errno));
        continue;
      }
      handle_connection(fd, *queue_);
    }
  }
}

int send_message(const std::optional<std::string>& socket, const cli::SocketMessage& message) {
  const std::string payload = cli::to_json(message).dump();
  if (payload.size() > MAX_MESSAGE) {
    std::cerr << "Error: IPC message payload (" << payload.size() << " bytes) exceeds maximum supported size ("
              << MAX_MESSAGE << " bytes)\n";
    return 1;
  }
  int fd = -1;
  int error = 0;
  if (socket) {
    fd = connect_to(*socket, error);
    if (fd < 0) {
      std::cerr << "Error: invalid socket path " << quoted(*socket) << ": " << std::strerror(error) << "\n";
      return 1;
    }
  } else {
    if (const char* env = std::getenv("MARROWICK_SOCKET"); env && socket_file_is_ours(env)) fd = connect_to(env, error);
    if (fd < 0) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(temp_dir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Marrowick", 0) != 0 || name.size() < 5 || name.substr(name.size() - 5) != ".sock") continue;
        // Only sockets of this user are tried, and only those are removed.
        if (!socket_file_is_ours(entry.path())) continue;
        fd = connect_to(entry.path(), error);
        if (fd >= 0) break;
        if (error == ECONNREFUSED) {
          std::error_code rm;
          fs::remove(entry.path(), rm);
        }
      }
    }
    if (fd < 0) {
      std::cerr << "Error: no socket found\n";
      return 1;
    }
  }
  std::size_t off = 0;
  while (off < payload.size()) {
    ssize_t n = ::write(fd, payload.data() + off, payload.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::cerr << "Error: " << std::strerror(errno) << "\n";
      ::close(fd);
      return 1;
    }
    off += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
    if (reply.size() > 64 * MAX_MESSAGE) break;
  }
  ::close(fd);
  if (reply.empty()) return 0;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(reply);
  } catch (const std::exception& e) {
    std::cerr << "Error: Invalid IPC format: " << e.what() << "\n";
    return 1;
  }
  if (j.contains("GetConfig") && j["GetConfig"].is_string()) {
    if (std::holds_alternative<cli::IpcGetConfig>(message)) std::cout << j["GetConfig"].get<std::string>() << "\n";
    return 0;
  }
  // The instance refused the request: say so and fail.
  if (j.contains("Error") && j["Error"].is_string()) {
    std::cerr << "Error: " << j["Error"].get<std::string>() << "\n";
    return 1;
  }
  std::cerr << "Error: Invalid IPC format: unexpected reply\n";
  return 1;
}

}  // namespace marrowick::ipc
