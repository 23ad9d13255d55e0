#include "input/keyboard.hpp"

#include <optional>

namespace marrowick::input {

namespace mt = marrowick_terminal;
using marrowick_config::Key;
using marrowick_config::KeyLocation;
using marrowick_config::NamedKey;
namespace mods = marrowick_config::mods;

namespace {

// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::u32string code_points(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

char32_t lowercase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // Latin-1 and Latin Extended-A capitals: enough for keyboard layouts here.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F && (c % 2) == 0) return c + 1;
  if (c >= 0x391 && c <= 0x3A9) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

bool has_text(NamedKey k) {
  return k == NamedKey::Enter || k == NamedKey::Tab || k == NamedKey::Space || k == NamedKey::Backspace ||
         k == NamedKey::Escape;
}

bool is_control_text(const std::string& t) {
  if (t.size() != 1) return false;
  unsigned char c = static_cast<unsigned char>(t[0]);
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

struct Base {
  std::string base;
  char terminator;
};

std::optional<Base> numpad(const KeyEvent& key) {
  if (key.logical.kind == Key::Kind::Character) {
    static const char* chars = "0123456789./*-+=";
    static const int codes[] = {57399, 57400, 57401, 57402, 57403, 57404, 57405, 57406,
                                57407, 57408, 57409, 57410, 57411, 57412, 57413, 57415};
    if (key.logical.text.size() == 1) {
      for (int i = 0; chars[i]; ++i) {
        if (chars[i] == key.logical.text[0]) return Base{std::to_string(codes[i]), 'u'};
      }
    }
    return std::nullopt;
  }
  if (key.logical.kind != Key::Kind::Named) return std::nullopt;
  switch (key.logical.named) {
    case NamedKey::Enter: return Base{"57414", 'u'};
    case NamedKey::ArrowLeft: return Base{"57417", 'u'};
    case NamedKey::ArrowRight: return Base{"57418", 'u'};
    case NamedKey::ArrowUp: return Base{"57419", 'u'};
    case NamedKey::ArrowDown: return Base{"57420", 'u'};
    case NamedKey::PageUp: return Base{"57421", 'u'};
    case NamedKey::PageDown: return Base{"57422", 'u'};
    case NamedKey::Home: return Base{"57423", 'u'};
    case NamedKey::End: return Base{"57424", 'u'};
    case NamedKey::Insert: return Base{"57425", 'u'};
    case NamedKey::Delete: return Base{"57426", 'u'};
    default: return std::nullopt;
  }
}

std::optional<Base> kitty_named(NamedKey k) {
  const auto v = static_cast<int>(k);
  if (k == NamedKey::F3) return Base{"13", '~'};
  if (v >= static_cast<int>(NamedKey::F13) && v <= static_cast<int>(NamedKey::F35)) {
    return Base{std::to_string(57376 + v - static_cast<int>(NamedKey::F13)), 'u'};
  }
  switch (k) {
    case NamedKey::ScrollLock: return Base{"57359", 'u'};
    case NamedKey::PrintScreen: return Base{"57361", 'u'};
    case NamedKey::Pause: return Base{"57362", 'u'};
    case NamedKey::ContextMenu: return Base{"57363", 'u'};
    case NamedKey::MediaPlay: return Base{"57428", 'u'};
    case NamedKey::MediaPause: return Base{"57429", 'u'};
    case NamedKey::MediaPlayPause: return Base{"57430", 'u'};
    case NamedKey::MediaStop: return Base{"57432", 'u'};
    case NamedKey::MediaFastForward: return Base{"57433", 'u'};
    case NamedKey::MediaRewind: return Base{"57434", 'u'};
    case NamedKey::MediaTrackNext: return Base{"57435", 'u'};
    case NamedKey::MediaTrackPrevious: return Base{"57436", 'u'};
    case NamedKey::MediaRecord: return Base{"57437", 'u'};
    case NamedKey::AudioVolumeDown: return Base{"57438", 'u'};
    case NamedKey::AudioVolumeUp: return Base{"57439", 'u'};
    case NamedKey::AudioVolumeMute: return Base{"57440", 'u'};
    default: return std::nullopt;
  }
}

std::optional<Base> legacy_named(NamedKey k, bool one) {
  const std::string o = one ? "1" : "";
  switch (k) {
    case NamedKey::PageUp: return Base{"5", '~'};
    case NamedKey::PageDown: return Base{"6", '~'};
    case NamedKey::Insert: return Base{"2", '~'};
    case NamedKey::Delete: return Base{"3", '~'};
    case NamedKey::Home: return Base{o, 'H'};
    case NamedKey::End: return Base{o, 'F'};
    case NamedKey::ArrowLeft: return Base{o, 'D'};
    case NamedKey::ArrowRight: return Base{o, 'C'};
    case NamedKey::ArrowUp: return Base{o, 'A'};
    case NamedKey::ArrowDown: return Base{o, 'B'};
    case NamedKey::F1: return Base{o, 'P'};
    case NamedKey::F2: return Base{o, 'Q'};
    case NamedKey::F3: return Base{o, 'R'};
    case NamedKey::F4: return Base{o, 'S'};
    default: break;
  }
  static const struct {
    NamedKey k;
    const char* n;
  } fkeys[] = {{NamedKey::F5, "15"},  {NamedKey::F6, "17"},  {NamedKey::F7, "18"},  {NamedKey::F8, "19"},
               {NamedKey::F9, "20"},  {NamedKey::F10, "21"}, {NamedKey::F11, "23"}, {NamedKey::F12, "24"},
               {NamedKey::F13, "25"}, {NamedKey::F14, "26"}, {NamedKey::F15, "28"}, {NamedKey::F16, "29"},
               {NamedKey::F17, "31"}, {NamedKey::F18, "32"}, {NamedKey::F19, "33"}, {NamedKey::F20, "34"}};
  for (const auto& f : fkeys) {
    if (f.k == k) return Base{f.n, '~'};
  }
  return std::nullopt;
}

}  // namespace

Mods alt_send_esc(const KeyEvent& key, Mods m, marrowick_config::OptionAsAlt option, AltKeys alt_keys) {
  using marrowick_config::OptionAsAlt;
  if (!(m & mods::ALT)) return m;
  const bool acts = option == OptionAsAlt::Both || (option == OptionAsAlt::OnlyLeft && alt_keys.left) ||
                    (option == OptionAsAlt::OnlyRight && alt_keys.right);
  bool keep;
  if (key.logical.kind != Key::Kind::Named) {
    keep = acts && code_points(key.text).size() == 1;
  } else if (has_text(key.logical.named)) {
    keep = acts;
  } else {
    keep = true;
  }
  return keep ? m : static_cast<Mods>(m & ~mods::ALT);
}

bool is_modifier_key(const KeyEvent& key) {
  return key.logical.is_named(NamedKey::Shift) || key.logical.is_named(NamedKey::Control) ||
         key.logical.is_named(NamedKey::Alt) || key.logical.is_named(NamedKey::Super);
}

bool should_build_sequence(const KeyEvent& key, mt::TermMode mode, Mods m) {
  if (mode & mt::mode::REPORT_ALL_KEYS_AS_ESC) return true;
  if (mode & mt::mode::DISAMBIGUATE_ESC_CODES) {
    if (key.logical.is_named(NamedKey::Escape) || key.location == KeyLocation::Numpad) return true;
    if (m != 0 && m != mods::SHIFT) return true;
    if (m == mods::SHIFT) {
      return key.logical.is_named(NamedKey::Enter) || key.logical.is_named(NamedKey::Tab) ||
             key.logical.is_named(NamedKey::Backspace);
    }
    // Falls through to the plain rules below.
  }
  if (key.logical.kind == Key::Kind::Named) return !has_text(key.logical.named);
  return key.text.empty();
}

std::string build_sequence(const KeyEvent& key, Mods m, mt::TermMode mode) {
  const bool kitty = mode & (mt::mode::REPORT_ALL_KEYS_AS_ESC | mt::mode::DISAMBIGUATE_ESC_CODES |
                             mt::mode::REPORT_EVENT_TYPES);
  const bool encode_all = mode & mt::mode::REPORT_ALL_KEYS_AS_ESC;
  const bool event_type = (mode & mt::mode::REPORT_EVENT_TYPES) && (key.repeat || !key.pressed);
  std::u32string associated;
  if ((mode & mt::mode::REPORT_ASSOCIATED_TEXT) && key.pressed && !key.text.empty() && !is_control_text(key.text)) {
    associated = code_points(key.text);
  }
  Mods seq_mods = m;
  std::optional<Base> base;

  if (kitty && key.location == KeyLocation::Numpad) base = numpad(key);
  if (!base && kitty && key.logical.kind == Key::Kind::Named) base = kitty_named(key.logical.named);
  if (!base && key.logical.kind == Key::Kind::Named) {
    base = legacy_named(key.logical.named, seq_mods != 0 || event_type || !associated.empty());
  }
  if (!base && kitty && key.logical.kind == Key::Kind::Named) {
    switch (key.logical.named) {
      case NamedKey::Tab: base = Base{"9", 'u'}; break;
      case NamedKey::Enter: base = Base{"13", 'u'}; break;
      case NamedKey::Escape: base = Base{"27", 'u'}; break;
      case NamedKey::Space: base = Base{"32", 'u'}; break;
      case NamedKey::Backspace: base = Base{"127", 'u'}; break;
      default: break;
    }
    if (!base && encode_all) {
      const bool left = key.location == KeyLocation::Left;
      auto set_own = [&](Mods bit) {
        seq_mods = key.pressed ? static_cast<Mods>(seq_mods | bit) : static_cast<Mods>(seq_mods & ~bit);
      };
      switch (key.logical.named) {
        case NamedKey::Shift: base = Base{left ? "57441" : "57447", 'u'}; set_own(mods::SHIFT); break;
        case NamedKey::Control: base = Base{left ? "57442" : "57448", 'u'}; set_own(mods::CONTROL); break;
        case NamedKey::Alt: base = Base{left ? "57443" : "57449", 'u'}; set_own(mods::ALT); break;
        case NamedKey::Super: base = Base{left ? "57444" : "57450", 'u'}; set_own(mods::SUPER); break;
        case NamedKey::Hyper: base = Base{left ? "57445" : "57451", 'u'}; break;
        case NamedKey::Meta: base = Base{left ? "57446" : "57452", 'u'}; break;
        case NamedKey::CapsLock: base = Base{"57358", 'u'}; break;
        case NamedKey::NumLock: base = Base{"57360", 'u'}; break;
        default: break;
      }
    }
  }
  if (!base && kitty && key.logical.kind == Key::Kind::Character) {
    auto cps = code_points(key.logical.text);
    if (cps.size() == 1) {
      const char32_t c = cps[0];
      char32_t base_code = (m & mods::SHIFT) ? lowercase(c) : c;
      if ((m & mods::SHIFT) && base_code == c && key.without_modifiers.kind == Key::Kind::Character) {
        auto plain = code_points(key.without_modifiers.text);
        base_code = plain.empty() ? lowercase(c) : plain[0];
      }
      std::string b = std::to_string(static_cast<std::uint32_t>(base_code));
      if ((mode & mt::mode::REPORT_ALTERNATE_KEYS) && base_code != c) {
        b += ":" + std::to_string(static_cast<std::uint32_t>(c));
      }
      base = Base{b, 'u'};
    } else if (encode_all && !associated.empty()) {
      base = Base{"0", 'u'};
    }
  }
  if (!base) return {};

  std::string out = "\x1b[" + base->base;
  if (event_type || seq_mods != 0 || !associated.empty()) out += ";" + std::to_string(seq_mods + 1);
  if (event_type) out += key.repeat ? ":2" : (!key.pressed ? ":3" : ":1");
  if (!associated.empty()) {
    out += ";" + std::to_string(static_cast<std::uint32_t>(associated[0]));
    for (std::size_t i = 1; i < associated.size(); ++i) out += ":" + std::to_string(static_cast<std::uint32_t>(associated[i]));
  }
  out += base->terminator;
  return out;
}

std::string key_bytes(const KeyEvent& key, Mods m, mt::TermMode mode, marrowick_config::OptionAsAlt option_as_alt,
                      AltKeys alt_keys) {
  const Mods kept = alt_send_esc(key, m, option_as_alt, alt_keys);
  if (should_build_sequence(key, mode, kept)) return build_sequence(key, kept, mode);
  std::string out;
  if (kept & mods::ALT) out += '\x1b';
  return out + key.text;
}

}  // namespace marrowick::input
