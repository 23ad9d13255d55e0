#include <gtest/gtest.h>

#include "harness.hpp"
#include "marrowick_terminal/vi_mode.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;
using vi_mode::ViMotion;

TEST(ViMode, MotionsTable) {
  Harness h(5, 10);
  // Row 0 wraps into row 1.
  h.feed("one two thrXYZ\r\n\r\nabc  \r\n(x)");
  struct Case {
    const char* name;
    Point from;
    ViMotion motion;
    Point to;
  };
  const std::vector<Case> cases = {
      {"up at top stays", {0, 3}, ViMotion::Up, {0, 3}},
      {"down at bottom stays", {4, 3}, ViMotion::Down, {4, 3}},
      {"left at unwrapped start stays", {3, 0}, ViMotion::Left, {3, 0}},
      {"left at wrapped start goes up", {1, 0}, ViMotion::Left, {0, 9}},
      {"right on wrapped last cell", {0, 9}, ViMotion::Right, {1, 0}},
      {"right on unwrapped last cell stays", {3, 9}, ViMotion::Right, {3, 9}},
      {"first from middle", {1, 2}, ViMotion::First, {1, 0}},
      {"first from column zero goes to run start", {1, 0}, ViMotion::First, {0, 0}},
      {"last goes to last letter", {3, 0}, ViMotion::Last, {3, 2}},
      {"last again goes to last column", {3, 2}, ViMotion::Last, {3, 9}},
      {"word right crosses words", {0, 1}, ViMotion::WordRight, {0, 4}},
      {"word right end", {0, 2}, ViMotion::WordRightEnd, {0, 6}},
      {"word left", {0, 5}, ViMotion::WordLeft, {0, 4}},
      {"bracket jumps", {4, 0}, ViMotion::Bracket, {4, 2}},
      {"bracket on letter stays", {4, 1}, ViMotion::Bracket, {4, 1}},
      {"paragraph up", {4, 1}, ViMotion::ParagraphUp, {2, 0}},
      {"paragraph up without blank line", {1, 1}, ViMotion::ParagraphUp, {0, 0}},
      {"paragraph down", {0, 1}, ViMotion::ParagraphDown, {2, 0}},
      {"middle", {0, 0}, ViMotion::Middle, {1, 0}},
      {"low", {0, 0}, ViMotion::Low, {4, 0}},
      {"semantic right stops before escape", {0, 0}, ViMotion::SemanticRight, {0, 4}},
  };
  for (const auto& c : cases) {
    const auto out = vi_mode::motion(*h.term, ViModeCursor{c.from}, c.motion);
    EXPECT_EQ(out.point, c.to) << c.name;
  }
}

TEST(ViMode, NamesAndToggle) {
  EXPECT_EQ(vi_mode::motion_from_name("semanticrightend"), ViMotion::SemanticRightEnd);
  EXPECT_FALSE(vi_mode::motion_from_name("Up"));
  EXPECT_EQ(vi_mode::motion_debug_name(ViMotion::ParagraphDown), "ParagraphDown");

  Harness h(3, 5, 10);
  h.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf");
  h.term->scroll_display(Scroll{ScrollKind::Top, 0});
  h.term->toggle_vi_mode();
  EXPECT_EQ(h.term->vi_cursor().point, (Point{-3, 0}));
  EXPECT_EQ(h.listener->texts().back(), "CursorBlinkingChange");
}

TEST(ViMode, ScrollDisplayAndDamage) {
  Harness h(3, 5, 10);
  h.feed("a\r\nb\r\nc\r\nd");
  h.term->scroll_display(Scroll::by(5));
  EXPECT_EQ(h.term->grid().display_offset(), 1u);
  h.term->reset_damage();
  h.term->scroll_display(Scroll::by(-1));
  EXPECT_TRUE(h.term->damage().full);
  h.term->reset_damage();
  h.term->scroll_to_point({-1, 0});
  EXPECT_EQ(h.term->grid().display_offset(), 1u);
}

TEST(ViMode, PartialDamageSkipsHiddenLines) {
  Harness h(5, 5, 10);
  for (int i = 0; i < 8; ++i) h.feed("x\r\n");
  h.term->scroll_display(Scroll::by(3));
  h.term->damage();
  h.term->reset_damage();
  h.feed("\x1b[5;1H\x1b[1;1H");
  const auto report = h.term->damage();
  ASSERT_FALSE(report.full);
  for (const auto& b : report.lines) EXPECT_LT(b.line, 5u);
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.lines.front().line, 3u);
}

}  // namespace
}  // namespace marrowick_terminal
