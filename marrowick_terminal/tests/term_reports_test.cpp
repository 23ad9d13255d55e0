#include <gtest/gtest.h>

#include "harness.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

struct ReplyCase {
  const char* name;
  std::string input;
  std::string reply;
};

TEST(TermReports, RepliesTable) {
  const std::vector<ReplyCase> cases = {
      {"DECRQM insert default", "\x1b[4$p", "\x1b[4;2$y"},
      {"DECRQM insert set", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
      {"DECRQM unknown ansi mode", "\x1b[99$p", "\x1b[99;0$y"},
      {"DECRQM 1048 always set", "\x1b[?1048$p", "\x1b[?1048;1$y"},
      {"DECRQM 2026 always reset", "\x1b[?2026$p", "\x1b[?2026;2$y"},
      {"DECRQM 80 unrecognised even when set", "\x1b[?80h\x1b[?80$p", "\x1b[?80;0$y"},
      {"DECRQM alternate screen", "\x1b[?1049h\x1b[?1049$p", "\x1b[?1049;1$y"},
      {"cursor position report ignores origin", "\x1b[2;20r\x1b[?6h\x1b[3;11H\x1b[6n", "\x1b[4;11R"},
      {"status ok", "\x1b[5n", "\x1b[0n"},
      {"unknown status query", "\x1b[7n", ""},
      {"primary device attributes", "\x1b[c", "\x1b[?62;4;6;22c"},
      {"secondary device attributes", "\x1b[>c", "\x1b[>0;2601;1c"},
      {"other intermediate ignored", "\x1b[=c", ""},
      {"nonzero parameter unhandled", "\x1b[1c", ""},
      {"DECID", "\x1bZ", "\x1b[?62;4;6;22c"},
      {"text area in characters", "\x1b[18t", "\x1b[8;24;80t"},
      {"keyboard mode report", "\x1b[>5u\x1b[?u", "\x1b[?5u"},
      {"keyboard report ignores set", "\x1b[>1u\x1b[=3u\x1b[?u", "\x1b[?1u"},
      {"keyboard pop to empty", "\x1b[>1u\x1b[<5u\x1b[?u", "\x1b[?0u"},
  };
  for (const auto& c : cases) {
    Harness h(24, 80);
    h.feed(c.input);
    EXPECT_EQ(h.listener->pty_writes(), c.reply) << c.name;
  }
}

TEST(TermReports, BlinkingQueryStoresDefaultStyle) {
  TermOptions options;
  options.default_cursor_style = {ansi::CursorShape::Beam, true};
  Harness h(2, 5, 0, options);
  h.feed("\x1b[?12$p");
  EXPECT_EQ(h.listener->pty_writes(), "\x1b[?12;1$y");
  ASSERT_TRUE(h.term->cursor_style());
  EXPECT_EQ(*h.term->cursor_style(), (ansi::CursorStyle{ansi::CursorShape::Beam, true}));
}

TEST(TermReports, MouseModesAreExclusive) {
  Harness h(2, 5);
  h.feed("\x1b[?1000h\x1b[?1003h");
  EXPECT_EQ(h.term->mode() & mode::MOUSE_MODE, mode::MOUSE_MOTION);
  EXPECT_EQ(h.listener->texts(), (std::vector<std::string>{"MouseCursorDirty", "MouseCursorDirty"}));
}

TEST(TermReports, KeyboardModesTable) {
  struct Case {
    const char* input;
    TermMode bits;
  };
  const std::vector<Case> cases = {
      {"\x1b[=5;2u", (1u | 4u) << 18},
      {"\x1b[=7u\x1b[=2;3u", (1u | 4u) << 18},
      {"\x1b[=5;9u", (1u | 4u) << 18},
      {"\x1b[=37u", (1u | 4u) << 18},
      {"\x1b[>3u\x1b[?1049h", 0},
      {"\x1b[>3u\x1b[?1049h\x1b[?1049l", 3u << 18},
  };
  for (const auto& c : cases) {
    Harness h(2, 5);
    h.feed(c.input);
    EXPECT_EQ(h.term->mode() & mode::KITTY_KEYBOARD_PROTOCOL, c.bits) << c.input;
  }
}

TEST(TermReports, StacksKeepTheirLimit) {
  Harness h(2, 5);
  for (int i = 0; i < 4097; ++i) h.feed("\x1b[22t\x1b[>1u");
  EXPECT_EQ(h.term->title_stack().size(), Term::MAX_STACK_DEPTH);
  EXPECT_EQ(h.term->keyboard_mode_stack().size(), Term::MAX_STACK_DEPTH);
  Harness empty(2, 5);
  empty.feed("\x1b[23t");
  EXPECT_TRUE(empty.listener->events.empty());
}

TEST(TermReports, KittyKeyboardOffDoesNothing) {
  TermOptions options;
  options.kitty_keyboard = false;
  Harness h(2, 5, 0, options);
  h.feed("\x1b[>1u\x1b[=3u\x1b[?u\x1b[<1u");
  EXPECT_EQ(h.term->mode() & mode::KITTY_KEYBOARD_PROTOCOL, 0u);
  EXPECT_TRUE(h.listener->events.empty());
  EXPECT_TRUE(h.term->keyboard_mode_stack().empty());
}

TEST(TermReports, TitlesPushPop) {
  Harness h(2, 5);
  h.feed("\x1b]0;a;b\x07\x1b[22t\x1b]2;c\x1b\\\x1b[23t\x1b]0;\x07");
  EXPECT_EQ(h.listener->texts(), (std::vector<std::string>{"Title(a;b)", "Title(c)", "Title(a;b)", "Title()"}));
}

TEST(TermReports, ClipboardPolicyAndEncoding) {
  struct Case {
    Osc52 policy;
    std::string input;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {Osc52::OnlyPaste, "\x1b]52;c;aGk=\x07", {}},
      {Osc52::CopyPaste, "\x1b]52;s;aGk=\x07", {"ClipboardStore(Selection, hi)"}},
      {Osc52::CopyPaste, "\x1b]52;c;aGk\x07", {}},
      {Osc52::CopyPaste, "\x1b]52;c;aGl=\x07", {}},
      {Osc52::OnlyCopy, "\x1b]52;c;?\x07", {}},
      {Osc52::CopyPaste, "\x1b]52;;?\x07", {"ClipboardLoad(Clipboard)"}},
      {Osc52::CopyPaste, "\x1b]52;x;?\x07", {}},
  };
  for (const auto& c : cases) {
    TermOptions options;
    options.osc52 = c.policy;
    Harness h(2, 5, 0, options);
    h.feed(c.input);
    EXPECT_EQ(h.listener->texts(), c.events) << c.input;
  }
  TermOptions options;
  options.osc52 = Osc52::CopyPaste;
  Harness h(2, 5, 0, options);
  h.feed("\x1b]52;c;?\x07");
  const auto& load = std::get<event::ClipboardLoad>(h.listener->events.at(0));
  EXPECT_EQ((*load.format)("hi"), "\x1b]52;c;aGk=\x07");
}

TEST(TermReports, ColorsAndReplies) {
  Harness h(2, 5);
  h.term->reset_damage();
  h.feed("\x1b]4;1;rgb:ff/00/00;2;?\x1b\\");
  EXPECT_EQ(h.term->colors()[1], (Rgb{255, 0, 0}));
  ASSERT_EQ(h.listener->events.size(), 1u);
  const auto& req = std::get<event::ColorRequest>(h.listener->events[0]);
  EXPECT_EQ(req.index, 2u);
  EXPECT_EQ((*req.format)(Rgb{0x12, 0xab, 0x00}), "\x1b]4;2;rgb:1212/abab/0000\x1b\\");
  EXPECT_TRUE(h.term->damage().full);

  h.term->reset_damage();
  h.feed("\x1b]4;1;rgb:ff/00/00\x07\x1b]12;#fff\x07");
  EXPECT_FALSE(h.term->damage().full) << "same colour and cursor colour do not force a redraw";

  h.listener->events.clear();
  h.feed("\x1b]11;?\x07\x1b]12;?;?\x07");
  ASSERT_EQ(h.listener->events.size(), 2u);
  const auto& bg = std::get<event::ColorRequest>(h.listener->events[0]);
  EXPECT_EQ((*bg.format)(Rgb{0x12, 0xab, 0x00}), "\x1b]11;rgb:1212/abab/0000\x07");
  EXPECT_EQ(std::get<event::ColorRequest>(h.listener->events[1]).index, 258u);

  h.feed("\x1b]104\x07");
  EXPECT_FALSE(h.term->colors()[1]);
}

TEST(TermReports, HyperlinkIdsAndTextAreaPixels) {
  Harness h(2, 10);
  h.feed("\x1b]8;;http://a\x1b\\x\x1b]8;id=k:x=1;u;v\x1b\\y\x1b]8;;\x1b\\z");
  const auto x = h.cell_json({0, 0});
  const std::string id = x["extra"]["hyperlink"]["inner"]["id"];
  EXPECT_NE(id.find("_marrowick"), std::string::npos);
  EXPECT_EQ(x["extra"]["hyperlink"]["inner"]["uri"], "http://a");
  const auto y = h.cell_json({0, 1});
  EXPECT_EQ(y["extra"]["hyperlink"]["inner"]["id"], "k");
  EXPECT_EQ(y["extra"]["hyperlink"]["inner"]["uri"], "u;v");
  EXPECT_TRUE(h.cell_json({0, 2})["extra"].is_null());

  h.feed("\x1b[14t");
  const auto& req = std::get<event::TextAreaSizeRequest>(h.listener->events.back());
  EXPECT_EQ((*req.format)(WindowSize{24, 80, 9, 18}), "\x1b[4;432;720t");
}

TEST(TermReports, VersionNumber) {
  EXPECT_EQ(version_number("1.2.3"), 10203u);
  EXPECT_EQ(version_number("0.26.1-dev"), 2601u);
  EXPECT_EQ(version_number("a.5"), 5u);
}

TEST(TermReports, ModeTextForm) {
  EXPECT_EQ(term_mode_text(mode::NONE), "TermMode(0x0)");
  EXPECT_EQ(term_mode_text(mode::SHOW_CURSOR | mode::LINE_WRAP | 0x800000),
            "TermMode(SHOW_CURSOR | LINE_WRAP | 0x800000)");
}

}  // namespace
}  // namespace marrowick_terminal
