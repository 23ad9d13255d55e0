#pragma once
// One line of the control-plane event log, and the settlement board counted
// over retained run snapshots.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/read_error.hpp"
#include "json/writer.hpp"
#include "model/run_status.hpp"

namespace hy::control::model {

struct Event {
    std::string ts;
    std::string run_id;
    std::string kind;
    std::string message;
    nlohmann::json payload = nlohmann::json::object();  // keys in byte order
    std::uint64_t cursor = 0;
    bool operator==(const Event&) const = default;
};

// One JSON value, surrounded by nothing but white space; a key repeated in
// the object fails.
json::ReadResult<Event> event_from_text(std::string_view line);

void write_json(json::Writer& w, const Event& e);
// `"events":[...]` as a member of the enclosing object.
void write_events_member(json::Writer& w, std::span<const Event> events);

struct SettlementBoard {
    std::uint64_t active = 0;
    std::uint64_t f = 0;
    std::uint64_t x = 0;
    std::uint64_t n = 0;
    std::uint64_t invalid = 0;
    std::uint64_t unclassified = 0;
    std::uint64_t total_settled = 0;

    static SettlementBoard from_snapshots(std::span<const RunStatus> snapshots);
    bool operator==(const SettlementBoard&) const = default;
};

inline constexpr std::string_view SETTLEMENT_SCOPE = "retained_control_plane_snapshots";

// `"settlement_counts":{...}` as a member of the enclosing object.
void write_settlement_counts_member(json::Writer& w, const SettlementBoard& b);

}  // namespace hy::control::model
