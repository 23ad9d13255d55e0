#include "marrowick_config/key.hpp"

#include <array>

namespace marrowick_config {

namespace {
constexpr std::array<std::string_view, 76> NAMES = {
    "Enter", "Tab", "Space", "Backspace", "Escape",
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "Home", "End", "PageUp", "PageDown", "Insert", "Delete",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
    "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33",
    "F34", "F35",
    "Shift", "Control", "Alt", "Super", "Hyper", "Meta", "CapsLock", "NumLock",
    "ScrollLock", "PrintScreen", "Pause", "ContextMenu",
    "MediaPlay", "MediaPause", "MediaPlayPause", "MediaStop", "MediaFastForward", "MediaRewind",
    "MediaTrackNext", "MediaTrackPrevious", "MediaRecord",
    "AudioVolumeDown", "AudioVolumeUp", "AudioVolumeMute",
    "Copy", "Paste",
};
static_assert(NAMES.size() == static_cast<std::size_t>(NamedKey::Paste) + 1);
}  // namespace

std::string_view named_key_name(NamedKey k) { return NAMES[static_cast<std::size_t>(k)]; }

std::optional<NamedKey> named_key_from_name(std::string_view name) {
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    if (NAMES[i] == name) return static_cast<NamedKey>(i);
  }
  return std::nullopt;
}

}  // namespace marrowick_config
