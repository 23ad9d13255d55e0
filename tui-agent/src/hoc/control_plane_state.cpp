#include "hoc/control_plane_state.hpp"

#include <sys/stat.h>

#include <unordered_map>

#include "hoc/bounded_file.hpp"
#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace pf = hy::platform;

namespace {

pf::Error io_error(const std::string& what, const std::error_code& ec) {
    return pf::Error(pf::ErrorKind::Io, what + ": " + ec.message() + " (os error " + std::to_string(ec.value()) + ")",
                     ec.value());
}

bool starts_with_components(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

}  // namespace

pf::Result<std::optional<SafeControlPlaneRoot>> SafeControlPlaneRoot::create(const fs::path& path, LoadLimits limits) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return std::optional<SafeControlPlaneRoot>{};
    auto canonical = fs::canonical(path, ec);
    if (ec) return io_error(path.string(), ec);
    if (!fs::is_directory(canonical, ec)) return std::optional<SafeControlPlaneRoot>{};
    return std::optional<SafeControlPlaneRoot>(SafeControlPlaneRoot(canonical, limits));
}

pf::Result<std::optional<fs::path>> SafeControlPlaneRoot::safe_file(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    auto own = fs::symlink_status(path, ec);
    if (ec || fs::is_symlink(own)) return std::optional<fs::path>{};
    fs::path parent = path.parent_path();
    if (parent.empty()) return std::optional<fs::path>{};
    auto pst = fs::symlink_status(parent, ec);
    if (ec) return io_error(parent.string(), ec);
    if (fs::is_symlink(pst)) return std::optional<fs::path>{};
    auto canonical = fs::canonical(path, ec);
    if (ec) return io_error(path.string(), ec);
    if (starts_with_components(canonical, root)) return std::optional<fs::path>(canonical);
    return std::optional<fs::path>{};
}

pf::Result<std::vector<fs::path>> SafeControlPlaneRoot::list_json(const fs::path& folder,
                                                                std::vector<std::string>& skipped) const {
    std::vector<fs::path> kept;
    std::error_code ec;
    (void)fs::status(folder, ec);
    if (ec) return kept;
    fs::directory_iterator it(folder, ec);
    if (ec) return io_error(folder.string(), ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return io_error(folder.string(), ec);
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "json") continue;
        if (kept.size() >= limits_.max_entries) {
            skipped.push_back(folder.string() + ": more than " + std::to_string(limits_.max_entries) +
                              " files; the rest were not read");
            break;
        }
        auto safe = safe_file(root_, p);
        if (!safe) {
            // One entry that cannot be examined is left out rather than
            // emptying the whole snapshot; the reason travels with the state.
            skipped.push_back(safe.error().message);
            continue;
        }
        if (*safe) kept.push_back(**safe);
    }
    if (ec) return io_error(folder.string(), ec);
    return kept;
}

pf::Result<std::vector<RunSnapshot>> SafeControlPlaneRoot::load_runs(std::vector<std::string>& skipped) const {
    auto paths = list_json(root_ / "runs", skipped);
    if (!paths) return std::move(paths).error();
    std::unordered_map<std::string, RunSnapshot> by_id;
    std::vector<std::string> order;
    std::uint64_t total = 0;
    for (const auto& p : *paths) {
        auto read = read_regular_file(p, MAX_RECORD_FILE_BYTES);
        if (!read.bytes) {
            if (read.failure == FileReadFailure::TooLarge) skipped.push_back(p.string() + ": " + read.error);
            continue;
        }
        total += read.bytes->size();
        if (total > limits_.max_bytes) {
            skipped.push_back((root_ / "runs").string() + ": more than " + std::to_string(limits_.max_bytes) +
                              " bytes of run files; the rest were not read");
            break;
        }
        if (!hy::control::text::is_valid_utf8(*read.bytes)) continue;
        auto snap = run_snapshot_from_text(*read.bytes);
        if (!snap) continue;
        std::string id = snap->run_id;
        if (!by_id.count(id)) order.push_back(id);
        by_id[id] = std::move(*snap);
    }
    std::vector<RunSnapshot> out;
    out.reserve(order.size());
    for (const auto& id : order) out.push_back(std::move(by_id[id]));
    return out;
}

