#include "panes/legacy_key_encoder.hpp"

#include "text_util.hpp"

namespace korrin::panes {

namespace {

LegacyKeyEncoder& registered() {
  static LegacyKeyEncoder encoder;
  return encoder;
}

// xterm's modifier parameter: 1 + shift + 2 alt + 4 ctrl + 8 super.
unsigned modifier_parameter(const KeyModifiers& m) {
  return 1 + (m.contains(KeyModifier::Shift) ? 1 : 0) + (m.contains(KeyModifier::Alt) ? 2 : 0) +
         (m.contains(KeyModifier::Ctrl) ? 4 : 0) + (m.contains(KeyModifier::Super) ? 8 : 0);
}

// ESC [ final, or ESC [ 1 ; m final with modifiers.
std::string cursor_key(char final_char, const KeyModifiers& m) {
  unsigned p = modifier_parameter(m);
  if (p == 1) return std::string("\x1b[") + final_char;
  return "\x1b[1;" + std::to_string(p) + final_char;
}

// ESC [ n ~, or ESC [ n ; m ~ with modifiers.
std::string tilde_key(unsigned n, const KeyModifiers& m) {
  unsigned p = modifier_parameter(m);
  if (p == 1) return "\x1b[" + std::to_string(n) + "~";
  return "\x1b[" + std::to_string(n) + ";" + std::to_string(p) + "~";
}

std::optional<std::string> function_key(unsigned n, const KeyModifiers& m) {
  static constexpr char SS3[] = {'P', 'Q', 'R', 'S'};
  static constexpr unsigned TILDE[] = {15, 17, 18, 19, 20, 21, 23, 24};
  if (n >= 1 && n <= 4) {
    unsigned p = modifier_parameter(m);
    if (p == 1) return std::string("\x1bO") + SS3[n - 1];
    return "\x1b[1;" + std::to_string(p) + SS3[n - 1];
  }
  if (n >= 5 && n <= 12) return tilde_key(TILDE[n - 5], m);
  return std::nullopt;
}

std::optional<std::string> character_key(char32_t c, const KeyModifiers& m) {
  std::string out;
  if (m.contains(KeyModifier::Ctrl)) {
    char32_t lower = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    if (lower >= U'a' && lower <= U'z') {
      out.push_back(static_cast<char>(lower - U'a' + 1));
    } else if (c == U' ' || c == U'@' || c == U'2') {
      out.push_back('\0');
    } else if (c >= U'[' && c <= U'_') {
      out.push_back(static_cast<char>(c - U'@'));
    } else {
      out = utf8_encode(c);
    }
  } else if (m.contains(KeyModifier::Shift) && c >= U'a' && c <= U'z') {
    out.push_back(static_cast<char>(c - U'a' + U'A'));
  } else {
    out = utf8_encode(c);
  }
  if (m.contains(KeyModifier::Alt)) out.insert(out.begin(), '\x1b');
  return out;
}

std::optional<std::string> builtin(const KeyWithModifier& key) {
  const auto& m = key.key_modifiers;
  using K = BareKey::Kind;
  std::string alt = m.contains(KeyModifier::Alt) ? "\x1b" : "";
  switch (key.bare_key.kind) {
    case K::Left: return cursor_key('D', m);
    case K::Right: return cursor_key('C', m);
    case K::Up: return cursor_key('A', m);
    case K::Down: return cursor_key('B', m);
    case K::Home: return cursor_key('H', m);
    case K::End: return cursor_key('F', m);
    case K::PageUp: return tilde_key(5, m);
    case K::PageDown: return tilde_key(6, m);
    case K::Insert: return tilde_key(2, m);
    case K::Delete: return tilde_key(3, m);
    case K::F: return function_key(key.bare_key.f, m);
    case K::Char: return character_key(key.bare_key.ch, m);
    case K::Backspace: return alt + (m.contains(KeyModifier::Ctrl) ? "\x08" : "\x7f");
    case K::Tab: return m.contains(KeyModifier::Shift) ? std::string("\x1b[Z") : alt + "\t";
    case K::Esc: return alt + "\x1b";
    case K::Enter: return alt + "\r";
    case K::CapsLock:
    case K::ScrollLock:
    case K::NumLock:
    case K::PrintScreen:
    case K::Pause:
    case K::Menu: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> encode_legacy_key(const KeyWithModifier& key) {
  if (const auto& r = registered()) return r(key);
  return builtin(key);
}

void set_legacy_key_encoder(LegacyKeyEncoder encoder) { registered() = std::move(encoder); }

}  // namespace korrin::panes
