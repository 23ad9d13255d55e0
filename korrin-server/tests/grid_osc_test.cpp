#include <gtest/gtest.h>

#include "grid_test_support.hpp"
#include "panes/marrowick_functions.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

TEST(Osc, Titles) {
  struct Case {
    std::string input;
    std::optional<std::string> title;
  } cases[] = {
      {"\x1b]2;a;b\x07", "a;b"},
      {"\x1b]0\x07", std::nullopt},
      {"\x1b]0;  spaced  \x1b\\", "spaced"},
      {"\x1b]2;ok;\xff;end\x07", "ok;end"},
  };
  for (const auto& c : cases) {
    Term t;
    t << c.input;
    EXPECT_EQ(t.grid.title, c.title) << c.input;
  }
}

TEST(Osc, TitleStackKeepsTheNewest1001) {
  Term t;
  for (int i = 0; i < 1100; ++i) t << "\x1b]2;t" + std::to_string(i) + "\x07\x1b[22t";
  EXPECT_EQ(t.grid.title_stack.size(), 1001u);
  EXPECT_EQ(t.grid.title_stack.front(), "t99");
  t << "\x1b]2;x\x07\x1b[23t";
  EXPECT_EQ(t.grid.title, "t1099");
}

TEST(Osc, DynamicColours) {
  Term t;
  t << "\x1b]11;?\x1b\\";
  auto q = t.grid.drain_forwarded_query();
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, (HostQuery{HostQuery::Kind::DefaultBackground, 0, Terminator::St}));
  t.grid.pane_default_background = std::array<uint8_t, 3>{0x10, 0x20, 0x30};
  t << "\x1b]11;?\x1b\\";
  EXPECT_EQ(t.replies(), "\x1b]11;rgb:1010/2020/3030\x1b\\");
  t << "\x1b]10;#fff;rgb:0/0/0\x07";
  EXPECT_EQ(t.grid.pane_default_foreground, (std::array<uint8_t, 3>{0xf0, 0xf0, 0xf0}));
  EXPECT_EQ(t.grid.pane_default_background, (std::array<uint8_t, 3>{0, 0, 0}));
  t << "\x1b]110\x07";
  EXPECT_FALSE(t.grid.pane_default_foreground);
}

TEST(Osc, Palette) {
  Term t;
  t << "\x1b]4;1;rgb:ff/00/00;2;?\x07";
  ASSERT_TRUE(t.grid.palette_changes);
  EXPECT_EQ((*t.grid.palette_changes)[1], AnsiCode::rgb(255, 0, 0));
  EXPECT_EQ(t.grid.drain_forwarded_query(), (HostQuery{HostQuery::Kind::PaletteRegister, 2, Terminator::Bel}));
  t << "\x1b]4;256;#fff\x07\x1b]4;+1;#fff\x07";
  EXPECT_EQ((*t.grid.palette_changes)[1], AnsiCode::rgb(255, 0, 0));
  t << "\x1b]4;3;#123\x07\x1b]104;1\x07";
  EXPECT_FALSE((*t.grid.palette_changes)[1]);
  EXPECT_TRUE((*t.grid.palette_changes)[3]);
  t << "\x1b]104\x07";
  EXPECT_FALSE(t.grid.palette_changes);
}

TEST(Osc, DirectoryClipboardNotificationsCursorShape) {
  Term t;
  t << "\x1b]7;file://host/tmp/a%20b\x07";
  EXPECT_EQ(t.grid.take_cwd_report(), "/tmp/a b");
  t << "\x1b]7;file://host\x07\x1b]7;file://h/x%2\x07";
  EXPECT_FALSE(t.grid.take_cwd_report());
  t << "\x1b]52;c;aGk=\x07";
  EXPECT_EQ(t.grid.take_clipboard_update(), "hi");
  t << "\x1b]52;c;?\x07\x1b]52;c;!!!\x07";
  EXPECT_FALSE(t.grid.take_clipboard_update());
  t << "\x1b]99;i=1;hello\x1b\\";
  ASSERT_EQ(t.grid.notifications.size(), 1u);
  EXPECT_EQ(t.grid.notifications[0], (std::pair<std::string, std::string>{"i=1;hello", "\x1b\\"}));
  t << "\x1b]50;CursorShape=1\x07";
  EXPECT_EQ(t.grid.cursor.shape, CursorShape::Beam);
}

TEST(Osc, HyperlinksMarkPrintedCharacters) {
  Term t;
  t << "\x1b]8;id=x;some-target\x07" "ab\x1b]8;;\x07" "c";
  const auto& row = t.grid.viewport[0].columns;
  ASSERT_EQ(row[0].styles->link.state, LinkState::Open);
  const uint32_t key = row[0].styles->link.key;
  EXPECT_EQ(row[1].styles->link, LinkMark::open(key));
  EXPECT_EQ(row[2].styles->link, LinkMark::close());
  const Link* link = t.links->find(key);
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, (Link{"some-target", "x"}));
}

TEST(Osc, LinkKeysNeverPointAtANewerLink) {
  LinkHandler handler;
  const uint32_t first = handler.add(Link{"first", std::nullopt});
  for (int i = 0; i < 70000; ++i) handler.add(Link{"later", std::nullopt});
  EXPECT_EQ(handler.find(first), nullptr) << "an evicted link is missing, never another link";
  EXPECT_LE(handler.size(), LinkHandler::MAX_LINKS);
  EXPECT_EQ(handler.find(handler.next_key() - 1)->uri, "later");
}

TEST(ColourSpecs, Parsing) {
  struct Case {
    bool legacy;
    const char* text;
    std::optional<AnsiCode> colour;
  } cases[] = {
      {true, "abc", AnsiCode::rgb(0xa0, 0xb0, 0xc0)},
      {true, "aabbcc", AnsiCode::rgb(0xaa, 0xbb, 0xcc)},
      {true, "aaabbbccc", AnsiCode::rgb(0xaa, 0xbb, 0xcc)},
      {true, "aaaabbbbcccc", AnsiCode::rgb(0xaa, 0xbb, 0xcc)},
      {true, "ab", std::nullopt},
      {true, "xyz", std::nullopt},
      {false, "f/80/8000", AnsiCode::rgb(255, 128, 127)},
      {false, "+f/0/0", AnsiCode::rgb(255, 0, 0)},
      {false, "1/2/3/4", std::nullopt},
      {false, "12345/0/0", std::nullopt},
      {false, "+/0/0", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.legacy ? parse_legacy_color(c.text) : parse_rgb_color(c.text), c.colour) << c.text;
  }
  EXPECT_EQ(osc_color_reply_body(0xab, 0, 0xff), "rgb:abab/0000/ffff");
}

}  // namespace
}  // namespace korrin::panes
