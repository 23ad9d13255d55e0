#include <sys/stat.h>

#include <cstdlib>

#include "hoc/bounded_file.hpp"
#include "hoc/config.hpp"
#include "hoc/fleet_health.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace text = hy::control::text;

namespace {

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

FleetHealthSignal parity_row(const char* label, std::uint64_t missing, std::uint64_t scanned, const char* what) {
    FleetHealthStatus st = scanned == 0 ? FleetHealthStatus::Unknown
                           : missing == 0 ? FleetHealthStatus::Ok
                           : scanned < 4 * missing ? FleetHealthStatus::Warn
                                                    : FleetHealthStatus::Ok;
    return {label, st, std::to_string(missing) + "/" + std::to_string(std::max<std::uint64_t>(scanned, 1)) + " missing " + what};
}

void disk_rows(std::vector<FleetHealthSignal>& rows) {
    if (auto fixture = env_text("HALCYRA_DISK_HEALTH_JSON")) {
        auto parsed = read_disk_health_fixture(*fixture);
        if (auto* e = std::get_if<std::string>(&parsed)) {
            rows.push_back({"disk fixture", FleetHealthStatus::Unknown, "invalid disk fixture: " + *e});
            return;
        }
        auto& f = std::get<DiskHealthFixture>(parsed);
        for (const auto& p : f.paths) rows.push_back(disk_path_signal_from_stats(p.label, p.free_bytes, p.total_bytes));
        if (f.ulimit_unlimited) rows.push_back(ulimit_fsize_signal_from_inputs(std::nullopt, f.largest_tracked_file));
        else if (f.ulimit_fsize_bytes) rows.push_back(ulimit_fsize_signal_from_inputs(f.ulimit_fsize_bytes, f.largest_tracked_file));
        else
            rows.push_back({"ulimit -f", FleetHealthStatus::Unknown, "disk fixture missing ulimit_fsize_bytes or ulimit_unlimited"});
        return;
    }
    const fs::path home = config::default_halcyra_home();
    std::vector<std::pair<std::string, fs::path>> disks{{"disk ~/.halcyra/control_plane", home / "control_plane"}};
    if (const char* h = std::getenv("HOME"); h && *h) {
        disks.emplace_back("disk ~/.codex", fs::path(h) / ".codex");
        disks.emplace_back("disk ~/.orvane", fs::path(h) / ".orvane");
    }
    disks.emplace_back("disk ~/.halcyra/artifacts", home / "artifacts");
    for (const auto& [label, path] : disks) {
        fs::path probe = path;
        while (true) {
            struct stat st {};
            if (::stat(probe.c_str(), &st) == 0) break;
            fs::path parent = probe.parent_path();
            if (parent.empty() || parent == probe) {
                probe = path;
                break;
            }
            probe = parent;
        }
        auto r = unix_probe::statvfs_probe(probe.string());
        if (auto* e = std::get_if<std::string>(&r)) rows.push_back({label, FleetHealthStatus::Unknown, path.string() + ": " + *e});
        else rows.push_back(disk_path_signal_from_stats(label, std::get<0>(r).first, std::get<0>(r).second));
    }
    auto limit = unix_probe::rlimit_fsize_bytes();
    if (auto* e = std::get_if<std::string>(&limit)) {
        rows.push_back({"ulimit -f", FleetHealthStatus::Unknown, *e});
        return;
    }
    std::uint64_t count = 0;
    std::optional<TrackedFileFixture> largest;
    for (const auto& [label, path] : disks) {
        scan_tracked_files(path, count, largest);
        if (count >= TRACKED_SCAN_LIMIT) break;
    }
    rows.push_back(ulimit_fsize_signal_from_inputs(std::get<0>(limit), largest));
}

std::variant<std::string, ProbeError> process_listing() {
    if (auto fixture = env_text("HALCYRA_MCP_PROCESS_SCAN")) return *fixture;
    return bounded_command_stdout(ps_program(), {"-axo", "command="}, std::string("ps process scan failed"));
}

std::string file_error(const fs::path& p, const std::error_code& ec) {
    return compact_home_path(p) + ": " + ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace

FleetHealthSignal cartolin_snapshot_freshness(const fs::path& dir) {
    const std::string label = "mcp cartolin-mcp snapshot";
    auto unknown = [&](std::string d) { return FleetHealthSignal{label, FleetHealthStatus::Unknown, std::move(d)}; };
    std::error_code ec;
    std::optional<fs::path> root;
    for (fs::path p = dir;; p = p.parent_path()) {
        struct stat st {};
        if (::stat((p / ".git").c_str(), &st) == 0) {
            root = p;
            break;
        }
        if (p.parent_path() == p || p.empty()) break;
    }
    if (!root) return unknown("git root not found");
    fs::path manifest = *root / ".cartolin/context-atlas/manifest.json";
    auto mtime = fs::last_write_time(manifest, ec);
    if (ec) return unknown(file_error(manifest, ec));
    fs::path git = *root / ".git";
    fs::path git_dir = git;
    if (!fs::is_directory(git, ec)) {
        auto r = read_regular_file(git, 65536, true);
        if (!r.bytes) return unknown(git.string() + ": " + r.error);
        std::string_view t = text::trim(*r.bytes);
        if (!t.starts_with("gitdir: ")) return unknown(git.string() + " is not a gitdir pointer");
        fs::path target{std::string(t.substr(8))};
        git_dir = target.is_absolute() ? target : *root / target;
    }
    fs::path head = git_dir / "HEAD";
    auto hr = read_regular_file(head, 65536, true);
    if (!hr.bytes) return unknown(head.string() + ": " + hr.error);
    std::string content(text::trim(*hr.bytes));
    fs::file_time_type head_time;
    std::string head_label;
    auto head_mtime = fs::last_write_time(head, ec);
    if (ec) return unknown(head.string() + ": " + ec.message());
    if (content.size() >= 5 && content.starts_with("ref: ")) {
        head_label = content.substr(5);
        auto ref_time = fs::last_write_time(git_dir / head_label, ec);
        head_time = ec ? head_mtime : ref_time;
    } else {
        head_time = head_mtime;
        head_label = content.substr(0, 12);
    }
    if (mtime >= head_time) return {label, FleetHealthStatus::Ok, "fresh vs git HEAD " + head_label};
    return {label, FleetHealthStatus::Warn, "snapshot stale vs git HEAD " + head_label};
}

bool process_line_mentions_server(std::string_view line, std::string_view name) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        std::string_view word = line.substr(i, j - i);
        i = j;
        while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
        while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
        if (word.empty()) continue;
        if (word == name) return true;
        std::string last = fs::path(std::string(word)).filename().string();
        if (last == name && text::is_valid_utf8(last)) return true;
    }
    return false;
}

