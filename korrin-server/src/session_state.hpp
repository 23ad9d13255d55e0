// The registry of connected clients shared by the server loop, the listener
// and the router threads; and the session record of a running session.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/input_mode.hpp"
#include "data/pane_info.hpp"
#include "input/command.hpp"
#include "input/config.hpp"
#include "os_input_output.hpp"
#include "pane_size.hpp"
#include "thread_bus.hpp"

namespace korrin {

struct SessionState {
    std::map<ClientId, std::optional<std::pair<Size, bool>>> clients;
    std::map<std::string, ClientId> pipes;
    std::map<ClientId, bool> watcher_clients;
    std::map<std::uint32_t, ClientId> pending_host_queries;
    std::optional<ClientId> host_query_client;

    void set_client_size(ClientId id, Size size);
    void set_client_data(ClientId id, Size size, bool is_web_client);
    std::vector<ClientId> client_ids() const;
    std::optional<ClientId> get_pipe(const std::string& pipe_id) const;
    std::vector<std::uint32_t> remove_client(ClientId id);
    // The smallest id from 1 upwards that no live connection uses.
    ClientId next_client_id() const;
};

struct SessionConfiguration {
    Config saved_config;
    std::map<ClientId, Config> runtime_config;
};

// A running session: its senders, configuration and the five threads.
// Dropping it stops the threads in order against one 5 s deadline.
struct SessionMetaData {
    SessionMetaData() = default;
    SessionMetaData(const SessionMetaData&) = delete;
    SessionMetaData& operator=(const SessionMetaData&) = delete;
    ~SessionMetaData();

    SessionConfiguration session_configuration;
    ThreadSenders senders;
    std::optional<TerminalAction> default_shell;
    std::string session_incarnation;
    std::optional<std::filesystem::path> config_file_path;
    std::map<ClientId, InputMode> client_input_modes;
    std::optional<std::thread> screen_thread;
    std::optional<std::thread> pty_thread;
    std::optional<std::thread> plugin_thread;
    std::optional<std::thread> pty_writer_thread;
    std::optional<std::thread> background_jobs_thread;
    WebSharing web_sharing = WebSharing::Off;
    // Raised when the session ends: the configuration-file and layout-folder
    // watchers stop.
    std::shared_ptr<std::atomic<bool>> watchers_stop = std::make_shared<std::atomic<bool>>(false);
    // Set by each thread body as it returns: screen, pty, plugin, pty
    // writer, background jobs.
    std::array<std::shared_ptr<std::atomic<bool>>, 5> thread_done{
        std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
        std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
        std::make_shared<std::atomic<bool>>(false)};
};

template <class T>
struct Shared {
    std::shared_mutex mu;
    T value;
};

using SharedSessionState = std::shared_ptr<Shared<SessionState>>;
using SharedSessionData = std::shared_ptr<Shared<std::unique_ptr<SessionMetaData>>>;

// The one way a client leaves the server: its mailbox closed, its entries
// withdrawn, and panes that wait for a host answer through it released.
void remove_client_and_flush_forwards(ClientId id, ServerOsApi& os, const SharedSessionState& state,
                                      const SharedSessionData& data);

}  // namespace korrin
