#pragma once
// Reading the event log forward from a cursor in bounded batches, with gap
// items for positions or lines that cannot be delivered and boundary items
// between generations.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <platform/unique_fd.hpp>

#include "model/event.hpp"
#include "stream/cursor.hpp"
#include "stream/io_error.hpp"
#include "stream/segments.hpp"

namespace hy::control::stream {

inline constexpr std::uint64_t BATCH_LINES = 128;
inline constexpr std::uint64_t BATCH_BYTES = 1048576;

inline constexpr std::string_view GAP_GENERATION_UNKNOWN = "generation_expired_or_unknown";
inline constexpr std::string_view GAP_AMBIGUOUS = "ambiguous_generation";
inline constexpr std::string_view GAP_OUTSIDE = "cursor_outside_segment";
inline constexpr std::string_view GAP_TOO_LARGE = "line_too_large";
inline constexpr std::string_view GAP_MALFORMED = "malformed_event";
inline constexpr std::string_view GAP_PARTIAL = "partial_archived_line";

struct StreamRecord {
    model::Event event;
    StreamCursor cursor;
};
struct StreamBoundary {
    StreamCursor from;
    StreamCursor to;
};
struct StreamGap {
    std::string requested;
    std::string reason;
    StreamCursor resumed_at;
};
using StreamItem = std::variant<StreamRecord, StreamBoundary, StreamGap>;

struct StreamBatch {
    std::vector<StreamItem> items;
    StreamCursor next;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
};

struct DrainResult {
    std::vector<StreamItem> items;
    std::uint64_t offset = 0;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    bool exhausted = false;
};

struct ConnectionWindow {
    StreamCursor start;
    StreamCursor high_watermark;
};

// The form of the cursors a drain produces: V1, or V2 of one segment.
struct CursorPattern {
    std::optional<std::pair<std::string, std::uint64_t>> v2;  // epoch, generation
    StreamCursor at(std::uint64_t offset) const;
};

struct ExpectedHeader {
    std::string epoch;
    std::uint64_t generation = 0;
};

IoResult<DrainResult> drain_file(platform::UniqueFd file, std::uint64_t start, bool active,
                                 const CursorPattern& pattern, const std::optional<ExpectedHeader>& expected,
                                 std::uint64_t lines_before, std::uint64_t bytes_before);

IoResult<std::uint64_t> last_complete_offset_in_file(int fd, std::uint64_t floor);

IoResult<StreamBatch> read_v2_stream(const EventStream& stream, const std::string& epoch,
                                     std::uint64_t generation, std::uint64_t offset);
IoResult<StreamBatch> gap_batch(const EventStream& stream, std::string requested, std::string_view reason);
IoResult<ConnectionWindow> connection_window(const EventStream& stream, const std::optional<StreamCursor>& cursor);

}  // namespace hy::control::stream
