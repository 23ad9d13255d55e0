#pragma once
// Transcript recovery: rows whose tokens or cost are unknown are completed,
// in place, from results the runtime's parser recovered earlier from the
// runs' transcripts; missing or outdated results are recovered on a thread
// of their own, never while the report waits.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "meterra/report/report.hpp"

namespace usage::recovery {

struct FileStamp {
    std::uint64_t len = 0;
    std::optional<std::pair<std::int64_t, long>> modified;
    bool operator==(const FileStamp&) const = default;
};

struct Generation {
    std::vector<std::optional<FileStamp>> stamps;  // the parser's four sources
    std::optional<std::filesystem::path> source_dir;
    std::filesystem::path python;
    bool operator==(const Generation&) const = default;
    static Generation read();
};

struct Version {
    Generation generation;
    FileStamp meta;
    FileStamp transcript;
    bool operator==(const Version&) const = default;
};

struct Job {
    std::string run_id;
    std::filesystem::path meta;
    std::filesystem::path transcript;
    Version version;
    std::size_t index = 0;
};

struct Batch {
    std::optional<std::string> error;
    std::map<std::string, Json> telemetry;
    std::map<std::string, std::string> errors;
    std::set<std::string> started;
    bool timed_out = false;
};

inline constexpr std::size_t MAX_BATCH = 128;
inline constexpr std::size_t MAX_ENTRIES = 4096;
inline constexpr std::size_t MAX_SCOPES = 32;
inline constexpr std::size_t OUTPUT_LIMIT = 4194304;

bool known(const Json& telemetry, std::string_view field);
std::optional<FileStamp> stamp(const std::filesystem::path& path);

// Completes rows in place from cached results and starts a refresh when
// results are due; never waits for one.
UsageRecovery project(const std::filesystem::path& runtime_runs, std::vector<UsageRun>& rows);

// The recovery child for a queue of runs, bounded in time and output.
Batch recover(const std::vector<Job>& jobs, std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Parses the child's output lines into the batch (runs not asked for are ignored).
void read_batch_output(std::string_view output, const std::vector<Job>& jobs, Batch& batch);

}  // namespace usage::recovery
