#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

// Cells inside a link as 'o'. A closing mark on a plain cell is the reset
// style itself, so it shows as '.' like any plain cell.
std::string marks(const Row& row) {
  std::string s;
  for (const auto& c : row.columns) s += c.styles->link.state == LinkState::Open ? 'o' : '.';
  return s;
}

TEST(HyperlinkTracker, DetectionTable) {
  struct Case {
    const char* name;
    std::string input;
    const char* marks_row0;
    const char* uri;
  } cases[] = {
      {"https with full stop", "see https://a.io. ok", "....oooooooooooo....", "https://a.io"},
      {"http without a dot", "http://localhost ", ".................", nullptr},
      {"ftp too short", "ftp://a ", "........", nullptr},
      {"ftp long enough", "ftp://ab ", "oooooooo.", "ftp://ab"},
      {"mailto with at", "mailto:a@b ", "oooooooooo.", "mailto:a@b"},
      {"mailto without at", "mailto:ab ", "..........", nullptr},
      {"ended by a line feed", "https://x.y\r\n", "ooooooooooo", "https://x.y"},
      {"cursor jump ends it", "https://x.y\x1b[5Gzz ", "oooo...oooo", "https://x.y"},
      {"plain word with h", "fish and chips ", "...............", nullptr},
      {"scheme inside a word that began elsewhere", "hhttp://x.yz ", ".............", nullptr},
      {"scheme after a letter that starts nothing", "xhttp://x.yz ", ".ooooooooooo.", "http://x.yz"},
      {"long word then a link", "mmmmmmmmmmmm https://a.io ", ".............oooooooooooo.", "https://a.io"},
  };
  for (const auto& c : cases) {
    Term t(3, 40);
    t << c.input;
    EXPECT_EQ(marks(t.grid.viewport[0]), c.marks_row0) << c.name;
    if (c.uri) {
      const Link* l = t.links->find(t.links->next_key() - 1);
      ASSERT_TRUE(l) << c.name;
      EXPECT_EQ(l->uri, c.uri) << c.name;
      EXPECT_EQ(l->id, std::to_string(t.links->next_key() - 1)) << c.name;
    } else {
      EXPECT_EQ(t.links->size(), 0u) << c.name;
    }
  }
}

TEST(HyperlinkTracker, LinkEndsWithACloseMarkOnAStyledCell) {
  Term t(2, 40);
  t << "https://a.io\x1b[1m. ok";
  const auto& row = t.grid.viewport[0].columns;
  EXPECT_EQ(row[11].styles->link.state, LinkState::Open);
  EXPECT_EQ(row[12].styles->link, LinkMark::close());
  EXPECT_EQ(row[12].styles->bold, AnsiCode::set());
}

TEST(HyperlinkTracker, UrlAcrossAWrapEvenWhenTheScreenScrolls) {
  Term t(2, 10);
  t << "first\r\nab https://example.org x";
  // "ab https:/" went to the scrollback; "/example.o" and "rg x" remain.
  ASSERT_EQ(t.grid.lines_above.size(), 2u);
  EXPECT_EQ(marks(t.grid.lines_above[1]), "...ooooooo");
  EXPECT_EQ(marks(t.grid.viewport[0]), "oooooooooo");
  EXPECT_EQ(marks(t.grid.viewport[1]), "oo..");
  EXPECT_EQ(t.links->find(0)->uri, "https://example.org");
}

// A pane reads output in pieces of any size; a run of text written whole
// must find and mark exactly what the same text one byte at a time does.
TEST(HyperlinkTracker, SameLinksWhateverTheReadSizes) {
  const struct {
    size_t cols;
    std::string input;
  } cases[] = {
      {40, "see https://a.io. ok mailto:a@b.c,ftp://ab;http://x.y(z) hm fm"},
      {40, "old text old text old text old text\rhttps://x.yz ok"},
      {40, "https://a.io\x1b[1m. ok\x1b[0m https://b.io"},
      {10, "first\r\nab https://example.org x hhttp://q.rs"},
      {10, " hmm\r\n http://q.rs/a\r\n\x1b[3G https://z.io"},
      {40, "mmmmmmmmmmmm fish https:/ http://x.y\x1b[1;30Hhttp://t.uv  h"},
  };
  for (const auto& c : cases) {
    Term whole(3, c.cols), bytewise(3, c.cols);
    whole << c.input;
    for (char ch : c.input) bytewise << std::string_view(&ch, 1);
    ASSERT_EQ(whole.grid.lines_above.size(), bytewise.grid.lines_above.size()) << c.input;
    for (size_t y = 0; y < whole.grid.lines_above.size(); ++y) {
      EXPECT_EQ(marks(whole.grid.lines_above[y]), marks(bytewise.grid.lines_above[y])) << c.input;
    }
    for (size_t y = 0; y < whole.grid.viewport.size(); ++y) {
      EXPECT_EQ(whole.grid.viewport[y].text(), bytewise.grid.viewport[y].text()) << c.input;
      EXPECT_EQ(marks(whole.grid.viewport[y]), marks(bytewise.grid.viewport[y])) << c.input;
    }
    ASSERT_EQ(whole.links->size(), bytewise.links->size()) << c.input;
    for (uint32_t k = 0; k < whole.links->next_key(); ++k) {
      ASSERT_EQ(whole.links->find(k) == nullptr, bytewise.links->find(k) == nullptr) << c.input;
      if (whole.links->find(k)) {
        EXPECT_EQ(*whole.links->find(k), *bytewise.links->find(k)) << c.input;
      }
    }
  }
}

}  // namespace
}  // namespace korrin::panes
