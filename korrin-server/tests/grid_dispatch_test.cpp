#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

const std::string VERSION = std::to_string(version_number());

TEST(GridDispatch, RepliesTable) {
  struct Case {
    const char* input;
    std::string reply;
  } cases[] = {
      {"\x1b[c", "\x1b[?62;4;52c"},
      {"\x1b[>c", "\x1b[>0;" + VERSION + ";1c"},
      {"\x1b[=c", ""},
      {"\x1b[5n", "\x1b[0n"},
      {"\x1b[?1;1S", "\x1b[?1;0;65536S"},
      {"\x1b[?1;2S", ""},
      {"\x1b[?2;1S", ""},
      {"\x1bZ", "\x1b[?6c"},
      {"\x1b[3;6H\x1b[6n", "\x1b[3;6R"},
      {"\x1b[18t", "\x1b[8;24;80t"},
      {"\x1b[?2026$p", "\x1b[?2026;2$y"},
      {"\x1b[?2026h\x1b[?2026$p", "\x1b[?2026;1$y"},
      {"\x1b[?1049h\x1b[?1049$p\x1b[?47$p", "\x1b[?1049;1$y\x1b[?47;1$y"},
      {"\x1b[?2031$p", "\x1b[?2031;2$y"},
      {"\x1b[?25$p", ""},
      {"\x1b[>q", "\x1bP>|Korrin(" + VERSION + ")\x1b\\"},
      {"\x1b[?u", "\x1b[?0u"},
      {"\x1b[>1u\x1b[?u", "\x1b[?1u"},
      {"\x1b[x", "\x1b[2;1;1;128;128;1;0x"},
      {"\x1b[1x", "\x1b[3;1;1;128;128;1;0x"},
      {"\x1b[2x", ""},
  };
  for (const auto& c : cases) {
    Term t;
    t << c.input;
    EXPECT_EQ(t.replies(), c.reply) << c.input;
  }
}

TEST(GridDispatch, FreshGridAnswersInOrder) {
  Term t;
  t << "\x1b[c\x1b[>c\x1b[5n\x1b[?1;1S\x1bZ";
  EXPECT_EQ(t.replies(), "\x1b[?62;4;52c\x1b[>0;" + VERSION + ";1c\x1b[0n\x1b[?1;0;65536S\x1b[?6c");
}

TEST(GridDispatch, CursorReportFollowsOriginMode) {
  Term t;
  t << "\x1b[3;20r\x1b[4;6H\x1b[6n";
  EXPECT_EQ(t.replies(), "\x1b[4;6R") << "absolute without origin mode";
  t << "\x1b[?6h\x1b[2;6H\x1b[6n";
  EXPECT_EQ(t.replies(), "\x1b[2;6R") << "relative to the region in origin mode";
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{5, 3}));
}

TEST(GridDispatch, HostQueriesHoldTheirPlaceInTheQueue) {
  Term t;
  t << "\x1b[14t\x1b[5n";
  EXPECT_TRUE(t.grid.drain_messages_to_pty().empty());
  auto q = t.grid.drain_forwarded_query();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->kind, HostQuery::Kind::TextAreaPixelSize);
  EXPECT_EQ(t.replies(), "\x1b[0n");
  t << "\x1b[16t\x1b[?996n";
  EXPECT_EQ(t.grid.drain_forwarded_query()->kind, HostQuery::Kind::CharacterCellPixelSize);
  EXPECT_EQ(t.grid.drain_forwarded_query()->kind, HostQuery::Kind::ColorPaletteMode);
}

TEST(GridDispatch, ScrollRegionSetting) {
  Term t;
  t << "\x1b[10;10H\x1b[5r";
  EXPECT_EQ(t.grid.scroll_region, (std::pair<size_t, size_t>{0, 23}));
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{9, 9}));
  t << "\x1b[5;10r";
  EXPECT_EQ(t.grid.scroll_region, (std::pair<size_t, size_t>{4, 9}));
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{0, 0}));
  t << "\x1b[?6h\x1b[5;99r";
  EXPECT_EQ(t.grid.scroll_region, (std::pair<size_t, size_t>{4, 23}));
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{0, 4}));
}

TEST(GridDispatch, AlternateScreenRestoresMainScreen) {
  Term t(5, 10);
  t << "main1\r\nmain2\x1b[?1049h\x1b[2;3Halt\x1b[?1049l";
  EXPECT_EQ(t.line(0), "main1");
  EXPECT_EQ(t.line(1), "main2");
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{5, 1}));

  Term u(5, 10);
  u << "main\x1b[?1047h\x1b[3;4Hx\x1b[?1047l";
  EXPECT_EQ(u.line(0), "main");
  EXPECT_EQ(u.cursor(), (std::pair<size_t, size_t>{4, 2})) << "1047 keeps the alternate cursor";
}

