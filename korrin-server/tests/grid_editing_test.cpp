#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

// Bytes fed to a small grid, then the screen (rows joined by '|', trailing
// blanks trimmed) and the cursor.
struct ScreenCase {
  const char* name;
  size_t rows, cols;
  std::string input;
  std::string screen;
  size_t x, y;
};

std::string joined(const Term& t) {
  std::string s;
  for (size_t y = 0; y < t.grid.height(); ++y) s += (y ? "|" : "") + t.line(y);
  return s;
}

TEST(GridEditing, ScreenTable) {
  const ScreenCase cases[] = {
      {"full row leaves cursor past the edge", 3, 5, "abcde", "abcde||", 5, 0},
      {"next character wraps", 3, 5, "abcdef", "abcde|f|", 1, 1},
      {"wide character at last column wraps whole", 3, 5, "abcd\xe4\xb8\xad", "abcd|\xe4\xb8\xad|", 2, 1},
      {"line feed keeps column", 3, 5, "ab\ncd", "ab|  cd|", 4, 1},
      {"carriage return and line feed", 3, 5, "ab\r\ncd", "ab|cd|", 2, 1},
      {"scrolling at the bottom", 2, 5, "1\r\n2\r\n3", "2|3", 1, 1},
      {"backspace and overwrite", 3, 5, "abc\bX", "abX||", 3, 0},
      {"tab stops", 3, 20, "a\tb\tc\td", "a       b       c  d||", 20, 0},
      {"erase to end of line", 3, 10, "abcdef\x1b[3G\x1b[K", "ab||", 2, 0},
      {"erase to start of line", 3, 10, "abcdef\x1b[3G\x1b[1K", "   def||", 2, 0},
      {"erase whole line", 3, 10, "abcdef\x1b[2K", "||", 6, 0},
      {"erase display below", 3, 10, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", "aaa|b|", 1, 1},
      {"erase display above", 3, 10, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[1J", "|  b|ccc", 1, 1},
      {"insert characters", 3, 10, "abcdef\x1b[1;2H\x1b[2@", "a  bcdef||", 1, 0},
      {"delete characters", 3, 10, "abcdef\x1b[1;2H\x1b[2P", "adef||", 1, 0},
      {"erase characters", 3, 10, "abcdef\x1b[1;2H\x1b[3X", "a   ef||", 1, 0},
      {"insert lines", 4, 5, "a\r\nb\r\nc\r\nd\x1b[2;1H\x1b[L", "a||b|c", 0, 1},
      {"delete lines", 4, 5, "a\r\nb\r\nc\r\nd\x1b[2;1H\x1b[M", "a|c|d|", 0, 1},
      {"scroll region line feed", 4, 5, "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[3;1H\nX", "a|c|X|d", 1, 2},
      {"scroll up in region", 4, 5, "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[S", "a|c||d", 0, 0},
      {"scroll down in region", 4, 5, "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[2;1H\x1b[T", "a||b|d", 0, 1},
      {"reverse index at the top", 3, 5, "a\r\nb\x1b[H\x1bM", "|a|b", 0, 0},
      {"repeat the preceding character", 3, 10, "x\x1b[3b", "xxxx||", 4, 0},
      {"repeat before anything was printed", 3, 10, "\x1b[3b", "||", 0, 0},
      {"line drawing set", 2, 10, "\x1b(0qx\x1b(Bq", "\xe2\x94\x80\xe2\x94\x82q|", 3, 0},
      {"shift out with G1 still ascii", 2, 10, "\x0eq\x0f", "q|", 1, 0},
      {"uk set", 2, 10, "\x1b(A#", "\xc2\xa3|", 1, 0},
      {"wrap disabled drops characters", 2, 5, "\x1b[?7labcdefg", "abcde|", 5, 0},
      {"insert mode", 2, 10, "abc\x1b[1;1H\x1b[4hX", "Xabc|", 1, 0},
      {"screen alignment test", 2, 3, "\x1b#8", "EEE|EEE", 0, 0},
      {"backspace past the edge", 2, 10, "0123456789\b", "0123456789|", 8, 0},
      {"backspace on a one-column pane", 2, 1, "a\b", "a|", 0, 0},
      {"wide over narrow followed by wide", 2, 10, "ab\xe4\xb8\xad" "c\x1b[1;2H\xe5\x9b\xbd",
       "a\xe5\x9b\xbd c|", 3, 0},
      {"narrow on second half of wide", 2, 10, "\xe4\xb8\xad" "b\x1b[1;2Hx", " xb|", 2, 0},
  };
  for (const auto& c : cases) {
    Term t(c.rows, c.cols);
    t << c.input;
    EXPECT_EQ(joined(t), c.screen) << c.name;
    EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{c.x, c.y})) << c.name;
  }
}

TEST(GridEditing, WrapMarksContinuationRows) {
  Term t(3, 5);
  t << "abcdefgh\r\nz";
  EXPECT_TRUE(t.grid.viewport[0].is_canonical);
  EXPECT_FALSE(t.grid.viewport[1].is_canonical);
  EXPECT_TRUE(t.grid.viewport[2].is_canonical);
  EXPECT_EQ(t.grid.dump_screen(false), "abcdefgh\nz");
}

TEST(GridEditing, WrapOnLastRowScrollsWholeScreenEvenWithRegion) {
  Term t(3, 3);
  t << "a\r\nb\r\n\x1b[1;2r\x1b[3;1Hxyzw";
  EXPECT_EQ(joined(t), "b|xyz|w");
  ASSERT_EQ(t.grid.lines_above.size(), 1u);
  EXPECT_EQ(t.grid.lines_above[0].text(), "a");
}

TEST(GridEditing, LineFeedAtBottomOfRegionStartingAtTopFeedsScrollback) {
  Term t(4, 5);
  t << "a\r\nb\r\nc\r\nd\x1b[1;2r\x1b[2;1H\n";
  EXPECT_EQ(joined(t), "b||c|d");
  ASSERT_EQ(t.grid.lines_above.size(), 1u);
  EXPECT_EQ(t.grid.lines_above[0].text(), "a");
}

TEST(GridEditing, TabStopsFollowTheWidth) {
  for (auto [cols, stops] : {std::pair<size_t, std::set<size_t>>{20, {8, 16}}, {16, {8, 16}}, {7, {}}}) {
    Term t(2, cols);
    EXPECT_EQ(t.grid.tab_stops, stops) << cols;
  }
  Term t(2, 20);
  t << "\x1b[3g\x1b[5G\x1bH\r\tx";
  EXPECT_EQ(t.line(0), "    x");
  t << "\t\ty";
  EXPECT_EQ(t.cursor().first, 20u);
}

TEST(GridEditing, FullResetKeepsTitleModesAndTabStops) {
  Term t(3, 20);
  t << "\x1b]2;keep\x07\x1b[?2004h\x1b[4h\x1b[?1049h\x1b[31mtext\x1b[?1000h";
  t << "\x1b" "c";
  EXPECT_EQ(t.grid.title, "keep");
  EXPECT_TRUE(t.grid.bracketed_paste);
  EXPECT_TRUE(t.grid.insert_mode);
  EXPECT_FALSE(t.grid.is_alternate_screen());
  EXPECT_EQ(t.grid.mouse_tracking, MouseTracking::Off);
  EXPECT_TRUE(t.grid.cursor.pending_styles.empty());
  EXPECT_EQ(joined(t), "||");
}

}  // namespace
}  // namespace korrin::panes
