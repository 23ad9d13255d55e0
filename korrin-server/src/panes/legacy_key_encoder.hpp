// The classic terminal encoding of a key, for programs that have not asked
// for the kitty keyboard protocol. The client's encoder can be registered in
// its place so both ends speak the same bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "data/keys.hpp"

namespace korrin::panes {

using LegacyKeyEncoder = std::function<std::optional<std::string>(const KeyWithModifier&)>;

std::optional<std::string> encode_legacy_key(const KeyWithModifier& key);
void set_legacy_key_encoder(LegacyKeyEncoder encoder);

}  // namespace korrin::panes