TEST(GridDispatch, AlternateScreenDiscardsScrolledRows) {
  Term t(2, 10);
  t << "keep\x1b[?1049h" << "1\r\n2\r\n3\r\n4";
  EXPECT_TRUE(t.grid.lines_above.empty());
  t << "\x1b[?1049l";
  EXPECT_EQ(t.line(0), "keep");
}

TEST(GridDispatch, ModesTable) {
  Term t;
  t << "\x1b[?1;1000;1006;2004;1004;2031;80h";
  EXPECT_TRUE(t.grid.cursor_key_mode);
  EXPECT_EQ(t.grid.mouse_tracking, MouseTracking::Normal);
  EXPECT_EQ(t.grid.mouse_encoding, MouseEncoding::Sgr);
  EXPECT_TRUE(t.grid.bracketed_paste && t.grid.focus_events && t.grid.theme_notifications && t.grid.sixel_display_mode);
  t << "\x1b[?1003h\x1b[?1000l";
  EXPECT_EQ(t.grid.mouse_tracking, MouseTracking::Off);
  t << "\x1b[?1005h\x1b[?1006l";
  EXPECT_EQ(t.grid.mouse_encoding, MouseEncoding::Default);
  t << "\x1b[?25l";
  EXPECT_TRUE(t.grid.cursor_hidden);
  t << "\x1b[20h";
  EXPECT_TRUE(t.grid.newline_mode);
}

TEST(GridDispatch, CursorShapesAndKittyKeyboard) {
  struct Case {
    const char* input;
    CursorShape shape;
  } cases[] = {{"\x1b[2 q", CursorShape::Block},
               {"\x1b[1 q", CursorShape::BlinkingBlock},
               {"\x1b[6 q", CursorShape::Beam},
               {"\x1b[2 q\x1b[9 q", CursorShape::Block}};
  for (const auto& c : cases) {
    Term t;
    t << c.input;
    EXPECT_EQ(t.grid.cursor.shape, c.shape) << c.input;
  }
  GridSettings off;
  off.kitty_keyboard_disabled = true;
  Term t(24, 80, off);
  t << "\x1b[>1u\x1b[?u";
  EXPECT_FALSE(t.grid.kitty_keyboard);
  EXPECT_EQ(t.replies(), "\x1b[?0u");
}

TEST(GridDispatch, SaveAndRestoreCarryStylesAndCharsets) {
  Term t;
  t << "\x1b[5;5H\x1b[1m\x1b(0\x1b" "7\x1b[H\x1b[0m\x1b(B\x1b" "8q";
  EXPECT_EQ(t.line(4), "    \xe2\x94\x80");
  EXPECT_EQ(t.grid.viewport[4].columns[4].styles->bold, AnsiCode::set());
}

// Whatever sequences arrive, the cursor stays on the screen and the screen
// never holds more rows than its height.
TEST(GridDispatch, CursorStaysInsideTheScreen) {
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"restore after shrink", "\x1b[24;80H\x1b" "7"},
      {"scroll region upside down", "\x1b[20;5r\x1b[?6h\x1b[r\x1b[99B\n\n\n"},
      {"line feeds below region", "\x1b[2;5r\x1b[24;1H\n\n\n\n"},
      {"alternate screen shrink", "\x1b[?1049h\x1b[24;80H"},
  };
  for (const auto& c : cases) {
    Term t(24, 80);
    t << c.input;
    t.grid.change_size(10, 40);
    t << "\x1b" "8\n\n\nxyz\r\n";
    EXPECT_LT(t.grid.cursor.y, t.grid.height()) << c.name;
    EXPECT_LE(t.grid.cursor.x, t.grid.width()) << c.name;
    EXPECT_LE(t.grid.viewport.size(), t.grid.height()) << c.name;
  }
}

}  // namespace
}  // namespace korrin::panes

namespace korrin::panes {
namespace {
using testing::Term;

// Moving down into rows that do not exist yet must leave the next character
// under the cursor's column, however the move is spelled.
TEST(GridDispatch, MovingDownPastTheWrittenRowsKeepsTheColumn) {
  struct Case {
    const char* name;
    const char* input;
    size_t column;
  } cases[] = {
      {"cursor down", "\x1b[10;10H\x1b[200B" "D", 9},
      {"line position relative", "\x1b[10;10H\x1b[200e" "D", 9},
      {"line position absolute", "\x1b[10;10H\x1b[30d" "D", 9},
      {"index", "\x1b[10;10H\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D\x1b" "D" "D", 9},
      {"next line goes to the first column", "\x1b[10;10H\x1b[20E" "D", 0},
      {"inside a scroll region", "\x1b[2;20r\x1b[5;7H\x1b[200B" "D", 6},
  };
  for (const auto& c : cases) {
    Term t(24, 80);
    t << c.input;
    const size_t y = t.grid.cursor.y;
    const std::string row = t.line(y);
    ASSERT_GT(row.size(), c.column) << c.name;
    EXPECT_EQ(row[c.column], 'D') << c.name;
    EXPECT_EQ(t.grid.cursor.x, c.column + 1) << c.name;
  }
}

}  // namespace
}  // namespace korrin::panes
