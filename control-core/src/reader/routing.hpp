#pragma once
// Where each runtime run was routed, and the state files of marbles runs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read_error.hpp"

namespace hy::control::reader {

struct RunRoutingWire {
    std::string run_id;
    std::string agent;
    std::string root;
    std::string provider_session_id;
    std::string workspace_id;
    std::string workspace_instance_id;
    std::string workspace_display_label;
    std::string halcyra_session_id;
    std::string workspace_session_id;
    std::string worker_host_session;
    std::string worker_host_display;
};

struct RunRouting {
    std::string agent;
    std::string root;
    std::string provider_session_id;
    std::string workspace_id;
    std::string workspace_instance_id;
    std::string workspace_display_label;
    std::string workspace_session_id;
    std::string worker_host_session;
    std::string worker_host_display;
    bool operator==(const RunRouting&) const = default;
};

using RoutingMap = std::map<std::string, RunRouting>;

struct MarblesLoop {
    std::string report;
    std::string transcript;
    std::string reason;
};

struct MarblesState {
    std::string run_id;
    std::string agent;
    std::string mode;
    std::string root;
    std::string status;
    std::string updated_at;
    std::string started_at;
    std::string failure_hint;
    std::optional<std::int64_t> current_loop;
    std::optional<std::int64_t> total_loops;
    std::vector<MarblesLoop> loops;
};

json::ReadResult<RunRoutingWire> run_routing_wire_from_text(std::string_view text);
json::ReadResult<MarblesState> marbles_state_from_text(std::string_view text);
RunRouting routing_from_wire(const RunRoutingWire& wire);

}  // namespace hy::control::reader
