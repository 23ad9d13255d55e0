#pragma once
// The provider quota dashboard: where each provider's quota observation is
// found, how its document is read and parsed, and GET /api/usage/quota.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::control::quota {

inline constexpr std::uintmax_t MAX_QUOTA_FILE = 262144;

struct QuotaScope {
    std::optional<std::string> pool, account, model, limit_id, plan_type;
};

struct QuotaBar {
    std::string id, label;
    std::optional<double> ratio;
    std::string text, level;
    std::optional<double> remaining_ratio;
    std::optional<std::uint64_t> window_minutes, resets_at;
    std::optional<std::string> observed_at, source;
    std::optional<QuotaScope> scope;
    bool stale = false;
};

struct QuotaFields {
    std::optional<std::uint64_t> tokens;
    std::optional<double> cost_usd;
    std::optional<std::uint64_t> observed_epoch;
    std::string headline, detail;
    std::vector<QuotaBar> bars;
    std::optional<std::string> model, account, pool, provenance, scope_model, limit_id, plan_type;
    std::string status = "unknown";
    bool stale = false;
};

struct QuotaAgent {
    std::string id, name;
    bool present = false;
    std::string status, state, headline, detail;
    bool stale = false;
    std::optional<std::uint64_t> age_s;
    std::optional<std::string> model;
    std::optional<std::uint64_t> tokens;
    std::optional<double> cost_usd;
    std::vector<QuotaBar> bars;
    std::string source;
    std::optional<std::string> account, pool, provenance, observed_at;
    QuotaScope scope;
    bool has_windows = false;
};

struct Loaded {
    std::string label;
    nlohmann::json document;
};
struct Missing {
    std::string label;
};
struct Failed {
    std::string label, message;
};
using QuotaRead = std::variant<Loaded, Missing, Failed>;

QuotaRead read_file(const std::filesystem::path& path, const std::string& label);
QuotaRead parse_inline(const std::string& label, std::string_view text);

std::string truncate(std::string_view text);
std::string format_tokens(std::uint64_t count);
std::optional<QuotaBar> ratio_bar(const nlohmann::json& doc, const std::string& key);

QuotaFields parse_agy(std::string_view id, const nlohmann::json& doc);
QuotaFields parse_fleet(std::string_view id, const nlohmann::json& doc);
QuotaFields parse_kimi(std::string_view id, const nlohmann::json& doc);

nlohmann::ordered_json agent_json(const QuotaAgent& a);

// The model and account values of the query; a value filters when it is
// present, not empty and not exactly "all".
struct WindowQuery {
    std::optional<std::string> model, account;
};

// The agent of one provider row: `home` is the product home. Nothing only
// when the query's model or account leaves none of the provider's own
// quota windows.
std::optional<QuotaAgent> read_provider(std::size_t row, const std::filesystem::path& home, const WindowQuery& query);

// Every provider's agent, in table order.
std::vector<QuotaAgent> all_agents(const std::filesystem::path& home, const WindowQuery& query);

http::Response quota(const hy::control::reader::ControlPlane& plane, const http::Request& req);

}  // namespace hy::web::control::quota
