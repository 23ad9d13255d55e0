#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "hoc/panels.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace text = hy::control::text;

bool same_path(const fs::path& a, const fs::path& b) {
    auto strip = [](const fs::path& p) {
        std::vector<std::string> parts;
        for (const auto& c : p)
            if (!c.empty() && c != ".") parts.push_back(c.string());
        return std::make_pair(p.is_absolute(), parts);
    };
    return strip(a) == strip(b);
}

namespace mission_control {

std::optional<std::string> extra_str(const RunSnapshot& s, std::string_view key) {
    const std::string* t = s.extra_text(key);
    if (!t) return std::nullopt;
    auto trimmed = text::trim(*t);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

namespace {

std::optional<std::int64_t> exit_code_of(const Json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_string()) return parse_i64_strict(text::trim(v.get_ref<const std::string&>()));
    return std::nullopt;
}

std::optional<double> parse_f64(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> duration_of(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return parse_f64(text::trim(v.get_ref<const std::string&>()));
    return std::nullopt;
}

}  // namespace

DerivedRecord derived_record_from_snapshot(const RunSnapshot& s, Instant fallback) {
    DerivedRecord r;
    r.run_id = s.run_id;
    r.agent = s.agent ? *s.agent : "unknown";
    r.skill = s.skill ? *s.skill : s.mode ? *s.mode : "unknown";
    r.state = s.status ? s.status : s.state;
    r.model = extra_str(s, "model");
    if (auto it = s.extra.find("exit_code"); it != s.extra.end()) r.exit_code = exit_code_of(it->second);
    if (auto it = s.extra.find("duration_s"); it != s.extra.end()) r.duration_s = duration_of(it->second);
    r.wave = extra_str(s, "prompt_id");
    if (!r.wave) r.wave = extra_str(s, "wave");
    r.latest_report = s.latest_report;
    if (s.latest_report) r.source_path = fs::path(*s.latest_report);
    else if (s.root) r.source_path = fs::path(*s.root);
    std::optional<Instant> t;
    if (auto c = extra_str(s, "completed_at")) t = text::parse_rfc3339(*c);
    if (!t && s.updated_at) t = text::parse_rfc3339(*s.updated_at);
    if (!t && s.started_at) t = text::parse_rfc3339(*s.started_at);
    r.timestamp = t ? *t : fallback;
    return r;
}

std::pair<std::vector<DerivedRecord>, bool> collect_derived_records(const ControlPlaneState& state, Instant now) {
    const Instant window_start = now - std::chrono::seconds(DERIVED_WINDOW_SECONDS);
    std::unordered_map<std::string, RunSnapshot> by_id;
    std::vector<std::string> order;
    for (const auto& s : state.runs) {
        if (!by_id.count(s.run_id)) order.push_back(s.run_id);
        by_id[s.run_id] = s;
    }
    for (const auto& c : state.canonical_runs) {
        auto it = by_id.find(c.run_id);
        if (it == by_id.end()) {
            order.push_back(c.run_id);
            by_id.emplace(c.run_id, c);
            continue;
        }
        RunSnapshot merged = c;
        for (const auto& [k, v] : it->second.extra) merged.extra.emplace(k, v);
        if (!merged.latest_report) merged.latest_report = it->second.latest_report;
        it->second = std::move(merged);
    }
    std::vector<DerivedRecord> records;
    for (const auto& id : order) {
        auto r = derived_record_from_snapshot(by_id[id], window_start);
        if (r.timestamp >= window_start) records.push_back(std::move(r));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const DerivedRecord& a, const DerivedRecord& b) { return a.timestamp > b.timestamp; });
    bool capped = records.size() > DERIVED_CAP;
    if (capped) records.resize(DERIVED_CAP);
    return {std::move(records), capped};
}

std::string relative_age(Instant then, Instant now) {
    std::int64_t s = floor_seconds_between(then, now);
    if (s < 60) return "just now";
    if (s < 3600) return std::to_string(s / 60) + "m ago";
    if (s < 86'400) return std::to_string(s / 3600) + "h ago";
    return std::to_string(s / 86'400) + "d ago";
}

}  // namespace mission_control
}  // namespace hoc
