#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "meterra/codex/groups.hpp"
#include "meterra/date_utils.hpp"
#include "meterra/shared_args.hpp"
#include "meterra/types.hpp"

namespace meterra::projection {

enum class ProviderKind : std::uint8_t { Claude, Codex, Grok, Kimi, Copilot, Antigravity };
std::string_view provider_key(ProviderKind kind);

struct ProjectedSession {
  std::string id;
  std::string model;
  std::string recorded_at;
  std::uint64_t events = 1;
  std::uint64_t input = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write = 0;
  std::uint64_t output = 0;
  std::uint64_t total = 0;
  std::optional<double> cost_amount;
  std::string cost_source;
  std::vector<std::string> unpriced_models;
  bool operator==(const ProjectedSession&) const = default;
};

struct WindowSession : ProjectedSession {
  std::map<std::string, std::uint64_t> model_tokens;
  bool operator==(const WindowSession&) const = default;
};

bool valid_model_name(std::string_view text);
std::string session_key(std::string_view provider_key, std::string_view session_id);
std::string stamp_text(std::string_view text, TimestampMs ms);
std::string dominant(const std::map<std::string, std::uint64_t>& model_tokens);

std::vector<WindowSession> sessions_from_entries(std::string_view key, const std::vector<LoadedEntry>& entries,
                                                 bool price_here, const std::optional<IsoDate>& since,
                                                 const std::optional<IsoDate>& until, const PricingMap* pricing);
std::vector<WindowSession> codex_sessions(const codex::CodexGroups& groups, std::uint8_t tier, const PricingMap& pricing);

// One provider's sessions for the window; nullopt when its loader failed.
std::optional<std::vector<WindowSession>> load_window(ProviderKind provider, const SharedArgs& shared,
                                                      const std::optional<IsoDate>& since,
                                                      const std::optional<IsoDate>& until);

std::vector<WindowSession> merge_sessions(std::vector<WindowSession> base, const std::vector<WindowSession>& incoming,
                                          bool codex);

// The two projection files, byte for byte.
std::string encode_sessions_file(const std::vector<WindowSession>& sessions);
std::string encode_sealed_file(std::string_view sealed_through, const std::vector<WindowSession>& sessions);

struct ProjectionMissing {};
struct ProjectionEmpty {};
struct ProjectionUnreadable {};
using ProjectionRead = std::variant<ProjectionMissing, ProjectionEmpty, ProjectionUnreadable, std::vector<ProjectedSession>>;
ProjectionRead read_projection(const std::filesystem::path& path);

// Replaces folder/name whole and durably; false on any failure.
bool write_atomic(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

}  // namespace meterra::projection

namespace meterra::projection {

struct AgentCollect {
  std::string agent;
  std::string status;  // "ok" or "error"
  std::string detail;
  bool operator==(const AgentCollect&) const = default;
};

// The window loader a collection uses; tests put a fake in its place.
using WindowLoader = std::function<std::optional<std::vector<WindowSession>>(
    const std::optional<IsoDate>& since, const std::optional<IsoDate>& until)>;

// The sealed day a sealed file names, when it is one.
std::optional<IsoDate> prior_seal(const std::filesystem::path& sealed_file, std::vector<WindowSession>& sessions);

// One provider's collection into <home>/telemetry/<key>/ for the UTC day `today`.
AgentCollect collect_provider(const std::filesystem::path& home, std::string_view key, IsoDate today,
                              const WindowLoader& load);

}  // namespace meterra::projection

namespace meterra::projection {

// <home>/telemetry/.collect-local.json: when the last collection finished.
std::filesystem::path collect_stamp_path(const std::filesystem::path& home);
// The stamp's seconds, when the file holds a usable one.
std::optional<std::uint64_t> read_collect_stamp(const std::filesystem::path& path);
// Whether a collection is due at `now_seconds`. A stamp dated after now
// (a clock set back) counts as no stamp, so it cannot hold collections off.
bool collection_due(const std::filesystem::path& path, std::int64_t now_seconds, std::uint64_t interval_seconds);
void write_collect_stamp(const std::filesystem::path& path, std::int64_t now_seconds);

}  // namespace meterra::projection
