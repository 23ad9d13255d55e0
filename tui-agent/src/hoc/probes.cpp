#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hoc/bounded_file.hpp"
#include "hoc/fleet_health.hpp"
#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace json = hy::control::json;
namespace text = hy::control::text;

namespace {

std::string fmt1(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return UINT64_MAX;
    return r;
}

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

}  // namespace

namespace unix_probe {

std::variant<std::pair<std::uint64_t, std::uint64_t>, std::string> statvfs_probe(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::string("path contains an interior nul byte");
    struct statvfs st {};
    if (::statvfs(std::string(path).c_str(), &st) != 0) return os_error(errno);
    std::uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
    return std::make_pair(saturating_mul(st.f_bavail, block), saturating_mul(st.f_blocks, block));
}

std::variant<std::optional<std::uint64_t>, std::string> rlimit_fsize_bytes() {
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_FSIZE, &rl) != 0) return os_error(errno);
    // The platform's own unlimited marker, whatever its value here.
    if (rl.rlim_cur == RLIM_INFINITY) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(rl.rlim_cur));
}

}  // namespace unix_probe

std::string format_bytes(std::uint64_t n) {
    const double v = static_cast<double>(n);
    if (n < 1024) return std::to_string(n) + " B";
    if (n < (1ULL << 20)) return fmt1(v / 1024.0) + " KiB";
    if (n < (1ULL << 30)) return fmt1(v / double(1ULL << 20)) + " MiB";
    if (n < (1ULL << 40)) return fmt1(v / double(1ULL << 30)) + " GiB";
    return fmt1(v / double(1ULL << 40)) + " TiB";
}

std::string compact_home_path(const fs::path& path) {
    const char* home = std::getenv("HOME");
    if (home && *home) {
        fs::path h(home);
        auto pi = path.begin();
        bool under = true;
        for (auto hi = h.begin(); hi != h.end(); ++hi) {
            if (hi->empty()) continue;
            if (pi == path.end() || *pi != *hi) {
                under = false;
                break;
            }
            ++pi;
        }
        if (under) {
            fs::path rest;
            for (; pi != path.end(); ++pi) rest /= *pi;
            return lossy_utf8("~/" + rest.string());
        }
    }
    return lossy_utf8(path.string());
}

FleetHealthSignal disk_path_signal_from_stats(std::string label, std::uint64_t free, std::uint64_t total) {
    double pct = total == 0 ? 0.0 : static_cast<double>(free) / static_cast<double>(total) * 100.0;
    FleetHealthStatus st = pct < 5 ? FleetHealthStatus::Blocked : pct <= 15 ? FleetHealthStatus::Warn : FleetHealthStatus::Ok;
    return {std::move(label), st, fmt1(pct) + "% free (" + format_bytes(free) + "/" + format_bytes(total) + ")"};
}

