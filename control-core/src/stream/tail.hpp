#pragma once
// Events rather than a cursor stream: everything after an offset of the
// active file, and the most recent events across segments.

#include <cstdint>
#include <string>
#include <vector>

#include "model/event.hpp"
#include "stream/io_error.hpp"
#include "stream/segments.hpp"

namespace hy::control::stream {

struct SinceResult {
    std::vector<model::Event> events;
    std::uint64_t offset = 0;
};

// Events of `events.jsonl` after `offset`, in file order; `kinds` empty
// means every kind.
IoResult<SinceResult> read_since(const EventStream& stream, std::uint64_t offset,
                                 const std::vector<std::string>& kinds);

// Up to `limit` events, newest first.
IoResult<std::vector<model::Event>> tail(const EventStream& stream, std::size_t limit);

}  // namespace hy::control::stream
