#include <gtest/gtest.h>

#include "harness.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

Selection make(SelectionKind kind, Point a, CellSide sa, Point b, CellSide sb) {
  Selection s(kind, a, sa);
  s.update(b, sb);
  return s;
}

TEST(Selection, RangesTable) {
  Harness h(3, 10, 10);
  h.feed("(ab) x\r\nfoo bar\r\n");
  struct Case {
    const char* name;
    Selection sel;
    std::optional<SelectionRange> range;
  };
  const std::vector<Case> cases = {
      {"same anchor is empty", make(SelectionKind::Normal, {0, 5}, CellSide::Left, {0, 5}, CellSide::Left), std::nullopt},
      {"right then left of next cell is empty",
       make(SelectionKind::Normal, {0, 5}, CellSide::Right, {0, 6}, CellSide::Left), std::nullopt},
      {"dragged upwards", make(SelectionKind::Normal, {2, 3}, CellSide::Left, {0, 7}, CellSide::Right),
       SelectionRange{{0, 8}, {2, 2}, false}},
      {"end at column zero left side", make(SelectionKind::Normal, {0, 2}, CellSide::Left, {1, 0}, CellSide::Left),
       SelectionRange{{0, 2}, {0, 9}, false}},
      {"block normalised", make(SelectionKind::Block, {0, 6}, CellSide::Right, {2, 2}, CellSide::Left),
       SelectionRange{{0, 2}, {2, 6}, true}},
      {"semantic on bracket", make(SelectionKind::Semantic, {0, 0}, CellSide::Left, {0, 0}, CellSide::Left),
       SelectionRange{{0, 0}, {0, 3}, false}},
      {"semantic word", make(SelectionKind::Semantic, {1, 5}, CellSide::Left, {1, 5}, CellSide::Left),
       SelectionRange{{1, 4}, {1, 6}, false}},
      {"line", make(SelectionKind::Line, {1, 3}, CellSide::Left, {1, 3}, CellSide::Left),
       SelectionRange{{1, 0}, {1, 9}, false}},
      {"end above history has no range", make(SelectionKind::Normal, {-20, 0}, CellSide::Left, {-15, 1}, CellSide::Left),
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.sel.to_range(*h.term), c.range) << c.name;
  }
}

TEST(Selection, LineSelectionCoversWrappedRows) {
  Harness h(4, 4);
  h.feed("abcdefghij\r\nz");
  const Selection s = make(SelectionKind::Line, {1, 1}, CellSide::Left, {1, 1}, CellSide::Left);
  EXPECT_EQ(s.to_range(*h.term), (SelectionRange{{0, 0}, {2, 3}, false}));
  h.term->selection_mut() = s;
  EXPECT_EQ(h.term->selection_to_string(), "abcdefghij\n");
}

TEST(Selection, TextExtraction) {
  Harness h(3, 12);
  h.feed("a\tb\r\nxy  \r\nzz");
  h.term->selection_mut() = make(SelectionKind::Normal, {0, 0}, CellSide::Left, {1, 11}, CellSide::Right);
  EXPECT_EQ(h.term->selection_to_string(), "a\tb\nxy");
  h.term->selection_mut() = make(SelectionKind::Block, {0, 0}, CellSide::Left, {2, 1}, CellSide::Right);
  EXPECT_EQ(h.term->selection_to_string(), "a\nxy\nzz");
}

TEST(Selection, LeadingSpacerTakesWideCharOfNextLine) {
  Harness h(2, 3);
  h.feed("ab\xe4\xb8\xad");
  EXPECT_EQ(h.term->bounds_to_string({0, 0}, {0, 2}), "ab\xe4\xb8\xad");
}

TEST(Selection, RotationTable) {
  const Dimensions dims{10, 10, 10};
  struct Case {
    const char* name;
    Selection sel;
    Line top, bottom;
    std::int32_t delta;
    std::optional<std::pair<Point, Point>> result;
  };
  const std::vector<Case> cases = {
      {"whole screen moves into history", make(SelectionKind::Normal, {2, 1}, CellSide::Left, {3, 4}, CellSide::Right),
       0, 10, 3, std::pair{Point{-1, 1}, Point{0, 4}}},
      {"start clipped to region top", make(SelectionKind::Normal, {3, 4}, CellSide::Left, {6, 2}, CellSide::Right), 2, 8,
       2, std::pair{Point{2, 0}, Point{4, 2}}},
      {"leaves the region", make(SelectionKind::Normal, {3, 4}, CellSide::Left, {4, 2}, CellSide::Right), 2, 8, 5,
       std::nullopt},
      {"pushed past region bottom", make(SelectionKind::Normal, {6, 4}, CellSide::Left, {7, 2}, CellSide::Right), 2, 8,
       -3, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto out = c.sel.rotate(dims, c.top, c.bottom, c.delta);
    ASSERT_EQ(out.has_value(), c.result.has_value()) << c.name;
    if (out) {
      EXPECT_EQ(out->start.point, c.result->first) << c.name;
      EXPECT_EQ(out->end.point, c.result->second) << c.name;
    }
  }
}

TEST(Selection, ScrollingRegionDropsSelection) {
  Harness h(6, 5);
  h.feed("\x1b[2;4r");
  h.term->selection_mut() = make(SelectionKind::Normal, {1, 0}, CellSide::Left, {2, 3}, CellSide::Right);
  h.feed("\x1b[4H\n\n\n");
  EXPECT_FALSE(h.term->selection());
}

TEST(Selection, ContainsCellRules) {
  const SelectionRange r{{0, 2}, {1, 3}, false};
  Cell plain, wide;
  wide.flags = flags::WIDE_CHAR;
  EXPECT_FALSE(r.contains_cell(plain, {0, 2}, {0, 2}, ansi::CursorShape::Block));
  EXPECT_TRUE(r.contains_cell(plain, {0, 2}, {0, 2}, ansi::CursorShape::Underline));
  EXPECT_TRUE(r.contains_cell(wide, {0, 1}, {5, 5}, ansi::CursorShape::Block));
  EXPECT_FALSE(r.contains_cell(plain, {0, 1}, {5, 5}, ansi::CursorShape::Block));
}

}  // namespace
}  // namespace marrowick_terminal
