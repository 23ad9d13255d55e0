#pragma once
// Events rather than a cursor stream: everything after an offset of the
// active file, and the most recent events across segments.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/event.hpp"
#include "stream/io_error.hpp"
#include "stream/segments.hpp"

namespace hy::control::stream {

struct SinceResult {
    std::vector<model::Event> events;
    std::uint64_t offset = 0;
    // Lines left out because they were not UTF-8 or longer than MAX_LINE.
    std::uint64_t skipped_lines = 0;
};

struct SinceScan {
    std::uint64_t offset = 0;  // just past the last whole line taken
    std::uint64_t skipped_lines = 0;
};

// As read_since, but each event goes to `on_event` as soon as it is read, so
// memory stays bounded by one line whatever the size of the log.
IoResult<SinceScan> scan_since(const EventStream& stream, std::uint64_t offset, const std::vector<std::string>& kinds,
                               const std::function<void(model::Event&&)>& on_event);

// Events of `events.jsonl` after `offset`, in file order; `kinds` empty
// means every kind.
IoResult<SinceResult> read_since(const EventStream& stream, std::uint64_t offset,
                                 const std::vector<std::string>& kinds);

// Up to `limit` events, newest first.
IoResult<std::vector<model::Event>> tail(const EventStream& stream, std::size_t limit);

}  // namespace hy::control::stream
