// Keys, modifiers, byte lists and the small enumerations between their wire
// numbers and the domain values. Readers refuse every number they do not
// know, with the text peers and users see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract.pb.h"
#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/permissions.hpp"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<InputMode> proto_i32_to_input_mode(std::int32_t n);
Result<Direction> proto_i32_to_direction(std::int32_t n);
Result<HostTerminalThemeMode> proto_i32_to_host_theme(std::int32_t n);

// Domain enumerations travel as their position plus one.
template <class E>
std::int32_t enum_to_proto_i32(E value) {
    return static_cast<std::int32_t>(value) + 1;
}
std::int32_t host_theme_to_proto_i32(HostTerminalThemeMode mode);

Result<BareKey> bare_key_from_proto_i32(std::int32_t n);
Result<KeyModifier> key_modifier_from_proto_i32(std::int32_t n);

Result<KeyWithModifier> key_from_proto(const wire::KeyWithModifier& msg);
// Nothing when the key cannot travel (a function key beyond F12): the sender
// drops it rather than send a key the receiver refuses.
std::optional<wire::KeyWithModifier> key_to_proto(const KeyWithModifier& key);

// A byte list travels one number per byte; a number above 255 is refused
// rather than cut down to its low bits.
Result<std::string> bytes_from_proto_u32(const google::protobuf::RepeatedField<std::uint32_t>& list);
void bytes_to_proto_u32(std::string_view bytes, google::protobuf::RepeatedField<std::uint32_t>& out);

}  // namespace korrin::contract
