// Every contact of the terminal client with the system: the controlling
// terminal (size, raw mode, mouse reporting), standard input and output,
// the session socket, signals and the environment.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "client_to_server_msg.hpp"
#include "ipc.hpp"
#include "ipc_messages.hpp"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin::client {

// The frame codecs of the two message families; both ends use them.
std::string encode_client_msg(const ClientToServerMsg& msg);
Result<ClientToServerMsg> decode_client_msg(std::string_view bytes);
std::string encode_server_msg(const ServerToClientMsg& msg);
Result<ServerToClientMsg> decode_server_msg(std::string_view bytes);

class ClientOsApi {
public:
    virtual ~ClientOsApi() = default;
    virtual Size get_terminal_size() = 0;
    virtual void set_raw_mode() = 0;
    virtual Status unset_raw_mode() = 0;
    // Writes all bytes to standard output and flushes.
    virtual Status write_stdout(std::string_view bytes) = 0;
    virtual bool stdin_is_terminal() = 0;
    virtual bool stdout_is_terminal() = 0;
    virtual void update_session_name(std::string name) = 0;
    // One read of standard input; "Session ended" when the session changed
    // while the read blocked (the bytes are kept for the next call).
    virtual Result<std::string, std::string> read_from_stdin() = 0;
    virtual std::unique_ptr<ClientOsApi> box_clone() = 0;
    virtual void send_to_server(const ClientToServerMsg& msg) = 0;
    // Nothing at the end of the connection or on an unreadable frame.
    virtual std::optional<ServerToClientMsg> recv_from_server() = 0;
    // Blocks until one of quit or hang-up arrives.
    virtual void handle_signals(std::function<void()> on_resize, std::function<void()> on_quit,
                                std::function<void()> on_hangup) = 0;
    virtual void connect_to_server(const std::filesystem::path& path) = 0;
    virtual Status try_connect_to_server(const std::filesystem::path& path) = 0;
    virtual Status enable_mouse() = 0;
    virtual Status disable_mouse() = 0;
    virtual std::optional<std::string> env_variable(const std::string& name) = 0;
};

// The one implementation: clones share the socket, the stdin hold-back and
// the session name.
std::unique_ptr<ClientOsApi> get_client_os_input();

// The message for a session socket path that cannot fit a socket address
// (more than 103 bytes), or nothing when it fits.
std::optional<std::string> socket_path_too_long(const std::filesystem::path& path);

// The window size of a descriptor, with the defaults for zero or failure.
Size terminal_size_of(int fd);

inline constexpr std::string_view MOUSE_ON = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
inline constexpr std::string_view MOUSE_OFF = "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

}  // namespace korrin::client
