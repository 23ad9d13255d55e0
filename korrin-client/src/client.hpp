// The interactive client: ties the terminal it runs in to one session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "data/layout_info.hpp"
#include "data/session_info.hpp"
#include "input/config.hpp"
#include "input/options.hpp"
#include "os_input_output.hpp"

namespace korrin::client {

namespace fs = std::filesystem;

// How the client reaches its session.
struct ClientInfo {
    struct Attach {
        std::string name;
        Options options;
    };
    struct AttachAdmitted {
        std::string name;
        Options options;
        std::string expected_session_incarnation;
    };
    struct New {
        std::string name;
        std::optional<LayoutInfo> layout;
        std::optional<fs::path> cwd;
    };
    struct Resurrect {
        std::string name;
        fs::path layout_file;
        bool force_run_commands = false;
        std::optional<fs::path> cwd;
    };
    struct Watch {
        std::string name;
        Options options;
    };
    std::variant<Attach, AttachAdmitted, New, Resurrect, Watch> kind;

    const std::string& session_name() const;
};

// What the client takes of the command line.
struct ClientArgs {
    std::optional<std::size_t> max_panes;
    bool setup_clean = false;
    std::optional<fs::path> data_dir;
    std::optional<fs::path> layout;
    std::optional<std::string> layout_string;
    std::optional<fs::path> config;
    std::optional<fs::path> config_dir;
    std::optional<std::string> workspace_projection;
    bool debug = false;
};

struct FocusRequest {
    std::optional<std::size_t> tab_position;
    std::optional<std::pair<std::uint32_t, bool>> pane;
    bool is_reconnect = false;
    bool create_detached = false;
};

// Runs the client until it detaches, exits or switches session; returns the
// session to switch to.
std::optional<ConnectToSession> start_client(std::unique_ptr<ClientOsApi> os_input, const ClientArgs& args,
                                             const Config& config, const Options& options, ClientInfo info,
                                             FocusRequest focus);

// The socket of the session named in the environment; ends the process
// with the long-path message when it cannot fit a socket address.
fs::path session_socket_path();

// Starts this program as the session server on `socket`.
Status spawn_server(const fs::path& socket, bool debug);

// The identity of this client process, the same for every connection.
const std::string& frontend_identity();

// The text written when the client leaves the terminal.
std::string terminal_teardown_message(const std::string& message, std::size_t rows, bool kitty);

}  // namespace korrin::client
