// Content of lower panes cut where floating panes cover it.
#include <gtest/gtest.h>

#include "output/floating_panes_stack.hpp"

using namespace korrin;
using namespace korrin::output;
using panes::CharacterChunk;
using panes::SixelImageChunk;
using panes::TerminalCharacter;

namespace {

PaneGeom geom(size_t x, size_t y, size_t rows, size_t cols) {
  PaneGeom g;
  g.x = x;
  g.y = y;
  g.rows = Dimension::fixed(rows);
  g.cols = Dimension::fixed(cols);
  return g;
}

// Text where '#' stands for a wide character.
CharacterChunk chunk(const std::u32string& text, size_t x, size_t y = 0) {
  CharacterChunk c;
  c.x = x;
  c.y = y;
  for (char32_t ch : text) c.characters.push_back(TerminalCharacter::of(ch == U'#' ? U'中' : ch, {}));
  return c;
}

std::string text_of(const CharacterChunk& c) {
  std::string s;
  for (const auto& t : c.characters) panes::append_utf8(s, t.character);
  return s;
}

}  // namespace

TEST(FloatingCut, CharacterChunks) {
  struct Case {
    const char* name;
    CharacterChunk input;
    PaneGeom pane;
    std::vector<std::pair<size_t, std::string>> expected;  // (x, text), in output order
  } cases[] = {
      {"fully covered", chunk(U"abcd", 2), geom(0, 0, 3, 10), {}},
      {"other row", chunk(U"abcd", 2, 5), geom(0, 0, 3, 10), {{2, "abcd"}}},
      {"middle", chunk(U"abcdefgh", 2), geom(5, 0, 1, 3), {{8, "gh"}, {2, "abc"}}},
      {"last cell", chunk(U"abcd", 0), geom(3, 0, 1, 5), {{0, "abc"}}},
      {"from the left", chunk(U"abcd", 0), geom(0, 0, 1, 2), {{2, "cd"}}},
      {"wide across left edge", chunk(U"ab#c", 0), geom(3, 0, 1, 1), {{4, "c"}, {0, "ab "}}},
      {"wide across right edge", chunk(U"a#c", 0), geom(0, 0, 1, 2), {{2, " c"}}},
  };
  for (auto& c : cases) {
    FloatingPanesStack stack{{c.pane}};
    auto r = stack.visible_character_chunks({c.input}, std::nullopt);
    ASSERT_TRUE(r) << c.name;
    ASSERT_EQ(r->size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < r->size(); ++i) {
      EXPECT_EQ((*r)[i].x, c.expected[i].first) << c.name;
      EXPECT_EQ(text_of((*r)[i]), c.expected[i].second) << c.name;
    }
  }
}

TEST(FloatingCut, OwnLayerAndBelowDoNotCut) {
  FloatingPanesStack stack{{geom(0, 0, 5, 5), geom(10, 0, 5, 5)}};
  auto r = stack.visible_character_chunks({chunk(U"abc", 0), chunk(U"xyz", 10)}, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 2u);
  auto r1 = stack.visible_character_chunks({chunk(U"abc", 0), chunk(U"xyz", 10)}, 1);
  ASSERT_EQ(r1->size(), 1u);
  EXPECT_EQ(text_of((*r1)[0]), "abc");
}

TEST(FloatingCut, DrainByWidth) {
  CharacterChunk c = chunk(U"a#b", 0);
  EXPECT_TRUE(drain_by_width(c, 0).empty());
  EXPECT_EQ(c.characters.size(), 3u);
  auto taken = drain_by_width(c, 2);  // the wide character straddles
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_EQ(text_of(c), " b");
}

TEST(FloatingCut, CutBeyondTheChunkFails) {
  auto r = cut_middle_out(chunk(U"ab", 0), 1, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "failed to adjust middle segment (from 1 to 5) for wide chars: 'ab'");
}

TEST(FloatingCut, ImageRegions) {
  SixelImageChunk img;
  img.image_width = img.image_height = 20;
  FloatingPanesStack stack{{geom(1, 1, 5, 5)}};
  auto r = stack.visible_sixel_image_chunks({img}, std::nullopt, 10, 10);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].column, 0u);
  EXPECT_EQ(r[0].line, 0u);
  EXPECT_EQ(r[0].image_width, 20u);
  EXPECT_EQ(r[0].image_height, 10u);
  EXPECT_EQ(r[1].line, 1u);
  EXPECT_EQ(r[1].image_y, 10);
  EXPECT_EQ(r[1].image_width, 10u);
  EXPECT_EQ(r[1].image_height, 10u);

  FloatingPanesStack top{{geom(1, 0, 5, 5)}};
  auto t = top.visible_sixel_image_chunks({img}, std::nullopt, 10, 10);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].image_height, 0u);
  EXPECT_EQ(t[1].image_width, 10u);
  EXPECT_EQ(t[1].image_height, 20u);

  FloatingPanesStack over{{geom(0, 0, 5, 5)}};
  EXPECT_TRUE(over.visible_sixel_image_chunks({img}, std::nullopt, 10, 10).empty());
  SixelImageChunk odd = img;
  odd.image_width = 7;
  odd.column = 20;
  auto kept = over.visible_sixel_image_chunks({odd}, std::nullopt, 10, 10);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].image_width, 7u);
  // Zero-sized cells are taken as one pixel rather than dividing by zero.
  EXPECT_NO_FATAL_FAILURE(over.visible_sixel_image_chunks({img}, std::nullopt, 0, 0));
}
