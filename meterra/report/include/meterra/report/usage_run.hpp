#pragma once
// One usage row per finished run: who ran, when it finished, the tokens it
// used and what it cost, each figure either known or an unknown marker that
// names why it is missing (never a zero standing in for "not measured").

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace usage {

// Generic values keep their members in name order, as the run records'
// objects are written back.
using Json = nlohmann::json;

struct UsageTokens {
    std::string schema = "halcyra.usage.v1";
    std::string unit = "tokens";
    std::string source = "unknown";
    std::uint64_t events = 0;
    Json tokens_input;
    Json tokens_cached_input;
    Json tokens_cache_write;
    Json tokens_output;
    Json tokens_total;
    std::vector<std::pair<std::string, Json>> extra;  // in name order
};

struct UsageCost {
    Json amount;
    std::optional<std::string> currency;
    std::optional<std::string> unit;
    std::string source = "unknown";
};

struct UsageRun {
    std::string run_id;
    Json provider;
    Json agent;
    Json model;
    std::string status;
    std::optional<std::int64_t> exit_code;
    std::string recorded_at;
    UsageTokens tokens;
    UsageCost cost;
    std::optional<std::string> failure_kind;
    std::optional<std::string> failure;
    Json provider_session_id;
    std::string telemetry_source;
    std::string origin;
    std::vector<std::string> unpricedModels;
};

struct UsageFilter {
    std::optional<std::chrono::seconds> window;
    std::string since = "all";
    std::optional<std::string> provider;
    std::optional<std::string> agent;
    std::optional<std::string> model;
};

inline constexpr std::uint64_t META_LIMIT = 1048576;

// A regular file read whole, refused (nothing) when it is a link, anything
// but a regular file, or larger than `limit`, checked on the opened file.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit);

Json unknown(std::string_view reason);
std::string origin_hy();
std::optional<std::string> text(const Json& object, std::string_view key);
std::optional<std::int64_t> integer(const Json* value);
Json value_or_unknown(const Json* value, std::string_view reason);
bool valid_model_name(std::string_view text);
Json recorded_model(const Json& meta);
bool is_count(const Json& value);  // a non-negative integer

UsageTokens usage_from(const Json* usage);
UsageCost cost_from(const Json* cost);
UsageTokens tokens_from_measured(const Json& meta, const Json& measured);
UsageCost price_measured(const Json& model, const UsageTokens& tokens, std::vector<std::string>& unpriced);

std::optional<std::string> provider_pool(std::string_view agent);
bool field_matches(const Json& value, const std::optional<std::string>& wanted);
bool matches_filter(const UsageRun& row, const UsageFilter& filter);

// One entry of the runs folder as a row, or nothing when it is not a
// readable finished run.
std::optional<UsageRun> read_usage_run(const std::filesystem::path& entry);

// The row as the report writes it.
nlohmann::ordered_json to_json(const UsageRun& row);

}  // namespace usage
