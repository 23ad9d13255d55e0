#include <gtest/gtest.h>

#include "harness.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

struct ScreenCase {
  const char* name;
  std::size_t lines, columns;
  std::string input;
  std::vector<std::string> screen;
  Point cursor;
};

TEST(TermPrint, ScreenTable) {
  const std::vector<ScreenCase> cases = {
      {"plain text and newline", 3, 10, "ab\r\ncd", {"ab", "cd", ""}, {1, 2}},
      {"wrap at last column", 3, 4, "abcde", {"abcd", "e", ""}, {1, 1}},
      {"scroll at bottom", 2, 4, "a\r\nb\r\nc", {"b", "c"}, {1, 1}},
      {"wide char wraps leaving spacer", 2, 3, "ab\xe4\xb8\xad", {"ab", "\xe4\xb8\xad"}, {1, 2}},
      {"combining mark joins previous cell", 1, 5, "e\xcc\x81x", {"e\xcc\x81x"}, {0, 2}},
      {"combining after wide char attaches to it", 1, 5, "\xe4\xb8\xad\xcc\x81", {"\xe4\xb8\xad\xcc\x81"}, {0, 2}},
      {"overwrite right half clears wide char", 1, 5, "\xe4\xb8\xad\x1b[1Gx", {"x"}, {0, 1}},
      {"overwrite second half", 1, 5, "\xe4\xb8\xad\x1b[2Gx", {" x"}, {0, 2}},
      {"insert mode shifts", 1, 5, "abc\x1b[4h\x1b[1GX", {"Xabc"}, {0, 1}},
      {"cursor position", 3, 5, "\x1b[2;3Hx", {"", "  x", ""}, {1, 3}},
      {"CUP with missing line", 3, 6, "\x1b[;5Hx", {"    x", "", ""}, {0, 5}},
      {"erase line right", 1, 5, "abcde\x1b[3G\x1b[K", {"ab"}, {0, 2}},
      {"erase line right with wrap pending does nothing", 1, 3, "abc\x1b[K", {"abc"}, {0, 2}},
      {"erase line left", 1, 5, "abcde\x1b[3G\x1b[1K", {"   de"}, {0, 2}},
      {"erase above", 3, 3, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[1J", {"", "  b", "ccc"}, {1, 1}},
      {"erase below", 3, 3, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", {"aaa", "b", ""}, {1, 1}},
      {"delete chars past end", 1, 6, "abcdef\x1b[3G\x1b[99P", {"ab"}, {0, 2}},
      {"delete chars", 1, 6, "abcdef\x1b[2G\x1b[2P", {"adef"}, {0, 1}},
      {"insert blanks", 1, 6, "abcdef\x1b[2G\x1b[2@", {"a  bcd"}, {0, 1}},
      {"erase chars", 1, 6, "abcdef\x1b[2G\x1b[2X", {"a  def"}, {0, 1}},
      {"insert lines", 3, 3, "a\r\nb\r\nc\x1b[2H\x1b[L", {"a", "", "b"}, {1, 0}},
      {"delete lines", 3, 3, "a\r\nb\r\nc\x1b[1H\x1b[M", {"b", "c", ""}, {0, 0}},
      {"insert line outside region does nothing", 4, 3, "a\r\nb\r\nc\r\nd\x1b[1;2r\x1b[4H\x1b[L",
       {"a", "b", "c", "d"}, {3, 0}},
      {"region scroll up", 4, 3, "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[3H\n", {"a", "c", "", "d"}, {2, 0}},
      {"reverse index at top scrolls down", 3, 3, "a\r\nb\r\nc\x1b[H\x1bM", {"", "a", "b"}, {0, 0}},
      {"scroll down more than region blanks it", 4, 3, "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[9T", {"a", "", "", "d"}, {0, 0}},
      {"origin mode positions within region", 8, 5, "\x1b[6;8r\x1b[?6h\x1b[1;1Hx", {"", "", "", "", "", "x", "", ""},
       {5, 1}},
      {"origin mode clamps to region", 8, 5, "\x1b[2;4r\x1b[?6h\x1b[9;1Hx", {"", "", "", "x", "", "", "", ""}, {3, 1}},
      {"tab moves to next stop", 1, 20, "a\tb", {"a\t      b"}, {0, 9}},
      {"tab with wrap pending wraps", 2, 3, "abc\tx", {"abc", "x"}, {1, 1}},
      {"backward tabs", 1, 20, "\x1b[15G\x1b[Zx", {"        x"}, {0, 9}},
      {"forward tabs", 1, 20, "\x1b[2Ix", {"                x"}, {0, 17}},
      {"clear all tabs", 1, 20, "\x1b[3g\tx", {"\t                  x"}, {0, 19}},
      {"set tab stop", 1, 20, "\x1b[4G\x1bH\r\tx", {"\t  x"}, {0, 4}},
      {"save and restore cursor", 2, 5, "ab\x1b" "7\r\n\x1b" "8c", {"abc", ""}, {0, 3}},
      {"line drawing charset", 1, 5, "\x1b(0qx\x1b(Bq", {"\xe2\x94\x80\xe2\x94\x82q"}, {0, 3}},
      {"shift out selects G1", 1, 5, "\x1b)0\x0eq\x0fq", {"\xe2\x94\x80q"}, {0, 2}},
      {"decaln fills screen", 2, 3, "\x1b#8", {"EEE", "EEE"}, {0, 0}},
      {"repeat preceding char", 1, 6, "x\x1b[3b", {"xxxx"}, {0, 4}},
      {"no wrap mode overwrites last column", 1, 3, "\x1b[?7labcd", {"abd"}, {0, 2}},
      {"no wrap drops wide char at last column", 1, 3, "\x1b[?7lab\xe4\xb8\xad", {"ab"}, {0, 2}},
      {"backspace", 1, 5, "ab\bc", {"ac"}, {0, 2}},
      {"CUU clamps at top", 3, 5, "\x1b[3;1H\x1b[9Ax", {"x", "", ""}, {0, 1}},
      {"CNL and CPL", 3, 5, "ab\x1b[Ec\x1b[Fd", {"db", "c", ""}, {0, 1}},
      {"DECSTBM refused when inverted", 4, 3, "\x1b[2;2Hx\x1b[3;2ry", {"", " xy", "", ""}, {1, 2}},
      {"RIS clears everything", 2, 3, "ab\x1b[?1049hcd\x1b" "c", {"", ""}, {0, 0}},
      {"alternate screen keeps primary", 2, 4, "ab\x1b[?1049hxy\x1b[?1049l", {"ab", ""}, {0, 2}},
  };
  for (const auto& c : cases) {
    Harness h(c.lines, c.columns);
    h.feed(c.input);
    EXPECT_EQ(h.screen(), c.screen) << c.name;
    EXPECT_EQ(h.cursor(), c.cursor) << c.name;
  }
}

TEST(TermPrint, WrapPendingAndWrapline) {
  Harness h(2, 80);
  h.feed(std::string(80, 'a'));
  EXPECT_EQ(h.cursor(), (Point{0, 79}));
  EXPECT_TRUE(h.term->grid().cursor.wrap_pending);
  h.feed("b");
  EXPECT_EQ(h.cursor(), (Point{1, 1}));
  EXPECT_EQ(h.cell_json({0, 79})["flags"], "WRAPLINE");
}

TEST(TermPrint, WideCharAtLastColumnLeavesLeadingSpacer) {
  Harness h(2, 3);
  h.feed("ab\xe4\xb8\xad");
  EXPECT_EQ(h.cell_json({0, 2})["flags"], "WRAPLINE | LEADING_WIDE_CHAR_SPACER");
  EXPECT_EQ(h.cell_json({1, 0})["flags"], "WIDE_CHAR");
  EXPECT_EQ(h.cell_json({1, 1})["flags"], "WIDE_CHAR_SPACER");
}

TEST(TermPrint, SgrAppliesToTemplateAndSaveRestore) {
  Harness h(1, 10);
  h.feed("\x1b[1;31mA\x1b" "7\x1b[0;32m\x1b(0B\x1b" "8q");
  const auto a = h.cell_json({0, 0});
  EXPECT_EQ(a["fg"], nlohmann::json::parse(R"({"Named":"Red"})"));
  EXPECT_EQ(a["flags"], "BOLD");
  // Restored: red bold, ASCII charset.
  const auto q = h.cell_json({0, 1});
  EXPECT_EQ(q["c"], "q");
  EXPECT_EQ(q["fg"], nlohmann::json::parse(R"({"Named":"Red"})"));
}

TEST(TermPrint, AlternateScreenStartsInTemplateBackground) {
  Harness h(2, 3);
  h.feed("\x1b[44m\x1b[?1049h");
  EXPECT_EQ(h.cell_json({1, 2})["bg"], nlohmann::json::parse(R"({"Named":"Blue"})"));
  h.feed("\x1b[?1049l");
  EXPECT_EQ(h.cell_json({1, 2})["bg"], nlohmann::json::parse(R"({"Named":"Background"})"));
}

TEST(TermPrint, ResetKeepsViAndClearsHistory) {
  Harness h(2, 3, 10);
  h.feed("a\r\nb\r\nc\r\nd");
  EXPECT_EQ(h.term->history_size(), 2u);
  h.term->toggle_vi_mode();
  h.feed("\x1b[?1049h\x1b" "c");
  EXPECT_EQ(h.term->history_size(), 0u);
  EXPECT_TRUE(h.term->mode() & mode::VI);
  EXPECT_FALSE(h.term->mode() & mode::ALT_SCREEN);
  EXPECT_EQ(h.term->mode() & ~mode::VI, mode::DEFAULT);
}

TEST(TermPrint, ClearScreenPushesIntoHistory) {
  Harness h(3, 3, 10);
  h.feed("a\r\nb\x1b[2J");
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"a", "b", "", "", ""}));
  h.feed("\x1b[3J");
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"", "", ""}));
}

