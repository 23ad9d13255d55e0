// The session server's one way to the operating system: terminals (spawn,
// write, resize, signal), process queries and the client connections. Every
// thread holds its own copy made with `box_clone`; all copies share state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client_to_server_msg.hpp"
#include "data/pane_id.hpp"
#include "data/pane_info.hpp"
#include "data/style.hpp"
#include "input/command.hpp"
#include "ipc.hpp"
#include "contract/envelope_framing.hpp"
#include "ipc_messages.hpp"
#include "result.hpp"

namespace korrin {

// Reads one terminal's output. `read` waits until bytes are there and gives
// their count, 0 at the end of the terminal's output.
class AsyncReader {
public:
    virtual ~AsyncReader() = default;
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
    // A callable, safe from any thread, that makes a waiting or later
    // `read` return 0, so the terminal's output task ends even when some
    // other process still holds the terminal open.
    virtual std::function<void()> canceller() { return [] {}; }
};

// Called once, on the child's monitor thread, when the child has ended.
using ChildExitCallback = std::function<void(PaneId, std::optional<std::int32_t>, RunCommand)>;

struct SpawnedTerminal {
    std::uint32_t terminal_id = 0;
    std::unique_ptr<AsyncReader> reader;
    std::optional<std::uint32_t> child_pid;
};

struct ReaderAndPid {
    std::unique_ptr<AsyncReader> reader;
    std::optional<std::uint32_t> child_pid;
};

using ClientReceiver = IpcReceiverWithContext<ClientToServerMsg>;

class ServerOsApi {
public:
    virtual ~ServerOsApi() = default;

    virtual Status set_terminal_size_using_terminal_id(std::uint32_t id, std::uint16_t cols, std::uint16_t rows,
                                                       std::optional<std::uint16_t> width_in_pixels,
                                                       std::optional<std::uint16_t> height_in_pixels) = 0;
    virtual Result<SpawnedTerminal> spawn_terminal(TerminalAction action, ChildExitCallback on_exit,
                                                   std::optional<std::filesystem::path> default_editor) = 0;
    virtual Result<SpawnedTerminal> spawn_scrollback_editor(TerminalAction action, ChildExitCallback on_exit,
                                                            std::optional<std::filesystem::path> default_editor) = 0;
    virtual Result<ReaderAndPid> spawn_terminal_with_reserved_id(
        TerminalAction action, ChildExitCallback on_exit, std::optional<std::filesystem::path> default_editor,
        std::uint32_t terminal_id) = 0;
    virtual Result<std::uint32_t> reserve_terminal_id() = 0;
    virtual Result<std::size_t> write_to_tty_stdin(std::uint32_t terminal_id, std::span<const std::uint8_t> bytes) = 0;
    virtual Status tcdrain(std::uint32_t terminal_id) = 0;
    virtual Status kill(std::uint32_t pid) = 0;
    virtual Status terminate(std::uint32_t pid) = 0;
    virtual Status force_kill(std::uint32_t pid) = 0;
    virtual Status send_sigint(std::uint32_t pid) = 0;
    virtual std::shared_ptr<ServerOsApi> box_clone() const = 0;
    virtual Status send_to_client(ClientId client_id, ServerToClientMsg message) = 0;
    virtual Result<ClientReceiver> new_client(ClientId client_id, IpcStream stream) = 0;
    virtual Result<ClientReceiver> new_client_with_reply(ClientId client_id, IpcStream stream,
                                                         IpcStream reply_stream) = 0;
    virtual Status remove_client(ClientId client_id) = 0;
    virtual Styling load_palette() = 0;
    virtual std::optional<std::filesystem::path> get_cwd(std::uint32_t pid) = 0;
    virtual std::pair<std::map<std::uint32_t, std::filesystem::path>, std::map<std::uint32_t, std::vector<std::string>>>
    get_cwds(const std::vector<std::uint32_t>& pids) = 0;
    virtual std::map<std::uint32_t, std::vector<std::string>> get_foreground_commands(
        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& terminal_and_pid,
        const std::optional<std::string>& hook) = 0;
    virtual Status write_to_file(std::string contents, std::optional<std::filesystem::path> path) = 0;
    virtual Result<ReaderAndPid> re_run_command_in_terminal(std::uint32_t terminal_id, RunCommand command,
                                                            ChildExitCallback on_exit) = 0;
    virtual Status clear_terminal_id(std::uint32_t terminal_id) = 0;
    virtual void cache_resizes() = 0;
    virtual void apply_cached_resizes() = 0;
    virtual bool display_resync_pending() = 0;
    virtual std::vector<ClientId> take_display_resync_clients() = 0;
    virtual void bind_resync_render(std::function<void()> render) = 0;
};

// The Unix implementation. Construct it once per process, before any
// session thread starts.
std::shared_ptr<ServerOsApi> get_server_os_input();

}  // namespace korrin
