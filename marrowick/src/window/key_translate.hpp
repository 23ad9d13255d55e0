#pragma once

#include <optional>
#include <string>

#include "marrowick_config/key.hpp"

namespace marrowick::window {

// GLFW key codes and modifier bits into the terminal's key model.
std::optional<marrowick_config::NamedKey> named_from_glfw(int key);
marrowick_config::KeyLocation location_from_glfw(int key);
marrowick_config::Mods mods_from_glfw(int glfw_mods);
// The character a US layout gives for an ASCII key with Shift held.
std::string shifted_ascii(const std::string& text);
// The text Control turns a character key into (Control+a is 0x01).
std::string control_text(const std::string& text);
// The text a named key types, if it has one.
std::string named_key_text(marrowick_config::NamedKey key);
std::string utf8(char32_t cp);

}  // namespace marrowick::window
