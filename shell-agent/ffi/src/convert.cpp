#include "convert.hpp"

#include "hoc/bounded_file.hpp"
#include "hoc/config.hpp"
#include "serial.hpp"

namespace hy::bridge {

namespace {

std::optional<std::string> path_text(const std::optional<std::filesystem::path>& p) {
    if (!p) return std::nullopt;
    return hoc::lossy_utf8(p->string());
}

// Enumerations cross as their position counting from 1.
template <class E>
void variant_number(Writer& w, E e) {
    w.i32(static_cast<std::int32_t>(e) + 1);
}

}  // namespace

std::string convert_snapshot(const hoc::MissionControlState& m) {
    Writer w;
    w.text(m.generated_at);
    w.list(m.active_dispatches, [&](const hoc::ActiveDispatch& d) {
        w.text(d.run_id);
        w.text(d.agent);
        w.text(d.skill);
        w.opt_text(d.wave);
        w.opt_text(d.started_at);
        w.text(d.age_label);
        w.text(d.eta_label);
    });
    w.list(m.wave_atlas, [&](const hoc::WaveSegment& s) {
        w.text(s.wave_id);
        w.u32(saturate_u32(s.total));
        w.u32(saturate_u32(s.completed));
        w.u32(saturate_u32(s.failed));
        w.u32(saturate_u32(s.active));
        variant_number(w, s.latest_state);
    });
    w.list(m.agent_stats, [&](const hoc::AgentStatsRow& r) {
        w.text(r.agent);
        w.u32(saturate_u32(r.total_runs));
        w.u32(saturate_u32(r.completed));
        w.u32(saturate_u32(r.failed));
        w.f32(r.success_rate);
        w.optional(r.avg_duration_s, [&](double v) { w.f64(v); });
        w.f32(r.model_known_rate);
    });
    w.list(m.skill_stats, [&](const hoc::SkillStatsRow& r) {
        w.text(r.skill);
        w.u32(saturate_u32(r.invocations));
        w.u32(saturate_u32(r.completed));
        w.u32(saturate_u32(r.failed));
        w.optional(r.avg_duration_s, [&](double v) { w.f64(v); });
    });
    const auto& b = m.settlement;
    for (std::uint64_t v : {b.f, b.x, b.n, b.invalid, b.unclassified, b.active, b.stalled, b.orphans, b.total_settled}) w.u64(v);
    w.text(b.scope);
    w.list(m.fleet_health, [&](const hoc::FleetHealthSignal& s) {
        w.text(s.label);
        variant_number(w, s.status);
        w.text(s.detail);
    });
    w.list(m.failures, [&](const hoc::FailureEntry& f) {
        w.text(f.run_id);
        w.text(f.agent);
        w.text(f.skill);
        w.text(f.reason);
        w.opt_text(f.occurred_at);
        w.text(f.age_label);
        w.opt_text(path_text(f.source_path));
    });
    w.list(m.action_queue, [&](const hoc::ActionQueueItem& a) {
        variant_number(w, a.kind);
        w.text(a.summary);
        w.opt_text(path_text(a.source_path));
        variant_number(w, a.priority);
    });
    const auto& q = m.data_quality;
    w.u32(saturate_u32(q.scanned_meta_files));
    w.flag(q.capped);
    w.u32(saturate_u32(q.missing_model));
    w.u32(saturate_u32(q.missing_duration));
    w.u32(saturate_u32(q.parse_failures));
    w.opt_text(path_text(q.artifact_root));
    w.flag(q.artifact_root_present);
    return w.bytes();
}

std::string convert_run_detail(const hoc::run_detail::RunDetail& d) {
    Writer w;
    w.text(d.run_id);
    w.opt_text(d.agent);
    w.opt_text(d.skill);
    w.opt_text(d.state);
    w.opt_text(d.report_md);
    w.text(d.transcript_tail);
    w.opt_text(d.report_path);
    w.opt_text(d.transcript_path);
    return w.bytes();
}

std::string load_snapshot_at(const std::string& state_root, const std::string& artifact_root) {
    auto loaded = hoc::ControlPlaneState::load(state_root);
    hoc::ControlPlaneState state;
    if (loaded) {
        state = std::move(*loaded);
    } else {
        // The snapshot still comes back, but its control-plane row says why
        // it is empty instead of showing a healthy plane with no runs.
        state = hoc::ControlPlaneState::empty(state_root);
        state.load_errors.push_back(loaded.error().describe());
    }
    return convert_snapshot(hoc::MissionControlState::build(state, artifact_root));
}

std::string load_snapshot_default() {
    return load_snapshot_at(hoc::config::default_state_root().string(), hoc::mission_control::default_artifact_root().string());
}

}  // namespace hy::bridge
