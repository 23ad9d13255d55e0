#include "model/run_state.hpp"

#include <array>
#include <utility>

#include "text/unicode.hpp"

namespace hy::control::model {
namespace {

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& list) {
    for (auto t : list) {
        if (t.size() == s.size() && t == s) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 16> FINAL_STATES = {
    "gc",        "ghost",          "closed",         "failed",          "settled",
    "stopped",   "blocked",        "completed",      "converged",       "timed_out",
    "report_missing", "report_invalid", "contract_failed", "quota_exhausted",
    "report_validated", "recovery_required"};

constexpr std::array<std::string_view, 13> ACTIVE_STATES = {
    "active",    "paused",      "created",       "promise",        "running",
    "stalled",   "launching",   "confirmed",     "initialized",    "artifact_seen",
    "report_started", "process_spawned", "first_output_seen"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> SKILL_CODES = {{
    {"agnt", "agents"},   {"deco", "decorate"}, {"delg", "delegate"}, {"vdou", "dou"},
    {"fwup", "followup"}, {"hydr", "hydrate"},  {"impl", "implement"}, {"init", "init"},
    {"just", "justdo"},   {"marb", "marbles"},  {"prtn", "partner"},  {"plan", "plan"},
    {"prun", "prune"},    {"rels", "release"},  {"rsch", "research"}, {"rvew", "review"},
    {"scaf", "scaffold"}, {"wflw", "workflow"},
}};

// The last ordinary component of a path; empty when there is none.
std::string_view last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return {};
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return {};
    return last;
}

}  // namespace

bool is_final_state(std::string_view state) { return one_of(state, FINAL_STATES); }

bool is_active_state(std::string_view state) { return one_of(state, ACTIVE_STATES); }

bool is_terminal(std::string_view state, std::string_view liveness,
                 const std::optional<std::int64_t>& exit_code) {
    return is_final_state(state) || liveness == "terminal" || exit_code.has_value();
}

std::string age_label(text::Instant then, text::Instant now) {
    std::int64_t s = text::whole_seconds_between(then, now);
    if (s < 3600) {
        std::int64_t m = s / 60;
        if (m < 1) m = 1;
        return std::to_string(m) + "m";
    }
    if (s < 86400) return std::to_string(s / 3600) + "h";
    return std::to_string(s / 86400) + "d";
}

std::string skill_from_code(std::string_view code) {
    if (code.size() == 4) {
        for (const auto& [c, skill] : SKILL_CODES) {
            if (c == code) return std::string(skill);
        }
    }
    if (code.empty()) return "unknown";
    return std::string(code);
}

std::string session_base_name(std::string_view root) {
    if (root.empty()) root = DEFAULT_WORKSPACE_NAME;
    std::string_view name = last_component(root);
    if (name.empty() || !text::is_valid_utf8(name)) name = DEFAULT_WORKSPACE_NAME;
    std::string lower = text::to_lower(name);

    std::string out;
    out.reserve(lower.size());
    std::size_t i = 0;
    while (i < lower.size()) {
        auto lead = static_cast<unsigned char>(lower[i]);
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = lead;
        if (len > 1) {
            cp = lead & (0xFF >> (len + 1));
            for (std::size_t k = 1; k < len && i + k < lower.size(); ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(lower[i + k]) & 0x3F);
            }
        }
        if (text::is_alphanumeric(cp)) {
            out.append(lower, i, len);
        } else {
            out.push_back('-');
        }
        i += len;
    }
    auto first = out.find_first_not_of('-');
    if (first == std::string::npos) return std::string(DEFAULT_WORKSPACE_NAME);
    auto last = out.find_last_not_of('-');
    return out.substr(first, last - first + 1);
}

std::string operator_session_name(std::string_view root, std::string_view suffix) {
    std::string name = session_base_name(root);
    if (suffix.empty()) return name;
    name += '-';
    name += suffix;
    return name;
}

std::string_view health_text(RunHealth h) {
    switch (h) {
        case RunHealth::Final: return "final";
        case RunHealth::Unknown: return "unknown";
        case RunHealth::Stalled: return "stalled";
        case RunHealth::Active: return "active";
    }
    return "unknown";
}

RunHealth recency_health(std::string_view updated_at, text::Instant now) {
    if (updated_at.empty()) return RunHealth::Unknown;
    auto t = text::parse_rfc3339(updated_at);
    if (!t) return RunHealth::Unknown;
    return text::whole_seconds_between(*t, now) > ACTIVE_WINDOW_SECONDS ? RunHealth::Stalled
                                                                         : RunHealth::Active;
}

RunHealth state_health(std::string_view state, std::string_view updated_at, text::Instant now) {
    if (is_final_state(state)) return RunHealth::Final;
    return recency_health(updated_at, now);
}

}  // namespace hy::control::model
