// One run (or lifecycle baton) on its own page.
#include <model/values.hpp>
#include <reader/control_plane.hpp>

#include "app/dashboard.hpp"
#include "app/pages.hpp"
#include "chrome/chrome.hpp"
#include "control/state.hpp"
#include "html/writer.hpp"
#include "run_detail/transcript.hpp"

namespace hy::web::app {

namespace reader = hy::control::reader;

namespace {

void field(html::Writer& w, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    w.leaf("dt", {}, name).leaf("dd", {}, value);
}

}  // namespace

std::string RunDetailPage(RenderContext& ctx) {
    std::string run_id(ctx.param("run_id"));
    auto plane = reader::ControlPlane::from_home(reader::halcyra_home());
    auto now = hy::control::text::now_utc();
    std::optional<hy::control::model::RunStatus> run;
    std::optional<hy::control::model::LifecycleRun> lifecycle;
    if (reader::is_safe_run_id(run_id)) {
        run = plane.derived_run(run_id, now);
        if (!run) lifecycle = plane.resolve_lifecycle_run(run_id);
    }
    ctx.title("run " + run_id + " - hy-server");
    ctx.meta("description", "Halcyra single-run observability.");
    std::string status = run ? (run->state.empty() ? "run detail" : run->state)
                             : lifecycle ? lifecycle->status : "not found";
    html::Writer w;
    w.open("div", {{"class", "server-console-shell route-page-shell"}});
    w.open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, run ? "Run" : lifecycle ? "Lifecycle baton" : "Run")
        .leaf("h1", {{"class", "run-detail-title"}}, run_id)
        .leaf("p", {{"class", "route-page-description"}},
              run || lifecycle ? "One run of the control plane." : "No run or lifecycle baton has this id.")
        .close("div")
        .close("section");
    if (run) {
        const auto& r = *run;
        w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Run"}})
            .open("div", {{"class", "control-panel-head"}})
            .leaf("h2", {}, "Run")
            .leaf("span", {}, r.health)
            .close("div");
        w.open("dl", {{"class", "run-detail-grid"}});
        field(w, "State", r.state);
        field(w, "Health", r.health);
        field(w, "Agent", r.agent);
        field(w, "Skill", r.skill);
        field(w, "Mode", r.mode);
        field(w, "Root", r.root);
        field(w, "Started", r.started_at);
        field(w, "Updated", r.updated_at);
        field(w, "Completed", r.completed_at);
        field(w, "Liveness", r.liveness);
        field(w, "Process truth", r.process_truth);
        field(w, "Stop reason", r.stop_reason);
        field(w, "Latest report", r.latest_report);
        field(w, "Latest transcript", r.latest_transcript);
        field(w, "Last error", r.last_error);
        if (r.exit_code) field(w, "Exit code", std::to_string(*r.exit_code));
        if (r.settlement_verdict) field(w, "Settlement", hy::control::model::to_text(*r.settlement_verdict));
        if (r.proof_state) field(w, "Proof", hy::control::model::to_text(*r.proof_state));
        if (r.delivery_state) field(w, "Delivery", hy::control::model::to_text(*r.delivery_state));
        w.close("dl");
        w.open("p", {{"class", "server-console-links"}})
            .open("a", {{"class", "server-console-link"}, {"href", "/api/control/runs/" + url_component(r.run_id)}})
            .text("Raw JSON")
            .close("a")
            .close("p");
        w.close("section");
    } else if (lifecycle) {
        const auto& l = *lifecycle;
        w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Lifecycle"}})
            .open("div", {{"class", "control-panel-head"}})
            .leaf("h2", {}, "Lifecycle")
            .leaf("span", {}, l.status)
            .close("div")
            .open("dl", {{"class", "run-detail-grid"}});
        field(w, "Workflow", l.workflow);
        field(w, "Agent", l.agent);
        field(w, "Root", l.root);
        field(w, "Next stage", l.next_stage);
        field(w, "Updated", l.updated_at);
        field(w, "Report", l.report_path);
        field(w, "Error", l.error);
        w.close("dl").close("section");
    }
    if (run || lifecycle) {
        // The run's own events among the recent ones of the control plane.
        auto envelope = control::state_payload(plane.control_plane(), now);
        w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Events"}})
            .open("div", {{"class", "control-panel-head"}})
            .leaf("h2", {}, "Events")
            .close("div")
            .open("ul", {{"class", "control-event-list"}});
        std::size_t shown = 0;
        for (const auto& e : envelope.events) {
            if (e.run_id != run_id) continue;
            ++shown;
            w.open("li").leaf("code", {}, e.kind).text(" " + e.message + " ");
            w.open("time", {{"datetime", e.ts}, {"data-age", ""}}).text(e.ts).close("time");
            w.close("li");
        }
        w.close("ul");
        if (shown == 0) w.leaf("p", {{"class", "control-empty"}}, "No recent events for this run.");
        w.close("section");
        auto t = run_detail::load_human_transcript(plane.control_plane(), run_id);
        w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Transcript"}})
            .open("div", {{"class", "control-panel-head"}})
            .leaf("h2", {}, "Transcript")
            .leaf("span", {}, t.available ? (t.truncated ? "tail" : "whole") : "none")
            .close("div");
        if (t.available) w.leaf("pre", {{"class", "transcript-preview"}}, t.body);
        else w.leaf("p", {{"class", "control-empty"}}, "No transcript lines yet.");
        w.close("section");
    }
    w.close("div");
    return chrome::ServerFrame(status, [&] { return w.str(); }, chrome::ConsoleSection::Runs);
}

}  // namespace hy::web::app