bool mcp_process_alive(std::string_view listing, std::string_view name) {
    std::size_t pos = 0;
    while (pos < listing.size()) {
        std::size_t nl = listing.find('\n', pos);
        std::string_view line = listing.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (process_line_mentions_server(line, name)) return true;
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return false;
}

std::vector<FleetHealthSignal> fleet_health_from_inputs(const ControlPlaneState& state, const fs::path& artifact_root,
                                                        const DataQuality& dq) {
    std::vector<FleetHealthSignal> rows;
    {
        std::error_code ec;
        bool exists = fs::exists(state.root, ec);
        std::string detail = lossy_utf8(state.root.string()) + " (" + std::to_string(state.canonical_runs.size()) + " runs)";
        // A load that had to leave entries out is not a healthy plane, even
        // when the runs that remain look fine.
        if (!state.load_errors.empty()) {
            detail += "; load error: " + state.load_errors.front();
            if (state.load_errors.size() > 1) detail += " (+" + std::to_string(state.load_errors.size() - 1) + " more)";
            rows.push_back({"control-plane", FleetHealthStatus::Blocked, detail});
        } else {
            rows.push_back({"control-plane", exists && !ec ? FleetHealthStatus::Ok : FleetHealthStatus::Blocked, detail});
        }
    }
    rows.push_back({"artifact-root", dq.artifact_root_present ? FleetHealthStatus::Ok : FleetHealthStatus::Warn,
                    lossy_utf8(artifact_root.string())});
    if (dq.capped) rows.push_back({"derived runs", FleetHealthStatus::Warn, std::to_string(dq.scanned_meta_files) + " scanned (capped)"});
    else
        rows.push_back({"derived runs", dq.scanned_meta_files == 0 ? FleetHealthStatus::Unknown : FleetHealthStatus::Ok,
                        std::to_string(dq.scanned_meta_files) + " derived runs scanned"});
    rows.push_back(parity_row("model parity", dq.missing_model, dq.scanned_meta_files, "model"));
    rows.push_back(parity_row("duration parity", dq.missing_duration, dq.scanned_meta_files, "duration_s"));
    disk_rows(rows);

    auto listing = process_listing();
    const ProbeError* unavailable = std::get_if<ProbeError>(&listing);
    bool cartolin_alive = false;
    for (auto [name, critical] : {std::pair{"cartolin-mcp", true}, {"orvane-mcp", true}, {"halcyra-mcp", false}}) {
        std::string label = std::string("mcp ") + name;
        if (unavailable) {
            rows.push_back({label, FleetHealthStatus::Unknown, "process scan unavailable: " + unavailable->text});
            continue;
        }
        bool alive = mcp_process_alive(std::get<std::string>(listing), name);
        if (std::string_view(name) == "cartolin-mcp") cartolin_alive = alive;
        if (alive) rows.push_back({label, FleetHealthStatus::Ok, "process alive"});
        else if (critical) rows.push_back({label, FleetHealthStatus::Blocked, "critical process not found"});
        else rows.push_back({label, FleetHealthStatus::Warn, "non-critical process not found"});
    }
    const std::string snap = "mcp cartolin-mcp snapshot";
    if (unavailable) rows.push_back({snap, FleetHealthStatus::Unknown, "process scan unavailable; freshness untrusted"});
    else if (!cartolin_alive) rows.push_back({snap, FleetHealthStatus::Blocked, "cartolin-mcp process not found; freshness untrusted"});
    else if (auto fixture = env_text("HALCYRA_CARTOLIN_SNAPSHOT_FRESHNESS_JSON")) {
        auto f = read_cartolin_fixture(*fixture);
        if (auto* e = std::get_if<std::string>(&f)) rows.push_back({snap, FleetHealthStatus::Unknown, "invalid cartolin snapshot fixture: " + *e});
        else if (std::get<0>(f).fresh) rows.push_back({snap, FleetHealthStatus::Ok, "fresh vs git HEAD " + std::get<0>(f).head_label});
        else rows.push_back({snap, FleetHealthStatus::Warn, "snapshot stale vs git HEAD " + std::get<0>(f).head_label});
    } else {
        std::error_code ec;
        fs::path here = fs::current_path(ec);
        if (ec) rows.push_back({snap, FleetHealthStatus::Unknown, ec.message()});
        else rows.push_back(cartolin_snapshot_freshness(here));
    }

    for (auto& r : tailscale_signals()) rows.push_back(std::move(r));

    if (auto fixture = env_text("HALCYRA_ORVANE_HEALTH_JSON")) {
        rows.push_back(orvane_signal_from_text(*fixture));
    } else {
        static ProbeCache cache;
        auto r = cached_probe_result(cache, [] { return bounded_command_stdout(orvane_program(), {"health"}); });
        if (auto* e = std::get_if<ProbeError>(&r)) rows.push_back({"orvane index", FleetHealthStatus::Unknown, e->text});
        else rows.push_back(orvane_signal_from_text(std::get<std::string>(r)));
    }

    const char* home = std::getenv("HOME");
    fs::path base = home && *home ? fs::path(home) : fs::path("/nonexistent");
    for (auto& r : optional_quota_signal("agy quota", read_quota_source("HALCYRA_AGY_QUOTA_JSON", base / ".gemini/agy-monitor/runtime/quota.json"),
                                         agy_quota_signal_from_json))
        rows.push_back(std::move(r));
    for (auto& r : optional_quota_signal("kimi quota", read_quota_source("HALCYRA_KIMI_QUOTA_JSON", base / ".kimi-code/runtime/quota.json"),
                                         kimi_quota_signal_from_json))
        rows.push_back(std::move(r));
    return rows;
}

}  // namespace hoc
