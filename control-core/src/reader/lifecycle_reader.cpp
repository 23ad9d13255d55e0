// Lifecycle runs: reading one record, projecting it for display (axes,
// record path, abandonment), its update time and dou index, and listings.

#include <dirent.h>

#include <algorithm>

#include "model/run_state.hpp"
#include "model/trust.hpp"
#include "reader/absorb.hpp"
#include "reader/control_plane.hpp"
#include "reader/files.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

std::optional<model::LifecycleRun> read_lifecycle_file(const fs::path& root, const fs::path& path) {
    auto text = read_file_within(root, path);
    if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
    auto run = model::lifecycle_run_from_text(*text);
    if (!run) return std::nullopt;
    return std::move(*run);
}

struct Candidate {
    std::optional<text::Instant> key;
    fs::path state_file;
};

// Newest first; runs without a time last; otherwise listing order.
void sort_newest_first(std::vector<Candidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) {
        if (a.key && b.key) return *a.key > *b.key;
        return a.key.has_value() && !b.key.has_value();
    });
}

std::vector<Candidate> list_candidates(const fs::path& dir) {
    std::vector<Candidate> out;
    for (const auto& name : list_names(dir).value_or(std::vector<std::string>{})) {
        fs::path sub = dir / name;
        if (!is_folder_path(sub)) continue;
        fs::path state = sub / "state.json";
        out.push_back(Candidate{modified_time(state), state});
    }
    sort_newest_first(out);
    return out;
}

}  // namespace

std::optional<model::LifecycleRun> ControlPlane::resolve_lifecycle_run(std::string_view raw_id) const {
    std::string id(text::trim(raw_id));
    if (!is_safe_run_id(id)) return std::nullopt;
    fs::path state = lifecycle_runs_dir() / id / "state.json";
    auto run = read_lifecycle_file(control_plane_, state);
    if (!run || run->run_id != id) return std::nullopt;
    return project_lifecycle_read(std::move(*run), state, text::now_utc());
}

model::LifecycleRun ControlPlane::project_lifecycle_read(model::LifecycleRun run, const fs::path& state_file,
                                                         text::Instant now) const {
    auto axes = model::delivery_axes_for_receipt(run.status, run.execution_state, run.proof_state, run.delivery_state);
    run.execution_state = axes.execution_state;
    run.proof_state = axes.proof_state;
    run.delivery_state = axes.delivery_state;
    for (auto& stage : run.stages) {
        auto s = model::delivery_axes_for_receipt(stage.status, stage.execution_state, stage.proof_state,
                                                  stage.delivery_state);
        stage.execution_state = s.execution_state;
        stage.proof_state = s.proof_state;
        stage.delivery_state = s.delivery_state;
    }
    if (text::trim(run.state_path).empty()) run.state_path = lossy_path_text(state_file);
    if (model::is_final_state(run.status)) return run;
    for (const auto* pid : {&run.pid, &run.owner_pid, &run.launcher_pid}) {
        if (*pid && process_alive(*probe_, **pid)) return run;
    }
    std::string when = !text::trim(run.updated_at).empty() ? run.updated_at : lifecycle_run_updated_at(run);
    std::string age = "unknown age";
    if (!when.empty()) {
        if (auto t = text::parse_rfc3339(when)) {
            if (text::whole_seconds_between(*t, now) <= model::ACTIVE_WINDOW_SECONDS) return run;
            age = model::age_label(*t, now);
        }
    }
    run.status = "abandoned";
    run.human_controls.clear();
    run.error = "no live owner for " + age;
    return run;
}

std::string ControlPlane::lifecycle_run_updated_at(const model::LifecycleRun& run) const {
    fs::path canonical;
    // A record's own id names its folder only when it is one plain component.
    if (is_path_component(run.run_id)) canonical = lifecycle_runs_dir() / run.run_id / "state.json";
    fs::path file = existing_or_canonical(run.state_path, canonical);
    if (file.empty()) return {};
    auto t = modified_time(file);
    if (!t) return {};
    return text::format_rfc3339_utc(*t);
}

