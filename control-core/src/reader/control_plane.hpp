#pragma once
// The reader of the control-plane home: every run source below the product
// home and its control-plane folder, merged into derived runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <platform/unique_fd.hpp>

#include "model/event.hpp"
#include "model/lifecycle.hpp"
#include "model/lifecycle_summary.hpp"
#include "model/run_status.hpp"
#include "model/trust.hpp"
#include "reader/process_probe.hpp"
#include "reader/routing.hpp"
#include "reader/workspaces.hpp"
#include "stream/io_error.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::reader {

namespace fs = std::filesystem;
using model::RunStatus;

// The product home: `HALCYRA_HOME` ("~" and "~/..." expanded), else
// `$HOME/.halcyra`.
fs::path halcyra_home();

// "~" and "~/..." at the start of a configured folder, against `home` when
// there is one; any other value as written. The one rule every reader of
// HALCYRA_HOME uses.
fs::path expand_home_prefix(const std::string& value, const char* home);

// 1 to 255 bytes of ASCII letters, digits, "-", "." and "_", starting with a
// letter or digit.
bool is_safe_run_id(std::string_view id);

// The candidate when it names an existing regular file, else the canonical path.
fs::path existing_or_canonical(std::string_view candidate, fs::path canonical);

// Opens a transcript for reading, refusing a symbolic link and anything but
// a regular file.
stream::IoResult<platform::UniqueFd> open_provider_transcript(const fs::path& path);

struct RawRunSources {
    std::vector<fs::path> meta_files;
    std::vector<fs::path> lock_files;
    std::vector<fs::path> marbles_state_files;
};

struct StateView {
    std::vector<RunStatus> active_runs;
    std::vector<RunStatus> stalled_runs;
    std::vector<RunStatus> recent_runs;
    std::vector<std::string> warnings;
    std::vector<model::Event> events;
    RoutingMap run_routing;
    model::SettlementBoard settlement;
};

class ControlPlane {
public:
    ControlPlane(fs::path home, fs::path control_plane,
                 std::shared_ptr<const ProcessProbe> probe = system_process_probe());

    static ControlPlane from_home(fs::path home);
    static ControlPlane from_env();
    static ControlPlane from_control_plane_home(fs::path folder);
    // The same folders answered by another process probe.
    ControlPlane with_probe(std::shared_ptr<const ProcessProbe> probe) const;

    const fs::path& home() const { return home_; }
    const fs::path& control_plane() const { return control_plane_; }
    const ProcessProbe& probe() const { return *probe_; }

    fs::path run_snapshot_dir() const { return control_plane_ / "runs"; }
    fs::path lifecycle_runs_dir() const { return control_plane_ / "lifecycle_runs"; }
    fs::path runtime_run_dir(std::string_view run_id) const { return control_plane_ / "runtime_runs" / run_id; }
    fs::path event_stream_path() const { return control_plane_ / "events.jsonl"; }

    // Discovery of the loose run sources below the home.
    RawRunSources discover_raw_sources() const;
    std::unordered_set<std::string> archived_run_ids() const;

    // Runtime run folders.
    std::optional<RunStatus> resolve_runtime_run(std::string_view run_id) const;
    std::vector<RunStatus> iter_runtime_run_status() const;
    bool runtime_run_is_fresh(std::string_view run_id, text::Instant now) const;
    void overlay_runtime_meta_terminal(RunStatus& status) const;
    RunStatus attach_runtime_recovery_if_present(RunStatus status, bool probe) const;

    // Lifecycle runs.
    std::optional<model::LifecycleRun> resolve_lifecycle_run(std::string_view id) const;
    model::LifecycleRun project_lifecycle_read(model::LifecycleRun run, const fs::path& state_file,
                                               text::Instant now) const;
    std::string lifecycle_run_updated_at(const model::LifecycleRun& run) const;
    std::optional<std::int64_t> lifecycle_dou_index_from_reports(const model::LifecycleRun& run) const;
    std::vector<model::LifecycleRun> load_lifecycle_runs() const;
    std::vector<model::LifecycleRunSummary> load_lifecycle_run_summaries() const;
    std::vector<model::LifecycleRunSummary> load_recent_lifecycle_run_summaries() const;
    std::vector<RunStatus> iter_lifecycle_run_status() const;
    void append_discoverable_lifecycle_runs(std::vector<RunStatus>& runs) const;

    std::optional<model::DeliverySealRef> read_seal_ref(std::string_view run_id) const;

    // Retained snapshots.
    std::vector<RunStatus> load_snapshots() const;
    std::optional<RunStatus> lookup_run(std::string_view run_id) const;

    RoutingMap load_run_routing() const;

    // Derived runs.
    std::vector<RunStatus> merge_derived_runs_with_sources(const RawRunSources& sources, text::Instant now) const;
    std::vector<RunStatus> derived_runs(text::Instant now) const;
    std::optional<RunStatus> derived_run(std::string_view run_id, text::Instant now) const;

    StateView read_state_view() const;
    // The workspace registry, read strictly: the first problem fails the call.
    Result<WorkspaceProjection, WorkspaceProjectionError> load_workspace_projection() const;
    std::vector<model::Event> read_event_tail(std::size_t limit) const;

private:
    fs::path home_;
    fs::path control_plane_;
    std::shared_ptr<const ProcessProbe> probe_;
};

// Probes the worker and owner of a run and brings its controls in line.
void refresh_worker_liveness(RunStatus& status, const ProcessProbe& probe);

// Reads one snapshot file leniently.
std::optional<RunStatus> read_run_status(const fs::path& root, const fs::path& path, const ProcessProbe* probe);

// The `dou_index` of a Markdown file's front matter.
std::optional<std::int64_t> report_dou_index(const fs::path& path);

}  // namespace hy::control::reader
