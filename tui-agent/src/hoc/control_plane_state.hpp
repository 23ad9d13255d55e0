#pragma once
// Mission control's picture of one control-plane state root: retained run
// snapshots, one canonical snapshot per run, the newest events, the usage
// dashboard and the archived run ids.

#include <filesystem>
#include <optional>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "hoc/run_snapshot.hpp"
#include "hoc/usage_dashboard.hpp"
#include "platform/error.hpp"

namespace hoc {

namespace fs = std::filesystem;

// How much one load reads of the retained files, whatever the folder holds.
struct LoadLimits {
    std::size_t max_entries = 50'000;                 // candidate files per folder
    std::uint64_t max_bytes = 512ULL * 1024 * 1024;   // bytes read per folder
};

// Confines the files one load reads itself to the canonical root directory.
class SafeControlPlaneRoot {
public:
    // Nothing when the path does not exist or is not a directory.
    static hy::platform::Result<std::optional<SafeControlPlaneRoot>> create(const fs::path& path,
                                                                            LoadLimits limits = {});
    static hy::platform::Result<std::optional<fs::path>> safe_file(const fs::path& root, const fs::path& path);

    const fs::path& root() const { return root_; }
    // Entries that cannot be examined are skipped and described in `skipped`.
    hy::platform::Result<std::vector<RunSnapshot>> load_runs(std::vector<std::string>& skipped) const;
    hy::platform::Result<std::set<std::string>> load_archived_run_ids(std::vector<std::string>& skipped) const;

private:
    SafeControlPlaneRoot(fs::path root, LoadLimits limits) : root_(std::move(root)), limits_(limits) {}
    hy::platform::Result<std::vector<fs::path>> list_json(const fs::path& folder, std::vector<std::string>& skipped) const;
    fs::path root_;
    LoadLimits limits_;
};

struct ControlPlaneState {
    fs::path root;
    std::vector<RunSnapshot> runs;
    std::vector<RunSnapshot> canonical_runs;
    std::vector<RunEvent> events;
    usage::UsageDashboard usage;
    std::set<std::string> archived_run_ids;
    // Entries that could not be read (and were left out), and the load error
    // when this state stands in for a root that failed to load.
    std::vector<std::string> load_errors;

    static hy::platform::Result<ControlPlaneState> load(const fs::path& root, LoadLimits limits = {});
    static ControlPlaneState empty(const fs::path& root);

    std::size_t canonical_active_count() const;
    std::size_t canonical_stalled_count() const;
};

inline constexpr std::size_t EVENT_TAIL = 16;

}  // namespace hoc
