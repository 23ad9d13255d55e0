#pragma once
// One request on the multiplexer daemon's control socket, as a step machine
// that never blocks (the bridge's asynchronous calls drive it from their
// polls), and a blocking form that drives it with poll(2).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <platform/unique_fd.hpp>

#include "plexwire/protocol.hpp"

namespace tray::ipc_client {

namespace fs = std::filesystem;
using plexwire::ipc::MuxControlCommand;
using plexwire::ipc::MuxControlResponse;

// A message with its causes, outermost first.
struct ClientError {
    std::vector<std::string> chain;
    // "outer: cause: cause".
    std::string chained() const;
};

inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{10'000};
inline constexpr std::size_t REPLY_LINE_CAP = 16 * 1024 * 1024;

// The socket the daemon listens on: HALCYRA_MUX_SOCKET when set and not
// empty, else the path the application configured.
fs::path effective_socket_path(const fs::path& configured);

// Starts a non-blocking connect to the socket after checking the path and
// its folder. The connect may still be in progress.
std::variant<hy::platform::UniqueFd, ClientError> start_connect(const fs::path& socket_path);
// Whether the connect finished, and that the peer is this user.
std::optional<ClientError> finish_connect(int fd);
// Blocking connect with the same checks, for the subscription thread.
std::variant<hy::platform::UniqueFd, ClientError> connect_blocking(const fs::path& socket_path,
                                                                  std::chrono::milliseconds timeout = REQUEST_TIMEOUT);

struct Wait {
    int fd;
    short events;  // POLLIN or POLLOUT
};

class Exchange {
public:
    using Outcome = std::variant<MuxControlResponse, ClientError>;

    Exchange(fs::path socket_path, const MuxControlCommand& command, std::chrono::milliseconds timeout = REQUEST_TIMEOUT,
             std::size_t line_cap = REPLY_LINE_CAP);
    // Advances as far as it can without blocking.
    std::variant<Wait, Outcome> step();
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }

private:
    enum class Phase { Start, Connecting, Writing, Reading };
    std::variant<Wait, Outcome> fail(ClientError e);
    fs::path path_;
    std::string request_;
    std::size_t written_ = 0;
    std::string line_;
    std::size_t line_cap_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds timeout_;
    Phase phase_ = Phase::Start;
    hy::platform::UniqueFd fd_;
};

// Decodes one reply line (without its line end).
Exchange::Outcome decode_reply(std::string_view line);

// Drives one exchange to its end on this thread.
Exchange::Outcome send_command(const fs::path& socket_path, const MuxControlCommand& command,
                               std::chrono::milliseconds timeout = REQUEST_TIMEOUT);

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

}  // namespace tray::ipc_client
