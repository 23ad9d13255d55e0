#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowick_config {

// Keys by their role, independent of the windowing layer that reports them.
enum class NamedKey : std::uint16_t {
  Enter, Tab, Space, Backspace, Escape,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  Shift, Control, Alt, Super, Hyper, Meta, CapsLock, NumLock,
  ScrollLock, PrintScreen, Pause, ContextMenu,
  MediaPlay, MediaPause, MediaPlayPause, MediaStop, MediaFastForward, MediaRewind,
  MediaTrackNext, MediaTrackPrevious, MediaRecord,
  AudioVolumeDown, AudioVolumeUp, AudioVolumeMute,
  Copy, Paste,
};

std::string_view named_key_name(NamedKey k);
// Case-sensitive lookup of a configuration name ("ArrowUp", "F13", "Copy").
std::optional<NamedKey> named_key_from_name(std::string_view name);

struct Key {
  enum class Kind : std::uint8_t { Named, Character, Unidentified, Dead };
  Kind kind = Kind::Unidentified;
  NamedKey named = NamedKey::Enter;
  std::string text;  // for Character keys

  static Key of(NamedKey k) { return {Kind::Named, k, {}}; }
  static Key character(std::string t) { return {Kind::Character, NamedKey::Enter, std::move(t)}; }
  bool is_named(NamedKey k) const { return kind == Kind::Named && named == k; }
  bool operator==(const Key&) const = default;
};

enum class KeyLocation : std::uint8_t { Standard, Left, Right, Numpad };

// Held modifiers; the bits are those of key sequences (Shift 1, Alt 2, Control 4, Super 8).
using Mods = std::uint8_t;
namespace mods {
constexpr Mods NONE = 0;
constexpr Mods SHIFT = 1;
constexpr Mods ALT = 2;
constexpr Mods CONTROL = 4;
constexpr Mods SUPER = 8;
}  // namespace mods

struct KeyEvent {
  Key logical;
  Key without_modifiers;
  std::string text;  // text with every held modifier applied; may be empty
  KeyLocation location = KeyLocation::Standard;
  bool pressed = true;
  bool repeat = false;
};

}  // namespace marrowick_config
