#include <gtest/gtest.h>

#include "input/keyboard.hpp"

namespace marrowick::input {
namespace {

namespace mt = marrowick_terminal;
using marrowick_config::Key;
using marrowick_config::KeyLocation;
using marrowick_config::NamedKey;
using marrowick_config::OptionAsAlt;
namespace mods = marrowick_config::mods;

KeyEvent named(NamedKey k, std::string text = "", KeyLocation loc = KeyLocation::Standard) {
  KeyEvent e;
  e.logical = Key::of(k);
  e.without_modifiers = e.logical;
  e.text = std::move(text);
  e.location = loc;
  return e;
}
KeyEvent ch(std::string c, std::string text) {
  KeyEvent e;
  e.logical = Key::character(c);
  e.without_modifiers = e.logical;
  e.text = std::move(text);
  return e;
}
KeyEvent released(KeyEvent e) {
  e.pressed = false;
  return e;
}

TEST(KeyBytes, LegacyAndKittyEncodings) {
  constexpr auto DIS = mt::mode::DISAMBIGUATE_ESC_CODES;
  constexpr auto ALL = mt::mode::REPORT_ALL_KEYS_AS_ESC;
  constexpr auto EVT = mt::mode::REPORT_EVENT_TYPES;
  constexpr auto TXT = mt::mode::REPORT_ASSOCIATED_TEXT;
  struct Case {
    const char* name;
    KeyEvent key;
    Mods mods;
    mt::TermMode mode;
    std::string want;
  } cases[] = {
      {"plain a", ch("a", "a"), 0, 0, "a"},
      {"alt a", ch("a", "a"), mods::ALT, 0, "\x1b" "a"},
      {"ctrl a legacy", ch("a", "\x01"), mods::CONTROL, 0, "\x01"},
      {"up", named(NamedKey::ArrowUp), 0, 0, "\x1b[A"},
      {"shift up", named(NamedKey::ArrowUp), mods::SHIFT, 0, "\x1b[1;2A"},
      {"ctrl page down", named(NamedKey::PageDown), mods::CONTROL, 0, "\x1b[6;5~"},
      {"f5", named(NamedKey::F5), 0, 0, "\x1b[15~"},
      {"enter legacy", named(NamedKey::Enter, "\r"), 0, 0, "\r"},
      {"ctrl a kitty", ch("a", "\x01"), mods::CONTROL, DIS, "\x1b[97;5u"},
      {"ctrl a release", released(ch("a", "")), mods::CONTROL, DIS | EVT, "\x1b[97;5:3u"},
      {"f13 kitty", named(NamedKey::F13), 0, DIS, "\x1b[57376u"},
      {"f3 kitty", named(NamedKey::F3), 0, DIS, "\x1b[13~"},
      {"escape kitty", named(NamedKey::Escape, "\x1b"), 0, DIS, "\x1b[27u"},
      {"shift a kitty", ch("A", "A"), mods::SHIFT, DIS, "A"},
      {"enter shift kitty", named(NamedKey::Enter, "\r"), mods::SHIFT, DIS, "\x1b[13;2u"},
      {"left shift all", named(NamedKey::Shift, "", KeyLocation::Left), mods::SHIFT, ALL, "\x1b[57441;2u"},
      {"left shift release", released(named(NamedKey::Shift, "", KeyLocation::Left)), mods::SHIFT, ALL | EVT,
       "\x1b[57441;1:3u"},
      {"e acute with text", ch("\u00e9", "\u00e9"), 0, ALL | TXT, "\x1b[233;1;233u"},
      {"numpad 1", ch("1", "1"), 0, 0, "1"},
  };
  cases[18].key.location = KeyLocation::Numpad;
  for (const auto& c : cases) {
    EXPECT_EQ(key_bytes(c.key, c.mods, c.mode, OptionAsAlt::Both, {}), c.want) << c.name;
  }
  KeyEvent pad = ch("1", "1");
  pad.location = KeyLocation::Numpad;
  EXPECT_EQ(key_bytes(pad, 0, DIS, OptionAsAlt::Both, {}), "\x1b[57400u");
}

TEST(KeyBytes, AltDecisionFollowsOptionAsAlt) {
  auto a = ch("a", "a");
  EXPECT_EQ(key_bytes(a, mods::ALT, 0, OptionAsAlt::None, {}), "a");
  EXPECT_EQ(key_bytes(a, mods::ALT, 0, OptionAsAlt::OnlyLeft, {true, false}), "\x1b" "a");
  EXPECT_EQ(key_bytes(a, mods::ALT, 0, OptionAsAlt::OnlyRight, {true, false}), "a");
  // Named keys without text keep Alt whatever the setting.
  EXPECT_EQ(key_bytes(named(NamedKey::ArrowUp), mods::ALT, 0, OptionAsAlt::None, {}), "\x1b[1;3A");
}

}  // namespace
}  // namespace marrowick::input