namespace {

// Reports can be large; the front matter sits at the top and is short.
constexpr std::size_t REPORT_FRONT_MATTER_LIMIT = 8192;

std::optional<std::int64_t> dou_index_from_front_matter(std::string_view rest) {
    if (rest.empty()) return std::nullopt;
    auto next_line = [&rest]() -> std::optional<std::string_view> {
        if (rest.empty()) return std::nullopt;
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    auto first = next_line();
    if (!first || text::trim(*first) != "---") return std::nullopt;
    while (auto line = next_line()) {
        if (text::trim(*line) == "---") return std::nullopt;
        auto colon = line->find(':');
        if (colon == std::string_view::npos) continue;
        if (text::trim(line->substr(0, colon)) != "dou_index") continue;
        return parse_nonnegative_i64(text::trim(line->substr(colon + 1)));
    }
    return std::nullopt;
}

// The front of a report with a line cut by the limit left out, so a cut
// "dou_index: 12" never reads as 1.
std::optional<std::int64_t> dou_index_from_front(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    if (text->size() >= REPORT_FRONT_MATTER_LIMIT) {
        auto nl = text->rfind('\n');
        text->resize(nl == std::string::npos ? 0 : nl + 1);
    }
    return dou_index_from_front_matter(*text);
}

}  // namespace

std::optional<std::int64_t> report_dou_index(const fs::path& path) {
    return dou_index_from_front(read_file(path, REPORT_FRONT_MATTER_LIMIT));
}

std::optional<std::int64_t> ControlPlane::lifecycle_dou_index_from_reports(const model::LifecycleRun& run) const {
    if (!run.stages.empty()) {
        const auto& launch = run.stages.back().launch;
        if (launch.is_object()) {
            auto it = launch.find("report");
            if (it != launch.end() && it->is_string()) {
                std::string_view report = text::trim(it->get_ref<const std::string&>());
                if (!report.empty() && is_regular_path(fs::path(report))) {
                    if (auto v = report_dou_index(fs::path(report))) return v;
                }
            }
        }
    }
    fs::path canonical;
    if (is_path_component(run.run_id)) canonical = lifecycle_runs_dir() / run.run_id / "report.md";
    fs::path file = existing_or_canonical(run.report_path, canonical);
    if (file.empty()) return std::nullopt;
    if (file != canonical) return report_dou_index(file);
    // The run's own report lies in the control-plane folder and is read only there.
    return dou_index_from_front(read_file_within(control_plane_, file, REPORT_FRONT_MATTER_LIMIT));
}

std::vector<model::LifecycleRun> ControlPlane::load_lifecycle_runs() const {
    std::vector<model::LifecycleRun> out;
    for (const auto& c : list_candidates(lifecycle_runs_dir())) {
        auto run = read_lifecycle_file(control_plane_, c.state_file);
        if (!run || !is_safe_run_id(run->run_id)) continue;
        out.push_back(project_lifecycle_read(std::move(*run), c.state_file, text::now_utc()));
    }
    return out;
}

std::vector<model::LifecycleRunSummary> ControlPlane::load_lifecycle_run_summaries() const {
    std::vector<model::LifecycleRunSummary> out;
    for (const auto& run : load_lifecycle_runs()) {
        out.push_back(model::lifecycle_summary(run, lifecycle_run_updated_at(run), lifecycle_dou_index_from_reports(run)));
    }
    return out;
}

std::vector<model::LifecycleRunSummary> ControlPlane::load_recent_lifecycle_run_summaries() const {
    constexpr std::size_t RECENT = 24;
    std::vector<model::LifecycleRunSummary> out;
    for (const auto& c : list_candidates(lifecycle_runs_dir())) {
        if (out.size() >= RECENT) break;
        auto run = read_lifecycle_file(control_plane_, c.state_file);
        if (!run || run->run_id.empty()) continue;
        auto projected = project_lifecycle_read(std::move(*run), c.state_file, text::now_utc());
        out.push_back(model::lifecycle_summary(projected, lifecycle_run_updated_at(projected),
                                               lifecycle_dou_index_from_reports(projected)));
    }
    return out;
}

std::vector<RunStatus> ControlPlane::iter_lifecycle_run_status() const {
    std::vector<RunStatus> out;
    for (const auto& run : load_lifecycle_runs()) {
        out.push_back(model::lifecycle_to_run_status(run, lifecycle_run_updated_at(run),
                                                     lifecycle_dou_index_from_reports(run)));
    }
    return out;
}

void ControlPlane::append_discoverable_lifecycle_runs(std::vector<RunStatus>& runs) const {
    for (auto& c : iter_lifecycle_run_status()) {
        bool known = std::any_of(runs.begin(), runs.end(), [&](const RunStatus& r) { return r.run_id == c.run_id; });
        if (known) continue;
        bool abandoned = c.state == "abandoned";
        bool terminal = c.is_terminal();
        if (!terminal && !abandoned && c.health != "active") continue;
        if (abandoned) {
            c.health = "stalled";
            c.last_error = "no live owner";
        } else if (!terminal) {
            c.health = "unknown";
        }
        runs.push_back(std::move(c));
    }
}

}  // namespace hy::control::reader
