#pragma once
// One event of the log turned into a complete run record, over the record
// already held for its run.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/event.hpp"
#include "model/run_status.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::reader {

// The text of a payload key: a string as it is, other values as compact
// JSON, empty for an absent key or null.
std::string payload_text(const nlohmann::json& payload, std::string_view key);

model::RunStatus normalize_event(const model::Event& event, const model::RunStatus* previous, text::Instant now);

}  // namespace hy::control::reader
