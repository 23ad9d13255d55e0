#pragma once
// Fleet health: the rows of the panel, the time-bounded outside-program
// runner with its minute-long cache, and the probes and readers behind each
// row (disks, the file-size limit, tracked files, MCP processes, the code-map
// snapshot, the tailscale mesh, the orvane index and provider quotas).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hoc/control_plane_state.hpp"

namespace hoc {

enum class FleetHealthStatus : std::uint8_t { Ok = 0, Warn = 1, Blocked = 2, Unknown = 3 };

struct FleetHealthSignal {
    std::string label;
    FleetHealthStatus status;
    std::string detail;
    bool operator==(const FleetHealthSignal&) const = default;
};

// Ok < Unknown < Warn < Blocked.
int severity_rank(FleetHealthStatus s);
FleetHealthStatus more_severe(FleetHealthStatus a, FleetHealthStatus b);

struct DataQuality {
    std::uint64_t scanned_meta_files = 0;
    bool capped = false;
    std::uint64_t missing_model = 0;
    std::uint64_t missing_duration = 0;
    std::uint64_t parse_failures = 0;
    std::optional<fs::path> artifact_root;
    bool artifact_root_present = false;
};

struct ProbeError {
    std::string text;
    bool operator==(const ProbeError&) const = default;
};
// A text or an error text.
using ProbeResult = std::variant<std::string, ProbeError>;

struct ProbeCache {
    std::mutex lock;
    std::optional<ProbeResult> value;
    std::chrono::steady_clock::duration ttl = std::chrono::seconds(60);
    std::optional<std::chrono::steady_clock::time_point> checked_at;
};

ProbeResult cached_probe_result(ProbeCache& cache, const std::function<ProbeResult()>& probe);

// The outside programs mission control starts. Each has a path variable
// and a time-out variable (seconds).
struct ProbeProgram {
    std::string name;
    std::string path_var;
    std::string timeout_var;
    std::chrono::milliseconds default_timeout;
};
const ProbeProgram& tailscale_program();
const ProbeProgram& orvane_program();
const ProbeProgram& ps_program();

// Runs the program with the arguments; its standard output on a zero exit.
// A failing exit with nothing on standard error is described by
// `silent_failure` when given, else by the command and its exit status.
ProbeResult bounded_command_stdout(const ProbeProgram& program, const std::vector<std::string>& args,
                                   const std::optional<std::string>& silent_failure = std::nullopt);

// Disk, file-size and tracked-file probes.
struct TrackedFileFixture {
    std::string label;
    std::uint64_t size_bytes = 0;
};
struct DiskPathFixture {
    std::string label;
    std::uint64_t free_bytes = 0;
    std::uint64_t total_bytes = 0;
};
struct DiskHealthFixture {
    std::vector<DiskPathFixture> paths;
    std::optional<std::uint64_t> ulimit_fsize_bytes;
    bool ulimit_unlimited = false;
    std::optional<TrackedFileFixture> largest_tracked_file;
};
struct CartolinSnapshotFreshnessFixture {
    bool fresh = false;
    std::string head_label;
};
std::variant<DiskHealthFixture, std::string> read_disk_health_fixture(std::string_view text);
std::variant<CartolinSnapshotFreshnessFixture, std::string> read_cartolin_fixture(std::string_view text);

namespace unix_probe {
// (free bytes, total bytes) or the error text.
std::variant<std::pair<std::uint64_t, std::uint64_t>, std::string> statvfs_probe(std::string_view path);
// None for unlimited, else the soft limit in bytes; or the error text.
std::variant<std::optional<std::uint64_t>, std::string> rlimit_fsize_bytes();
}  // namespace unix_probe

std::string format_bytes(std::uint64_t n);
std::string compact_home_path(const fs::path& path);
FleetHealthSignal disk_path_signal_from_stats(std::string label, std::uint64_t free, std::uint64_t total);
inline constexpr std::uint64_t TRACKED_SCAN_LIMIT = 2048;
void scan_tracked_files(const fs::path& folder, std::uint64_t& count, std::optional<TrackedFileFixture>& largest);
// `limit` none means unlimited.
FleetHealthSignal ulimit_fsize_signal_from_inputs(std::optional<std::uint64_t> limit,
                                                  std::optional<TrackedFileFixture> largest);

struct OrvaneHealthCheck {
    std::string name, severity, detail;
};
std::vector<OrvaneHealthCheck> orvane_relevant_checks(const Json& report);
std::optional<double> first_number(std::string_view text);
FleetHealthSignal orvane_signal_from_text(std::string_view text);

// Quotas.
struct QuotaAbsent {};
struct QuotaText {
    std::string text;
};
struct QuotaError {
    std::string text;
};
using QuotaSource = std::variant<QuotaAbsent, QuotaText, QuotaError>;
QuotaSource read_quota_source(const char* variable, fs::path default_path);
QuotaSource read_quota_file(const fs::path& path);
std::vector<FleetHealthSignal> optional_quota_signal(const std::string& label, const QuotaSource& source,
                                                     FleetHealthSignal (*reader)(std::string_view));
FleetHealthSignal agy_quota_signal_from_json(std::string_view text);
FleetHealthSignal kimi_quota_signal_from_json(std::string_view text);
FleetHealthStatus apply_quota_staleness(FleetHealthStatus status, std::optional<std::uint64_t> ts, std::string& detail);

// The tailscale mesh.
struct TailscalePeer {
    std::string host_name;
    std::string dns_name;
    std::optional<bool> online;
    std::vector<std::string> tailscale_ips;
    std::string display_name(const std::string& key) const;
    std::vector<std::string> match_keys(const std::string& key) const;
};
struct TailscaleStatus {
    std::map<std::string, TailscalePeer> peers;
};
std::variant<TailscaleStatus, std::string> read_tailscale_status(std::string_view text);
std::string normalize_tailscale_name(std::string_view text);
std::vector<std::string> parse_mesh_conf_hosts(std::string_view text);
std::vector<std::string> dedupe_preserving_order(const std::vector<std::string>& texts);
std::vector<std::string> dispatch_targets();
std::vector<FleetHealthSignal> tailscale_health_signals_from_status(const TailscaleStatus& status,
                                                                   const std::vector<std::string>& targets);
std::vector<FleetHealthSignal> tailscale_signals();

// Whether the code-map manifest of the repository around `dir` is at least
// as new as its HEAD.
FleetHealthSignal cartolin_snapshot_freshness(const fs::path& dir);

// MCP processes.
bool process_line_mentions_server(std::string_view line, std::string_view server_name);
bool mcp_process_alive(std::string_view listing, std::string_view server_name);

std::vector<FleetHealthSignal> fleet_health_from_inputs(const ControlPlaneState& state, const fs::path& artifact_root,
                                                        const DataQuality& data_quality);

}  // namespace hoc
