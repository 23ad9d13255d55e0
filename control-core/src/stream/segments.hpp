#pragma once
// The segments of the control-plane event log: the active `events.jsonl`
// and the retained copies in `events_archive/`, each identified by the
// header line that names its epoch and generation.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <platform/unique_fd.hpp>

#include "stream/io_error.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::stream {

namespace fs = std::filesystem;

inline constexpr std::size_t MAX_LINE = 262144;       // a line with its line feed
inline constexpr std::size_t READ_CHUNK = 8192;
inline constexpr std::string_view SEGMENT_KIND = "stream.segment";
inline constexpr std::string_view SEGMENT_SCHEMA = "halcyra.event-stream-segment.v1";

struct SegmentHeader {
    std::string epoch;
    std::uint64_t generation = 0;
    std::uint64_t header_len = 0;
};

struct Segment {
    std::string epoch;
    std::optional<std::string> archive_name;  // absent for the active segment
    text::Instant modified{};
    std::uint64_t generation = 0;
    std::uint64_t header_len = 0;
    std::uint64_t len = 0;
    dev_t dev = 0;
    std::uint64_t ino = 0;
    uid_t uid = 0;
    bool active = false;
};

// Retained first, then older, then by epoch and generation.
bool segment_before(const Segment& a, const Segment& b);

struct OpenActive {
    platform::UniqueFd file;
    std::optional<Segment> segment;  // absent when the file is headerless
};

std::optional<SegmentHeader> read_segment_header_from_file(int fd);
IoResult<std::optional<Segment>> read_v1_segment_from_file(int fd, bool active);
IoResult<platform::UniqueFd> open_archive_child_no_follow(int dir_fd, const std::string& name);
IoResult<std::monostate> validate_opened_archive_file(int fd, dev_t dev, std::uint64_t ino, uid_t uid);

class EventStream {
public:
    explicit EventStream(fs::path active_path) : path_(std::move(active_path)) {}
    const fs::path& path() const { return path_; }
    fs::path archive_dir() const;

    // Nothing when `events.jsonl` does not exist.
    IoResult<std::optional<OpenActive>> open_active() const;
    // The active file opened for reading; nothing when it does not exist. A
    // symbolic link that leads out of the log's folder is refused.
    IoResult<std::optional<platform::UniqueFd>> open_active_file() const;
    IoResult<std::vector<Segment>> v1_segments() const;
    IoResult<std::vector<Segment>> ordered_unique_segments() const;
    IoResult<platform::UniqueFd> open_owned_segment(const Segment& segment) const;

private:
    fs::path path_;
};

}  // namespace hy::control::stream