TEST(TermPrint, DeleteLinesCountIsBoundedByScreen) {
  Harness h(24, 3);
  for (int i = 0; i < 24; ++i) h.feed(std::to_string(i % 10) + (i < 23 ? "\r\n" : ""));
  h.feed("\x1b[21H\x1b[100M");
  const auto screen = h.screen();
  EXPECT_EQ(screen[19], "9");
  EXPECT_EQ(screen[20], "");
  EXPECT_EQ(screen[23], "");
}

}  // namespace
}  // namespace marrowick_terminal

namespace marrowick_terminal {
namespace {

// Output arrives in reads of any size; text printed in runs must leave the
// very grid that the same bytes one at a time leave.
TEST(TermPrint, SameGridWhateverTheReadSizes) {
  const struct {
    std::size_t lines, columns;
    std::string input;
  } cases[] = {
      {3, 10, "abcdefghijklmnopqrstuvwxyz\r\n0123"},
      {3, 10, "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\rabc\x1b[2;9H\xe4\xb8\xad\x1b[2;1Hxyzxyzxyzx"},
      {3, 10, "\x1b[1;31mred\x1b[0m \x1b[38;2;1;2;3mrgb\x1b[m tail of the line"},
      {3, 10, "\x1b(0lqqk\x1b(B plain\x1b[4hXY\x1b[4l\x1b[?7lno wrap here at all\x1b[?7h more"},
      {3, 10, "ab\x1b[3b cd\x1b[1;10Hxy\x7fz"},
      {2, 5, "0123456789abcdefghij\r\nklmno"},
  };
  for (const auto& c : cases) {
    Harness whole(c.lines, c.columns, 10), bytewise(c.lines, c.columns, 10);
    whole.feed(c.input);
    for (char ch : c.input) bytewise.feed(std::string(1, ch));
    EXPECT_EQ(grid_to_json(whole.term->grid()), grid_to_json(bytewise.term->grid())) << c.input;
    EXPECT_EQ(whole.term->grid().cursor.wrap_pending, bytewise.term->grid().cursor.wrap_pending) << c.input;
  }
}

}  // namespace
}  // namespace marrowick_terminal