pf::Result<std::set<std::string>> SafeControlPlaneRoot::load_archived_run_ids(std::vector<std::string>& skipped) const {
    auto paths = list_json(root_ / "runs" / ".archived", skipped);
    if (!paths) return std::move(paths).error();
    std::set<std::string> ids;
    for (const auto& p : *paths) {
        auto read = read_regular_file(p, MAX_RECORD_FILE_BYTES);
        if (!read.bytes || !hy::control::text::is_valid_utf8(*read.bytes)) continue;
        auto doc = hy::control::json::parse_value(*read.bytes);
        if (doc && doc->as_object()) {
            if (const auto* id = doc->find("run_id"); id && id->as_string()) {
                ids.insert(*id->as_string());
                continue;
            }
        }
        std::string stem = p.stem().string();
        if (hy::control::text::is_valid_utf8(stem)) ids.insert(stem);
    }
    return ids;
}

ControlPlaneState ControlPlaneState::empty(const fs::path& root) {
    ControlPlaneState s;
    s.root = root;
    return s;
}

pf::Result<ControlPlaneState> ControlPlaneState::load(const fs::path& root, LoadLimits limits) {
    auto safe = SafeControlPlaneRoot::create(root, limits);
    if (!safe) return std::move(safe).error();
    if (!*safe) return empty(root);
    const SafeControlPlaneRoot& sr = **safe;
    ControlPlaneState s;
    s.root = sr.root();
    auto archived = sr.load_archived_run_ids(s.load_errors);
    if (!archived) return std::move(archived).error();
    s.archived_run_ids = std::move(*archived);
    auto runs = sr.load_runs(s.load_errors);
    if (!runs) return std::move(runs).error();
    s.runs = std::move(*runs);
    s.usage = usage::UsageDashboard::load(s.root);

    auto plane = hy::control::reader::ControlPlane::from_control_plane_home(s.root);
    auto now = hy::control::text::now_utc();
    auto derived = plane.derived_runs(now);
    auto routing = plane.load_run_routing();
    auto routing_of = [&](const std::string& id) -> std::optional<state::RunRouting> {
        auto it = routing.find(id);
        if (it == routing.end()) return std::nullopt;
        return it->second;
    };
    for (auto& snap : s.runs) state::replace_run_routing(snap, routing_of(snap.run_id));

    std::unordered_map<std::string, RunSnapshot> canonical;
    std::vector<std::string> order;
    auto put = [&](RunSnapshot snap) {
        std::string id = snap.run_id;
        if (!canonical.count(id)) order.push_back(id);
        canonical[id] = std::move(snap);
    };
    for (const auto& snap : s.runs)
        if (!s.archived_run_ids.count(snap.run_id)) put(snap);
    for (auto& status : derived) {
        if (s.archived_run_ids.count(status.run_id)) continue;
        auto r = routing_of(status.run_id);
        RunSnapshot snap = state::canonical_run_snapshot(std::move(status), r);
        if (auto it = canonical.find(snap.run_id); it != canonical.end())
            state::absorb_retained_extra(snap, std::move(it->second), r);
        put(std::move(snap));
    }
    for (const auto& id : order) s.canonical_runs.push_back(std::move(canonical[id]));
    for (auto& e : plane.read_event_tail(EVENT_TAIL)) s.events.push_back(state::canonical_run_event(std::move(e)));
    return s;
}

std::size_t ControlPlaneState::canonical_active_count() const {
    std::size_t n = 0;
    for (const auto& s : canonical_runs) {
        if (!s.is_runtime_inflight()) continue;
        auto it = s.extra.find("health");
        if (it == s.extra.end() || !it->second.is_string() || it->second.get<std::string>() == "active") ++n;
    }
    return n;
}

std::size_t ControlPlaneState::canonical_stalled_count() const {
    std::size_t n = 0;
    for (const auto& s : canonical_runs) {
        const std::string* h = s.extra_text("health");
        if (s.is_runtime_inflight() && h && *h == "stalled") ++n;
    }
    return n;
}

}  // namespace hoc
