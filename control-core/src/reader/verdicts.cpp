#include "reader/verdicts.hpp"

#include <set>

#include "model/lenient.hpp"
#include "model/run_state.hpp"
#include "reader/control_plane.hpp"
#include "reader/files.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

using model::RunStatus;

std::optional<std::int64_t> payload_int(const nlohmann::json& p, const char* key) {
    if (!p.is_object()) return std::nullopt;
    auto it = p.find(key);
    if (it == p.end()) return std::nullopt;
    return model::coerce_int_value(*it);
}

bool any_process_alive(const RunStatus& r, const ProcessProbe& probe) {
    return (r.worker_pid && process_alive(probe, *r.worker_pid)) ||
           (r.owner_pid && process_alive(probe, *r.owner_pid)) ||
           (r.worker_pgid && group_alive(probe, *r.worker_pgid));
}

}  // namespace

void EventLiveSet::add(const model::Event& e) {
    if (auto owner = payload_int(e.payload, "owner_pid"); owner && !process_alive(probe_, *owner)) return;
    for (const char* key : {"worker_pid", "worker_pgid"}) {
        if (auto v = payload_int(e.payload, key)) pairs_.emplace(e.run_id, *v);
    }
}

std::unordered_set<std::string> EventLiveSet::live() const {
    std::unordered_set<std::string> live;
    for (const auto& [run_id, pid] : pairs_) {
        if (live.count(run_id)) continue;
        if (process_alive(probe_, pid)) live.insert(run_id);
    }
    return live;
}

void apply_liveness_pass(const ControlPlane& cp, std::vector<RunStatus>& runs,
                         const std::unordered_set<std::string>& live,
                         const std::unordered_map<std::string, text::Instant>& newest_source_at, text::Instant now) {
    const ProcessProbe& probe = cp.probe();
    for (auto& r : runs) {
        cp.overlay_runtime_meta_terminal(r);

        if (r.state == "stopped" && !text::trim(r.stop_reason).empty()) {
            r.health = "final";
            r.last_error.clear();
            r.recovery_required = false;
            r.controls = model::RunControls{false, false, false, r.native_resume_candidate()};
            continue;
        }

        bool had_controls = r.controls.has_value();
        if (r.is_terminal()) {
            r.health = "final";
        } else {
            bool alive = live.count(r.run_id) || (r.worker_pid && process_alive(probe, *r.worker_pid)) ||
                         (r.owner_pid && process_alive(probe, *r.owner_pid)) ||
                         (r.worker_pgid && group_alive(probe, *r.worker_pgid));
            if (alive) {
                r.worker_alive = true;
                r.health = "active";
            } else {
                r.worker_alive = false;
                if (r.owner_pid) {
                    r.health = "stalled";
                    r.liveness = "pid_gone";
                    r.recovery_required = true;
                }
            }
        }

        auto source_time = newest_source_at.find(r.run_id);
        bool candidate = !model::is_final_state(r.state) && r.liveness != "terminal" &&
                         (model::is_active_state(r.state) || r.state == "prepared" ||
                          source_time != newest_source_at.end()) &&
                         !r.exit_code && r.state != "paused" && r.worker_alive != true &&
                         !any_process_alive(r, probe);
        if (candidate) {
            std::optional<text::Instant> sign;
            for (const std::string* t : {&r.updated_at, &r.started_at}) {
                if (t->empty()) continue;
                if ((sign = text::parse_rfc3339(*t))) break;
            }
            if (!sign && source_time != newest_source_at.end()) sign = source_time->second;
            if (!r.latest_transcript.empty()) {
                if (auto t = modified_time(r.latest_transcript); t && (!sign || *t > *sign)) sign = t;
            }
            if (sign && text::whole_seconds_between(*sign, now) > model::ACTIVE_WINDOW_SECONDS) {
                r.state = "failed";
                r.health = "final";
                r.worker_alive = false;
                r.liveness = "pid_gone";
                r.process_truth = "orphaned";
                r.process_truth_reason = "orphaned_no_live_process";
                r.completed_at =
                    text::format_rfc3339_utc(*sign + std::chrono::seconds{model::ACTIVE_WINDOW_SECONDS});
                r.last_error = std::string(ORPHAN_ERROR);
                r.controls = model::RunControls{false, false, false, r.native_resume_candidate()};
            }
        }

        model::RunControls c;
        if (r.is_terminal()) {
            c.await = false;
            c.stop = false;
        } else if (!had_controls) {
            c.await = true;
            c.stop = r.worker_alive == true;
        } else {
            c.await = r.controls->await;
            c.stop = r.worker_alive == true ? r.controls->stop : false;
        }
        c.retry = had_controls && r.controls->retry;
        c.native_resume_candidate = r.native_resume_candidate();
        r.controls = std::move(c);
    }
}

}  // namespace hy::control::reader
