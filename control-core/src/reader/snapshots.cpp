// Retained run snapshots, the single-run lookup, and the routing of runtime runs.

#include <dirent.h>
#include <sys/stat.h>

#include "reader/absorb.hpp"
#include "reader/control_plane.hpp"
#include "reader/files.hpp"
#include "reader/quarantine.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {

std::optional<RunStatus> read_run_status(const fs::path& root, const fs::path& path, const ProcessProbe* probe) {
    auto value = read_json_within(root, path);
    if (!value) return std::nullopt;
    auto status = model::run_status_from_node(*value);
    if (!status) return std::nullopt;
    enrich_run_status(*status, *value, probe);
    return std::move(*status);
}

std::vector<RunStatus> ControlPlane::load_snapshots() const {
    std::vector<RunStatus> out;
    fs::path dir = run_snapshot_dir();
    for (const auto& name : list_names(dir).value_or(std::vector<std::string>{})) {
        auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "json") != 0) continue;
        if (!text::is_valid_utf8(name)) continue;
        auto status = read_run_status(control_plane_, dir / name, nullptr);
        if (!status || !is_safe_run_id(status->run_id)) continue;
        RunStatus r = attach_runtime_recovery_if_present(std::move(*status), false);
        if (!r.seal) r.seal = read_seal_ref(r.run_id);
        out.push_back(std::move(r));
    }
    sort_recent_first(out);
    return out;
}

std::optional<RunStatus> ControlPlane::lookup_run(std::string_view raw_id) const {
    std::string id(text::trim(raw_id));
    if (!is_safe_run_id(id)) return std::nullopt;
    if (auto named = read_run_status(control_plane_, run_snapshot_dir() / (id + ".json"), probe_.get());
        named && named->run_id == id) {
        RunStatus r = attach_runtime_recovery_if_present(std::move(*named), true);
        if (!r.seal) r.seal = read_seal_ref(id);
        return r;
    }
    for (auto& r : load_snapshots()) {
        if (r.run_id == id) {
            refresh_worker_liveness(r, *probe_);
            return std::move(r);
        }
    }
    if (auto runtime = resolve_runtime_run(id)) {
        if (!runtime->seal) runtime->seal = read_seal_ref(runtime->run_id);
        return runtime;
    }
    if (auto lifecycle = resolve_lifecycle_run(id)) {
        return model::lifecycle_to_run_status(*lifecycle, lifecycle_run_updated_at(*lifecycle),
                                              lifecycle_dou_index_from_reports(*lifecycle));
    }
    return std::nullopt;
}

RoutingMap ControlPlane::load_run_routing() const {
    RoutingMap map;
    fs::path dir = control_plane_ / "runtime_runs";
    for (const auto& name : list_names(dir).value_or(std::vector<std::string>{})) {
        fs::path entry = dir / name;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (!text::is_valid_utf8(name) || !is_safe_run_id(name)) continue;
        fs::path meta = entry / "meta.json";
        if (::lstat(meta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto text = read_file(meta);
        if (!text || !text::is_valid_utf8(*text)) continue;
        auto wire = run_routing_wire_from_text(*text);
        if (!wire || text::trim(wire->run_id) != name) continue;
        map.insert_or_assign(name, routing_from_wire(*wire));
    }
    return map;
}

}  // namespace hy::control::reader
