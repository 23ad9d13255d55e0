#pragma once
// The control protocol of the MCP multiplexer daemon: one JSON line each
// way. The bridge writes commands and reads replies and events.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/read_error.hpp"

namespace plexwire {

namespace ipc {

struct ClientKindGeneric {
    std::string name;
    bool operator==(const ClientKindGeneric&) const = default;
};
enum class NamedClient { Claude, Codex, Gemini, Junie, Cursor };
using ClientKind = std::variant<NamedClient, ClientKindGeneric>;

namespace cmd {
struct Subscribe {};
struct Unsubscribe {};
struct GetStatus {};
struct Verify {
    ClientKind client_kind;
};
struct RouteSnapshot {};
struct RestartService {
    std::string name;
};
struct ReloadConfig {};
struct Shutdown {
    bool graceful = false;
};
}  // namespace cmd

using MuxControlCommand = std::variant<cmd::Subscribe, cmd::Unsubscribe, cmd::GetStatus, cmd::Verify, cmd::RouteSnapshot,
                                       cmd::RestartService, cmd::ReloadConfig, cmd::Shutdown>;

// Compact JSON without the line feed.
std::string encode_command(const MuxControlCommand& command);

struct NonMuxEntry {
    std::string client, path;
    std::uint64_t line = 0;
    std::string server_name;
};

struct VerifyResult {
    bool ok = false;
    std::vector<NonMuxEntry> non_mux_servers;
};

struct Route {
    std::string client, server, status;
};

}  // namespace ipc

namespace state {

enum class StatusLevel { Ok, Warn, Error, Lazy };

struct ServerStatus {
    enum class Kind { Starting, Running, Restarting, Failed, Stopped, Lazy, Backoff } kind = Kind::Starting;
    std::string failed_message;
    // "Running", or `Failed("message")` with the message escaped.
    std::string text() const;
};

struct HeartbeatMetrics {
    bool enabled = false;
    std::optional<std::uint64_t> latency_ms, last_heartbeat_ms, avg_response_ms;
    std::uint64_t total_success = 0, total_failures = 0;
    std::uint32_t consecutive_failures = 0;
};

struct StatusSnapshot {
    std::string service_name, name;
    ServerStatus server_status;
    std::string status_text;
    StatusLevel level = StatusLevel::Ok;
    std::uint64_t restarts = 0, connected_clients = 0, active_clients = 0, max_active_clients = 0, pending_requests = 0;
    bool cached_initialize = false, initializing = false;
    std::optional<std::string> last_reset;
    std::uint64_t queue_depth = 0;
    std::optional<std::uint32_t> child_pid;
    std::uint64_t max_request_bytes = 0;
    std::optional<std::uint64_t> heartbeat_latency_ms;
    HeartbeatMetrics heartbeat;
    std::uint64_t uptime_ms = 0;
    bool in_backoff = false;
    std::uint64_t restart_backoff_ms = 0, restart_backoff_max_ms = 0, max_restarts = 0;
};

}  // namespace state

namespace ipc {

namespace ev {
struct StateChange {
    std::string service, from, to;
};
struct RouteUpdate {
    std::string client, server;
    std::uint64_t count = 0, p99_ms = 0;
};
struct ServerHealth {
    std::string name;
    std::uint64_t rss_mb = 0, restarts = 0;
    std::optional<std::string> last_error;
};
struct ClientDrift {
    std::string client;
    std::vector<std::string> non_mux_paths;
};
struct SpawnUpdate {
    std::string run_id, agent, skill, mode, state;
    std::optional<std::string> session_id;
    std::optional<std::int32_t> exit_code;
    std::optional<std::uint32_t> launcher_pid;
    std::optional<std::string> transcript, report;
    std::string ts;
};
}  // namespace ev

using IpcEvent = std::variant<ev::StateChange, ev::RouteUpdate, ev::ServerHealth, ev::ClientDrift, ev::SpawnUpdate>;

namespace resp {
struct Ok {};
struct Status {
    state::StatusSnapshot snapshot;
};
struct Verify {
    VerifyResult result;
};
struct Routes {
    std::vector<Route> routes;
};
struct Event {
    IpcEvent event;
};
struct Error {
    std::string message;
};
struct Unimplemented {};
}  // namespace resp

using MuxControlResponse =
    std::variant<resp::Ok, resp::Status, resp::Verify, resp::Routes, resp::Event, resp::Error, resp::Unimplemented>;

// One reply line by the protocol's reading rules.
hy::control::json::ReadResult<MuxControlResponse> decode_response(std::string_view line);
hy::control::json::ReadResult<IpcEvent> decode_event(std::string_view line);

}  // namespace ipc
}  // namespace plexwire
