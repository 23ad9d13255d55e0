#pragma once
// The control-plane state envelope, its JSON form, and the one process-wide
// cache entry every consumer reads through.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <model/event.hpp>
#include <model/run_status.hpp>
#include <text/rfc3339.hpp>

namespace hy::web::control {

namespace fs = std::filesystem;

struct StateEnvelope {
    std::string control_plane;
    std::string generated_at;
    std::vector<hy::control::model::RunStatus> active_runs;
    std::vector<hy::control::model::RunStatus> stalled_runs;
    std::vector<hy::control::model::RunStatus> recent_runs;
    std::vector<std::string> warnings;
    std::vector<hy::control::model::Event> events;
    hy::control::model::SettlementBoard settlement_counts;
};

std::string state_json(const StateEnvelope& e);

StateEnvelope build_state_payload(const fs::path& root, hy::control::text::Instant now);
void store_state_payload(const fs::path& root, StateEnvelope envelope);
// The cached envelope for this folder however old, else a new one (stored).
StateEnvelope state_payload(const fs::path& root, hy::control::text::Instant now);
// The same envelope as its JSON text, written once when it is stored and
// shared by every answer after that.
struct StateText {
    std::shared_ptr<const std::string> text;
};
StateText state_payload_text(const fs::path& root, hy::control::text::Instant now);

// Whether the cache lacks a fresh entry for this folder (15 s rule).
bool state_needs_refresh(const fs::path& root);
// Starts one background rebuild unless one is already running; the flag is
// cleared however the rebuild ends.
void start_state_refresh(const fs::path& root);
bool state_refresh_running();

// Test seam: ages the cached entry by `by`.
void age_state_cache_for_tests(std::chrono::steady_clock::duration by);

}  // namespace hy::web::control
