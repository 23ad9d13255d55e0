#include <gtest/gtest.h>

#include "panes/terminal_character.hpp"
#include "panes/vt_parser.hpp"

namespace korrin::panes {
namespace {

// Parses the parameter text of an SGR sequence the way the parser would.
CsiParams params_of(std::string_view text) {
  struct Capture : VtPerformer {
    CsiParams params;
    void print(char32_t) override {}
    void execute(uint8_t) override {}
    void esc_dispatch(Bytes, uint8_t) override {}
    void csi_dispatch(const CsiParams& p, Bytes, char32_t) override { params = p; }
    void osc_dispatch(const std::vector<Bytes>&, bool) override {}
    void hook(const CsiParams&, Bytes, uint8_t) override {}
    void put(uint8_t) override {}
    void unhook() override {}
  } capture;
  VtParser parser;
  parser.advance("\x1b[" + std::string(text) + "m", capture);
  return capture.params;
}

CharacterStyles apply(std::string_view sgr, CharacterStyles start = CharacterStyles::reset_styles()) {
  start.add_style_from_ansi_params(params_of(sgr));
  return start;
}

TEST(Sgr, ParametersChangeTheStyle) {
  const auto reset = CharacterStyles::reset_styles();
  struct Case {
    const char* sgr;
    AnsiCode CharacterStyles::*field;
    AnsiCode expected;
  } cases[] = {
      {"1;4;31", &CharacterStyles::fg, AnsiCode::named(1)},
      {"1;4;31", &CharacterStyles::underline, AnsiCode::underline()},
      {"1;53;4", &CharacterStyles::bold, AnsiCode::set()},
      {"1;53;4", &CharacterStyles::underline, AnsiCode::reset()},
      {"38;5;300;1", &CharacterStyles::fg, AnsiCode::reset()},
      {"38;5;300;1", &CharacterStyles::bold, AnsiCode::set()},
      {"38;2;10;300;3", &CharacterStyles::fg, AnsiCode::reset()},
      {"38;2;10;300;3", &CharacterStyles::italic, AnsiCode::set()},
      {"38:2::1:2:3", &CharacterStyles::fg, AnsiCode::rgb(1, 2, 3)},
      {"38:2:1:2:3", &CharacterStyles::fg, AnsiCode::rgb(1, 2, 3)},
      {"48;5;17", &CharacterStyles::bg, AnsiCode::indexed(17)},
      {"58:5:9", &CharacterStyles::ul_color, AnsiCode::indexed(9)},
      {"4:3", &CharacterStyles::underline, AnsiCode::underline(UnderlineKind::Curly)},
      {"4:0", &CharacterStyles::underline, AnsiCode::reset()},
      {"4:9;1", &CharacterStyles::bold, AnsiCode::reset()},
      {"97", &CharacterStyles::fg, AnsiCode::named(15)},
      {"103", &CharacterStyles::bg, AnsiCode::named(11)},
      {"38;7;1", &CharacterStyles::bold, AnsiCode::set()},
      {"38", &CharacterStyles::fg, AnsiCode::reset()},
      {"1;22", &CharacterStyles::bold, AnsiCode::reset()},
      {"5;6;25", &CharacterStyles::blink_fast, AnsiCode::reset()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply(c.sgr).*c.field, c.expected) << c.sgr;
  }
  (void)reset;
}

TEST(Sgr, ResetKeepsTheLinkMark) {
  CharacterStyles s = CharacterStyles::reset_styles();
  s.link = LinkMark::open(7);
  s = apply("1;0", s);
  EXPECT_EQ(s.link, LinkMark::open(7));
  EXPECT_EQ(s.bold, AnsiCode::reset());
}

TEST(Sgr, WritingTable) {
  struct Case {
    const char* sgr;
    bool styled;
    const char* written;
  } cases[] = {
      {"1;4;31", false, "\x1b[31m\x1b[1m\x1b[4m"},
      {"0", false, "\x1b[m"},
      {"4:3", false, ""},
      {"4:3", true, "\x1b[4:3m"},
      {"38;2;1;2;3;48;5;200", false, "\x1b[38;2;1;2;3m\x1b[48;5;200m"},
      {"58:2::1:2:3", true, "\x1b[58:2::1:2:3m"},
      {"91;101", false, "\x1b[91m\x1b[101m"},
  };
  for (const auto& c : cases) {
    CharacterStyles partial;
    partial.styled_underlines = c.styled;
    partial = apply(c.sgr, partial);
    EXPECT_EQ(partial.to_sgr(), c.written) << c.sgr;
  }
  CharacterStyles only_fg;
  only_fg.fg = AnsiCode::reset();
  EXPECT_EQ(only_fg.to_sgr(), "\x1b[39m");
  CharacterStyles dim_off;
  dim_off.bold = AnsiCode::set();
  dim_off.dim = AnsiCode::reset();
  EXPECT_EQ(dim_off.to_sgr(), "\x1b[1m\x1b[22m\x1b[1m");
}

TEST(RcCharacterStyles, ResetValueIsTheEmptyHandleAndChangesDoNotLeak) {
  RcCharacterStyles a(CharacterStyles::make_reset(true));
  EXPECT_TRUE(a.empty()) << "styled_underlines takes no part in equality";
  a.update([](CharacterStyles& s) { s.bold = AnsiCode::set(); });
  EXPECT_FALSE(a.empty());
  RcCharacterStyles b = a;
  EXPECT_TRUE(b.same_handle(a));
  b.update([](CharacterStyles& s) { s.bold = AnsiCode::reset(); });
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a->bold, AnsiCode::set());
}

TEST(TerminalCharacter, Widths) {
  struct Case {
    char32_t c;
    uint8_t width;
  } cases[] = {{U'a', 1}, {0x7F, 0}, {0x9B, 0}, {0xA0, 1}, {0x4E2D, 2}, {0x0301, 0}, {0x1F600, 2}, {0xFF21, 2}};
  for (const auto& c : cases) EXPECT_EQ(character_width(c.c), c.width) << static_cast<uint32_t>(c.c);
}

}  // namespace
}  // namespace korrin::panes
