#pragma once
// Ties an MCP request to the caller's control-plane run: by the run-id
// header when a run folder claims that id, else by the caller's process ids
// matched against the worker each run folder names, checked against the
// process's start time. Every uncertain case gives no run.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/message.hpp"

namespace hy::web::mcp {

inline constexpr std::uintmax_t META_MAX = 1'048'576;

class ProcessStarts {
public:
    virtual ~ProcessStarts() = default;
    // Start of a live process, whole seconds since the Unix epoch.
    virtual std::optional<std::int64_t> unix_start(std::uint64_t pid) = 0;
};

// /proc based: the process's start in clock ticks after boot plus the boot time.
class SysinfoStarts : public ProcessStarts {
public:
    std::optional<std::int64_t> unix_start(std::uint64_t pid) override;
};

struct WorkerClaim {
    std::optional<std::int64_t> pid;
    std::optional<std::int64_t> started_unix;
    std::string run_id;
};

// A regular file (links refused) of at most 1 MiB holding one JSON document.
std::optional<nlohmann::json> read_meta(const std::filesystem::path& path);
std::optional<std::int64_t> parse_started_unix(std::string_view text);
// The claims of `root/runtime_runs`, in listing order.
std::vector<WorkerClaim> scan_claims(const std::filesystem::path& root);

class RunResolver {
public:
    explicit RunResolver(std::shared_ptr<ProcessStarts> starts) : starts_(std::move(starts)) {}
    std::optional<std::string> resolve(const std::filesystem::path& root, const std::vector<http::Header>& headers);

private:
    struct Snapshot {
        std::shared_ptr<const std::vector<WorkerClaim>> claims;
        std::chrono::steady_clock::time_point taken_at;
        std::map<std::uint64_t, std::optional<std::int64_t>> start_memo;
    };
    std::optional<std::int64_t> start_of(std::uint64_t pid);
    std::optional<std::string> pick_group(std::uint64_t pid, const std::vector<const WorkerClaim*>& group);

    std::shared_ptr<ProcessStarts> starts_;
    std::mutex lock_;
    std::optional<Snapshot> identity_;
};

}  // namespace hy::web::mcp
