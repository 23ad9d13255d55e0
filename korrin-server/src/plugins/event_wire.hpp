// Plugin events in their wire form (message `Event` of the plugin API).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/event.hpp"

namespace korrin::plugins {

// The wire number of an event kind; none for a kind the wire lacks.
std::optional<std::int32_t> event_type_to_wire(EventType type);
// The event kind of a wire number; none for 33, negatives and numbers past 46.
std::optional<EventType> event_type_from_wire(std::int64_t value);

// The encoded event; none when the event has no wire form here (it is then
// not delivered).
std::optional<std::vector<std::uint8_t>> encode_event(const Event& event);

}  // namespace korrin::plugins
