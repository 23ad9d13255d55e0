#pragma once
// The run-state vocabulary every control-plane reader shares, and the small
// text builders derived from run records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/rfc3339.hpp"

namespace hy::control::model {

bool is_final_state(std::string_view state);
bool is_active_state(std::string_view state);

// A run has ended when its state is final, its liveness says "terminal" or
// it has an exit code (any value).
bool is_terminal(std::string_view state, std::string_view liveness,
                 const std::optional<std::int64_t>& exit_code);

// Compact age of `then` seen from `now`: "5m", "3h", "2d"; never below "1m".
std::string age_label(text::Instant then, text::Instant now);

// The skill a four-letter skill code names; "unknown" for an empty code,
// the code itself when it names none.
std::string skill_from_code(std::string_view code);

inline constexpr std::string_view DEFAULT_WORKSPACE_NAME = "halcyra";

// The sanitised workspace name of a workspace root path.
std::string session_base_name(std::string_view root);
// The operator's session name: the base name, with "-{suffix}" when given.
std::string operator_session_name(std::string_view root, std::string_view suffix);

// The text, or "unknown" when it is empty.
inline std::string or_unknown(const std::string& s) { return s.empty() ? std::string("unknown") : s; }

// Health words of a run.
enum class RunHealth { Final, Unknown, Stalled, Active };
std::string_view health_text(RunHealth h);

// A run whose last update is at most this many whole seconds old is active.
inline constexpr std::int64_t ACTIVE_WINDOW_SECONDS = 1200;

// Health of a run that is not final, from its update time.
RunHealth recency_health(std::string_view updated_at, text::Instant now);

// "final" for a final state, else by the age of `updated_at`.
RunHealth state_health(std::string_view state, std::string_view updated_at, text::Instant now);

}  // namespace hy::control::model
