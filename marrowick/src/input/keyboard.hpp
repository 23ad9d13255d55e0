#pragma once

#include <string>

#include "marrowick_config/key.hpp"
#include "marrowick_config/ui_config.hpp"
#include "marrowick_terminal/term.hpp"

namespace marrowick::input {

using marrowick_config::KeyEvent;
using marrowick_config::Mods;

// Which Alt keys are down, for deciding whether Alt sends an escape prefix.
struct AltKeys {
  bool left = false;
  bool right = false;
};

// The modifiers used to encode a key: Alt kept or dropped.
Mods alt_send_esc(const KeyEvent& key, Mods mods, marrowick_config::OptionAsAlt option_as_alt, AltKeys alt_keys);
bool is_modifier_key(const KeyEvent& key);
bool should_build_sequence(const KeyEvent& key, marrowick_terminal::TermMode mode, Mods mods);
// The key as an escape sequence, legacy or kitty form; empty when none.
std::string build_sequence(const KeyEvent& key, Mods mods, marrowick_terminal::TermMode mode);
// The bytes a key press sends when no binding took it.
std::string key_bytes(const KeyEvent& key, Mods mods, marrowick_terminal::TermMode mode,
                      marrowick_config::OptionAsAlt option_as_alt, AltKeys alt_keys);

}  // namespace marrowick::input
