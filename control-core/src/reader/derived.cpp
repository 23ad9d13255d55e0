// The derived-run merge: every run source combined into one list of runs,
// and the entry operations built on it.

#include <algorithm>

#include "model/run_state.hpp"
#include "reader/absorb.hpp"
#include "reader/control_plane.hpp"
#include "reader/discovery.hpp"
#include "reader/normalize_event.hpp"
#include "reader/quarantine.hpp"
#include "reader/raw_records.hpp"
#include "reader/verdicts.hpp"
#include "stream/tail.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

bool skipped_event(const model::Event& e) {
    if (text::trim(e.run_id).empty()) return true;
    if (e.kind == "settlement.changed") return true;
    // Plan-store events carry a run id for context; they describe no run.
    if (e.kind.rfind("scaffold.", 0) == 0) return true;
    if (e.kind == "state" && e.payload.is_object()) {
        auto it = e.payload.find("projection_event");
        if (it != e.payload.end() && it->is_boolean() && it->get<bool>()) return true;
    }
    return false;
}

RunStatus* find_run(std::vector<RunStatus>& runs, const std::string& id) {
    for (auto& r : runs) {
        if (r.run_id == id) return &r;
    }
    return nullptr;
}

}  // namespace

std::vector<RunStatus> ControlPlane::merge_derived_runs_with_sources(const RawRunSources& sources,
                                                                     text::Instant now) const {
    std::vector<RunStatus> snapshots = load_snapshots();
    quarantine_test_runs(snapshots);
    for (auto& r : snapshots) {
        r.health = r.is_terminal() ? "final"
                                   : std::string(model::health_text(model::recency_health(r.updated_at, now)));
    }

    RawSources raw;
    raw.archived_run_ids = archived_run_ids();
    for (const auto& r : snapshots) raw.archived_run_ids.erase(r.run_id);
    RunList list(std::move(snapshots));

    std::unordered_map<std::string, bool> dir_memo;
    auto absorb_all = [&](const std::vector<fs::path>& files, auto build) {
        for (const auto& path : files) {
            if (!regular_raw_path(home_, path, dir_memo)) continue;
            if (auto r = build(path, now)) raw.absorb(list, std::move(*r), path);
        }
    };
    absorb_all(sources.meta_files, record_from_meta_file);
    absorb_all(sources.lock_files, record_from_lock_file);
    absorb_all(sources.marbles_state_files, record_from_marbles_file);

    // Events are merged as they are read: the log may be far larger than
    // what the reader should hold at once.
    EventLiveSet live_set(*probe_);
    (void)stream::scan_since(stream::EventStream(event_stream_path()), 0, {}, [&](model::Event&& e) {
        if (event_has_test_provenance(e, home_)) return;
        live_set.add(e);
        if (skipped_event(e)) return;
        const RunStatus* previous = list.find(e.run_id);
        list.absorb(normalize_event(e, previous, now));
    });
    auto live = live_set.live();

    std::vector<RunStatus> runs = list.take();
    apply_liveness_pass(*this, runs, live, raw.newest_source_at, now);

    std::unordered_set<std::string> known;
    for (const auto& r : runs) known.insert(r.run_id);
    for (auto& r : iter_runtime_run_status()) {
        if (known.count(r.run_id)) continue;
        if (runtime_run_is_fresh(r.run_id, now)) {
            known.insert(r.run_id);
            runs.push_back(std::move(r));
        }
    }
    append_discoverable_lifecycle_runs(runs);
    quarantine_test_runs(runs);
    sort_recent_first(runs);
    return runs;
}

std::vector<RunStatus> ControlPlane::derived_runs(text::Instant now) const {
    return merge_derived_runs_with_sources(discover_raw_sources(), now);
}

std::optional<RunStatus> ControlPlane::derived_run(std::string_view raw_id, text::Instant now) const {
    std::string id(text::trim(raw_id));
    if (!is_safe_run_id(id)) return std::nullopt;
    for (auto& r : derived_runs(now)) {
        if (r.run_id == id) return std::move(r);
    }
    return lookup_run(id);
}

StateView ControlPlane::read_state_view() const {
    constexpr std::size_t RECENT = 12;
    constexpr std::size_t WARNINGS = 6;
    constexpr std::size_t EVENTS = 16;

    StateView view;
    std::vector<RunStatus> runs = load_snapshots();
    quarantine_test_runs(runs);
    view.settlement = model::SettlementBoard::from_snapshots(runs);
    append_discoverable_lifecycle_runs(runs);
    text::Instant now = text::now_utc();
    for (auto& r : iter_runtime_run_status()) {
        if (find_run(runs, r.run_id)) continue;
        if (runtime_run_is_fresh(r.run_id, now)) runs.push_back(std::move(r));
    }
    sort_recent_first(runs);
    view.events = read_event_tail(EVENTS);
    view.run_routing = load_run_routing();

    for (const auto& r : runs) {
        bool final = model::is_final_state(r.state);
        if (r.health == "stalled") view.warnings.push_back(r.run_id + " looks stalled (" + r.state + ").");
        if (r.lock_present && r.latest_report.empty() && !final) {
            view.warnings.push_back(r.run_id + " still has a live lock but no report artifact yet.");
        }
        if (!final && r.health == "active") view.active_runs.push_back(r);
        if (!final && r.health == "stalled") view.stalled_runs.push_back(r);
    }
    if (view.warnings.size() > WARNINGS) view.warnings.resize(WARNINGS);
    view.settlement.active = view.active_runs.size();
    if (runs.size() > RECENT) runs.resize(RECENT);
    view.recent_runs = std::move(runs);
    return view;
}

}  // namespace hy::control::reader