void scan_tracked_files(const fs::path& folder, std::uint64_t& count, std::optional<TrackedFileFixture>& largest) {
    if (count > TRACKED_SCAN_LIMIT - 1) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        if (count > TRACKED_SCAN_LIMIT - 1) return;
        ++count;
        const fs::path p = it->path();
        auto st = fs::symlink_status(p, ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (fs::is_directory(st)) {
            scan_tracked_files(p, count, largest);
            continue;
        }
        if (!fs::is_regular_file(st)) continue;
        std::string ext = p.extension().string();
        if (ext.empty()) continue;
        ext = text::ascii_lower(ext.substr(1));
        if (ext != "db" && ext != "log" && ext != "jsonl" && ext != "sqlite" && ext != "sqlite3") continue;
        std::uint64_t size = fs::file_size(p, ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (!largest || largest->size_bytes < size) largest = TrackedFileFixture{compact_home_path(p), size};
    }
}

FleetHealthSignal ulimit_fsize_signal_from_inputs(std::optional<std::uint64_t> limit,
                                                  std::optional<TrackedFileFixture> largest) {
    if (!limit) return {"ulimit -f", FleetHealthStatus::Ok, "unlimited"};
    std::uint64_t threshold = 64ULL << 20;
    if (const char* v = std::getenv("HALCYRA_ULIMIT_FSIZE_BLOCKED_MB")) {
        std::string_view s(v);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        bool digits = !s.empty();
        std::uint64_t mb = 0;
        for (char c : s) {
            if (c < '0' || c > '9' || __builtin_mul_overflow(mb, 10, &mb) || __builtin_add_overflow(mb, c - '0', &mb)) {
                digits = false;
                break;
            }
        }
        if (digits && mb != 0) threshold = saturating_mul(mb, 1ULL << 20);
    }
    const std::uint64_t L = *limit;
    double share = 0;
    std::string detail = "finite " + std::to_string(L / 512) + " blk (" + format_bytes(L) + ")";
    if (largest) {
        share = static_cast<double>(largest->size_bytes) / static_cast<double>(std::max<std::uint64_t>(L, 1)) * 100.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", share);
        detail += "; largest " + largest->label + " " + format_bytes(largest->size_bytes) + " (" + buf + "%)";
    }
    FleetHealthStatus st = (share >= 80 || threshold >= L) ? FleetHealthStatus::Blocked : FleetHealthStatus::Warn;
    return {"ulimit -f", st, detail};
}

std::vector<OrvaneHealthCheck> orvane_relevant_checks(const Json& report) {
    std::vector<OrvaneHealthCheck> out;
    if (!report.is_object()) return out;
    for (const auto& [key, v] : report.items()) {  // keys in byte order
        if (!v.is_object()) continue;
        auto sev = v.find("severity");
        if (sev == v.end() || !sev->is_string()) continue;
        auto name_it = v.find("name");
        std::string name = name_it != v.end() && name_it->is_string() ? name_it->get<std::string>() : key;
        auto det_it = v.find("detail");
        std::string detail = det_it != v.end() && det_it->is_string() ? det_it->get<std::string>() : "";
        std::string hay = text::ascii_lower(key + " " + name + " " + detail);
        bool relevant = hay.find("index") != std::string::npos || hay.find("sidecar") != std::string::npos ||
                        hay.find("extract") != std::string::npos || key == "state" || key == "canonical_store";
        if (relevant) out.push_back({name, sev->get<std::string>(), detail});
    }
    return out;
}

std::optional<double> first_number(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        if (!((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.')) ++j;
        std::string_view run = t.substr(i, j - i);
        std::size_t dots = std::count(run.begin(), run.end(), '.');
        if (dots <= 1 && run != ".") return std::strtod(std::string(run).c_str(), nullptr);
        i = j;
    }
    return std::nullopt;
}

FleetHealthSignal orvane_signal_from_text(std::string_view health) {
    const std::string label = "orvane index";
    auto doc = json::parse_value(health);
    if (!doc) return {label, FleetHealthStatus::Unknown, "invalid health JSON: " + doc.error().to_string()};
    Json report = json::to_generic(*doc);
    auto checks = orvane_relevant_checks(report);
    if (!report.is_object() || checks.empty())
        return {label, FleetHealthStatus::Unknown, "health report contained no index/sidecar/extractor checks"};
    FleetHealthStatus row = FleetHealthStatus::Ok;
    std::vector<std::string> issues;
    for (const auto& c : checks) {
        std::string w = text::ascii_lower(c.severity);
        FleetHealthStatus level = FleetHealthStatus::Unknown;
        if (w == "ok" || w == "green" || w == "healthy" || w == "success") level = FleetHealthStatus::Ok;
        else if (w == "warn" || w == "yellow" || w == "warning" || w == "degraded") level = FleetHealthStatus::Warn;
        else if (w == "red" || w == "fail" || w == "error" || w == "failed" || w == "blocked" || w == "critical")
            level = FleetHealthStatus::Blocked;
        std::string d = text::ascii_lower(c.detail);
        auto has = [&](const char* s) { return d.find(s) != std::string::npos; };
        auto num = first_number(d);
        std::optional<FleetHealthStatus> esc;
        if (has("extract") && (has("fail") || has("error"))) esc = FleetHealthStatus::Blocked;
        else if (has("missing") && (has("sidecar") || has("extract")) && num && *num > 0) esc = FleetHealthStatus::Warn;
        else if (has("lag") && num && *num > 72) esc = FleetHealthStatus::Blocked;
        else if (has("lag") && num && *num >= 24) esc = FleetHealthStatus::Warn;
        if (esc) level = more_severe(level, *esc);
        row = more_severe(row, level);
        if (level != FleetHealthStatus::Ok) issues.push_back(c.name + ": " + c.detail);
    }
    std::string detail;
    if (issues.empty()) detail = "index fresh; sidecars covered";
    else detail = issues.size() == 1 ? issues[0] : issues[0] + "; " + issues[1];
    return {label, row, detail};
}

// Fixture records: an object with the named keys, or an array of the values
// in declaration order.
namespace {

using Err = std::string;

std::optional<std::uint64_t> as_u64(const json::Node& n) {
    if (auto* u = std::get_if<std::uint64_t>(&n.value)) return *u;
    return std::nullopt;
}

template <class T>
using Read = std::variant<T, Err>;

// Collects the members by key, refusing repeats; an array fills by position.
Read<std::map<std::string, const json::Node*>> members(const json::Node& n, const std::string& record,
                                                        const std::vector<std::string>& keys) {
    std::map<std::string, const json::Node*> out;
    if (const auto* arr = n.as_array()) {
        if (arr->size() < keys.size())
            return Err(json::ReadError::invalid_length(arr->size(), record + " with " + std::to_string(keys.size()) +
                                                                        " elements").to_string());
        if (arr->size() > keys.size())
            return Err(json::ReadError::invalid_length(arr->size(), record + " with " + std::to_string(keys.size()) +
                                                                        " elements").to_string());
        for (std::size_t i = 0; i < keys.size(); ++i) out[keys[i]] = &(*arr)[i];
        return out;
    }
    const auto* obj = n.as_object();
    if (!obj) return Err(json::ReadError::invalid_type(json::describe(n), record).to_string());
    for (const auto& [k, v] : *obj) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) continue;
        if (out.count(k)) return Err(json::ReadError::duplicate_field(k).to_string());
        out[k] = &v;
    }
    return out;
}

Err type_err(const json::Node& n, const char* expected) {
    return json::ReadError::invalid_type(json::describe(n), expected).to_string();
}

Read<TrackedFileFixture> read_tracked(const json::Node& n) {
    auto m = members(n, "struct TrackedFileFixture", {"label", "size_bytes"});
    if (auto* e = std::get_if<Err>(&m)) return *e;
    auto& f = std::get<0>(m);
    TrackedFileFixture t;
    if (!f.count("label")) return Err(json::ReadError::missing_field("label").to_string());
    if (!f.count("size_bytes")) return Err(json::ReadError::missing_field("size_bytes").to_string());
    if (!f["label"]->as_string()) return type_err(*f["label"], "a string");
    t.label = *f["label"]->as_string();
    auto sz = as_u64(*f["size_bytes"]);
    if (!sz) return type_err(*f["size_bytes"], "u64");
    t.size_bytes = *sz;
    return t;
}

Read<DiskPathFixture> read_disk_path(const json::Node& n) {
    auto m = members(n, "struct DiskPathFixture", {"label", "free_bytes", "total_bytes"});
    if (auto* e = std::get_if<Err>(&m)) return *e;
    auto& f = std::get<0>(m);
    for (const char* k : {"label", "free_bytes", "total_bytes"})
        if (!f.count(k)) return Err(json::ReadError::missing_field(k).to_string());
    DiskPathFixture d;
    if (!f["label"]->as_string()) return type_err(*f["label"], "a string");
    d.label = *f["label"]->as_string();
    auto fr = as_u64(*f["free_bytes"]);
    if (!fr) return type_err(*f["free_bytes"], "u64");
    auto to = as_u64(*f["total_bytes"]);
    if (!to) return type_err(*f["total_bytes"], "u64");
    d.free_bytes = *fr;
    d.total_bytes = *to;
    return d;
}

}  // namespace

std::variant<DiskHealthFixture, std::string> read_disk_health_fixture(std::string_view t) {
    auto doc = json::parse_document(t);
    if (!doc) return doc.error().to_string();
    auto m = members(*doc, "struct DiskHealthFixture", {"paths", "ulimit_fsize_bytes", "ulimit_unlimited", "largest_tracked_file"});
    if (auto* e = std::get_if<Err>(&m)) return *e;
    auto& f = std::get<0>(m);
    DiskHealthFixture d;
    if (!f.count("paths")) return json::ReadError::missing_field("paths").to_string();
    const auto* arr = f["paths"]->as_array();
    if (!arr) return type_err(*f["paths"], "a sequence");
    for (const auto& p : *arr) {
        auto r = read_disk_path(p);
        if (auto* e = std::get_if<Err>(&r)) return *e;
        d.paths.push_back(std::get<0>(r));
    }
    if (f.count("ulimit_fsize_bytes") && !f["ulimit_fsize_bytes"]->is_null()) {
        auto v = as_u64(*f["ulimit_fsize_bytes"]);
        if (!v) return type_err(*f["ulimit_fsize_bytes"], "u64");
        d.ulimit_fsize_bytes = *v;
    }
    if (f.count("ulimit_unlimited")) {
        const auto* b = std::get_if<bool>(&f["ulimit_unlimited"]->value);
        if (!b) return type_err(*f["ulimit_unlimited"], "a boolean");
        d.ulimit_unlimited = *b;
    }
    if (f.count("largest_tracked_file") && !f["largest_tracked_file"]->is_null()) {
        auto r = read_tracked(*f["largest_tracked_file"]);
        if (auto* e = std::get_if<Err>(&r)) return *e;
        d.largest_tracked_file = std::get<0>(r);
    }
    return d;
}

std::variant<CartolinSnapshotFreshnessFixture, std::string> read_cartolin_fixture(std::string_view t) {
    auto doc = json::parse_document(t);
    if (!doc) return doc.error().to_string();
    auto m = members(*doc, "struct CartolinSnapshotFreshnessFixture", {"fresh", "head_label"});
    if (auto* e = std::get_if<Err>(&m)) return *e;
    auto& f = std::get<0>(m);
    for (const char* k : {"fresh", "head_label"})
        if (!f.count(k)) return json::ReadError::missing_field(k).to_string();
    CartolinSnapshotFreshnessFixture c;
    const auto* b = std::get_if<bool>(&f["fresh"]->value);
    if (!b) return type_err(*f["fresh"], "a boolean");
    if (!f["head_label"]->as_string()) return type_err(*f["head_label"], "a string");
    c.fresh = *b;
    c.head_label = *f["head_label"]->as_string();
    return c;
}

}  // namespace hoc
