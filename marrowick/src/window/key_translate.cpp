#include "window/key_translate.hpp"

#include <GLFW/glfw3.h>

#include "vte_graphics/parser.hpp"

namespace marrowick::window {

using marrowick_config::KeyLocation;
using marrowick_config::NamedKey;
namespace mods = marrowick_config::mods;

std::optional<NamedKey> named_from_glfw(int key) {
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (key - GLFW_KEY_F1));
  }
  switch (key) {
    case GLFW_KEY_ENTER: case GLFW_KEY_KP_ENTER: return NamedKey::Enter;
    case GLFW_KEY_TAB: return NamedKey::Tab;
    case GLFW_KEY_SPACE: return NamedKey::Space;
    case GLFW_KEY_BACKSPACE: return NamedKey::Backspace;
    case GLFW_KEY_ESCAPE: return NamedKey::Escape;
    case GLFW_KEY_UP: return NamedKey::ArrowUp;
    case GLFW_KEY_DOWN: return NamedKey::ArrowDown;
    case GLFW_KEY_LEFT: return NamedKey::ArrowLeft;
    case GLFW_KEY_RIGHT: return NamedKey::ArrowRight;
    case GLFW_KEY_HOME: return NamedKey::Home;
    case GLFW_KEY_END: return NamedKey::End;
    case GLFW_KEY_PAGE_UP: return NamedKey::PageUp;
    case GLFW_KEY_PAGE_DOWN: return NamedKey::PageDown;
    case GLFW_KEY_INSERT: return NamedKey::Insert;
    case GLFW_KEY_DELETE: return NamedKey::Delete;
    case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_RIGHT_SHIFT: return NamedKey::Shift;
    case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_RIGHT_CONTROL: return NamedKey::Control;
    case GLFW_KEY_LEFT_ALT: case GLFW_KEY_RIGHT_ALT: return NamedKey::Alt;
    case GLFW_KEY_LEFT_SUPER: case GLFW_KEY_RIGHT_SUPER: return NamedKey::Super;
    case GLFW_KEY_CAPS_LOCK: return NamedKey::CapsLock;
    case GLFW_KEY_NUM_LOCK: return NamedKey::NumLock;
    case GLFW_KEY_SCROLL_LOCK: return NamedKey::ScrollLock;
    case GLFW_KEY_PRINT_SCREEN: return NamedKey::PrintScreen;
    case GLFW_KEY_PAUSE: return NamedKey::Pause;
    case GLFW_KEY_MENU: return NamedKey::ContextMenu;
    default: return std::nullopt;
  }
}

KeyLocation location_from_glfw(int key) {
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL) return KeyLocation::Numpad;
  switch (key) {
    case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_LEFT_ALT: case GLFW_KEY_LEFT_SUPER:
      return KeyLocation::Left;
    case GLFW_KEY_RIGHT_SHIFT: case GLFW_KEY_RIGHT_CONTROL: case GLFW_KEY_RIGHT_ALT: case GLFW_KEY_RIGHT_SUPER:
      return KeyLocation::Right;
    default: return KeyLocation::Standard;
  }
}

marrowick_config::Mods mods_from_glfw(int m) {
  marrowick_config::Mods out = 0;
  if (m & GLFW_MOD_SHIFT) out |= mods::SHIFT;
  if (m & GLFW_MOD_CONTROL) out |= mods::CONTROL;
  if (m & GLFW_MOD_ALT) out |= mods::ALT;
  if (m & GLFW_MOD_SUPER) out |= mods::SUPER;
  return out;
}

std::string shifted_ascii(const std::string& text) {
  if (text.size() != 1) return text;
  char c = text[0];
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 32));
  static const char* plain = "`1234567890-=[]\\;',./";
  static const char* shifted = "~!@#$%^&*()_+{}|:\"<>?";
  for (int i = 0; plain[i]; ++i) {
    if (plain[i] == c) return std::string(1, shifted[i]);
  }
  return text;
}

std::string control_text(const std::string& text) {
  if (text.size() != 1) return text;
  char c = text[0];
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 1));
  if (c >= '@' && c <= '_') return std::string(1, static_cast<char>(c - '@'));
  switch (c) {
    case ' ': case '2': return std::string(1, '\0');
    case '3': return "\x1b";
    case '4': return "\x1c";
    case '5': return "\x1d";
    case '6': return "\x1e";
    case '7': case '/': return "\x1f";
    case '8': case '?': return "\x7f";
    default: return text;
  }
}

std::string named_key_text(NamedKey key) {
  switch (key) {
    case NamedKey::Enter: return "\r";
    case NamedKey::Tab: return "\t";
    case NamedKey::Space: return " ";
    case NamedKey::Backspace: return "\x7f";
    case NamedKey::Escape: return "\x1b";
    default: return {};
  }
}

std::string utf8(char32_t cp) {
  std::string out;
  vte_graphics::append_utf8(out, cp);
  return out;
}

}  // namespace marrowick::window
