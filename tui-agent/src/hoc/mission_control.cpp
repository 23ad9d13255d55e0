#include "hoc/mission_control.hpp"

#include <map>
#include <mutex>

#include "hoc/config.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace text = hy::control::text;

namespace mission_control {

fs::path default_artifact_root() { return config::default_halcyra_home() / "artifacts"; }

namespace {

struct OrphanCache {
    std::mutex lock;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> entries;
    std::chrono::steady_clock::duration offset{};
};

OrphanCache& orphan_cache() {
    static OrphanCache c;
    return c;
}

// Keys compare as paths: "a/b" and "a/b/" are one entry.
std::string path_key(const fs::path& p) {
    std::string key;
    for (const auto& c : p) {
        if (c.empty()) continue;
        if (!key.empty() && key.back() != '/') key += '/';
        key += c.string();
    }
    return key;
}

bool is_untitled_md(const std::string& name) {
    if (!text::is_valid_utf8(name)) return false;
    std::string lower = text::ascii_lower(name);
    return lower.starts_with("untitled") && lower.ends_with(".md");
}

// Deep and wide enough for any real tree; a pathological one stops here.
constexpr int MAX_WALK_DEPTH = 256;
constexpr std::uint64_t MAX_WALK_ENTRIES = 500'000;

void walk(const fs::path& dir, std::uint64_t& n, int depth, std::uint64_t& entries) {
    if (depth > MAX_WALK_DEPTH) return;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec || ++entries > MAX_WALK_ENTRIES) return;
        auto st = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (fs::is_regular_file(st) && is_untitled_md(it->path().filename().string())) ++n;
        else if (fs::is_directory(st)) walk(it->path(), n, depth + 1, entries);
    }
}

}  // namespace

std::uint64_t count_orphan_markdown_files(const fs::path& root) {
    std::uint64_t n = 0, entries = 0;
    walk(root, n, 0, entries);
    return n;
}

std::uint64_t cached_orphan_markdown_count(const fs::path& artifact_root) {
    auto& c = orphan_cache();
    std::lock_guard guard(c.lock);
    auto t = std::chrono::steady_clock::now() + c.offset;
    const std::string key = path_key(artifact_root);
    if (auto it = c.entries.find(key); it != c.entries.end() && t >= it->second.first &&
                                       std::chrono::duration_cast<std::chrono::seconds>(t - it->second.first).count() <= 59)
        return it->second.second;
    std::uint64_t count = count_orphan_markdown_files(artifact_root);
    if (c.entries.size() > 63)
        std::erase_if(c.entries, [&](const auto& e) { return t < e.second.first || t - e.second.first >= std::chrono::seconds(60); });
    c.entries[key] = {t, count};
    return count;
}

std::size_t orphan_cache_size() {
    std::lock_guard guard(orphan_cache().lock);
    return orphan_cache().entries.size();
}

void orphan_cache_clear() {
    std::lock_guard guard(orphan_cache().lock);
    orphan_cache().entries.clear();
    orphan_cache().offset = {};
}

void orphan_cache_advance(std::chrono::seconds by) {
    std::lock_guard guard(orphan_cache().lock);
    orphan_cache().offset += by;
}

}  // namespace mission_control

MissionControlState MissionControlState::build(const ControlPlaneState& state, const fs::path& artifact_root) {
    return build_at_with_scope(state, artifact_root, {}, text::now_utc(), std::nullopt);
}

MissionControlState MissionControlState::build_at_with_scope(const ControlPlaneState& state, const fs::path& artifact_root,
                                                             const std::vector<PolarizeInput>& polarize, Instant now,
                                                             const std::optional<fs::path>& scope) {
    namespace mc = mission_control;
    MissionControlState m;
    auto [records, capped] = mc::collect_derived_records(state, now);
    DataQuality& dq = m.data_quality;
    dq.scanned_meta_files = records.size();
    dq.capped = capped;
    for (const auto& r : records) {
        if (!r.model || text::trim(*r.model).empty() || *r.model == "unknown") ++dq.missing_model;
        if (!r.duration_s) ++dq.missing_duration;
    }
    dq.artifact_root = artifact_root;
    std::error_code ec;
    dq.artifact_root_present = fs::exists(artifact_root, ec) && !ec;
    m.active_dispatches = mc::active_dispatches_from_state(state, now, scope);
    m.wave_atlas = mc::wave_atlas_from_derived(records, state, now);
    m.agent_stats = mc::agent_stats_from_derived(records);
    m.skill_stats = mc::skill_stats_from_derived(records);
    m.failures = mc::failure_board_from_derived(records, state, now);
    m.fleet_health = fleet_health_from_inputs(state, artifact_root, dq);
    m.action_queue = mc::action_queue_from_inputs(state, m.failures, polarize, records, now);
    m.settlement = SettlementBoardCounts::from_snapshots(state.runs, state.canonical_active_count(), state.canonical_stalled_count());
    m.settlement.orphans = mc::cached_orphan_markdown_count(artifact_root);
    m.generated_at = text::format_rfc3339_utc(now);
    return m;
}

}  // namespace hoc
