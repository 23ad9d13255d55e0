#include <gtest/gtest.h>

#include "display/bell.hpp"
#include "display/damage.hpp"
#include "display/hint_labels.hpp"
#include "display/hints.hpp"
#include "display/meter.hpp"
#include "vte_graphics/processor.hpp"
#include "display/str_shortener.hpp"
#include "renderer/atlas.hpp"
#include "renderer/renderer.hpp"

namespace marrowick {
namespace {

TEST(GpuReset, StatusKindsForTheLog) {
  EXPECT_EQ(renderer::gpu_reset_kind(GL_NO_ERROR), std::nullopt);
  EXPECT_EQ(renderer::gpu_reset_kind(0x8253), "guilty");
  EXPECT_EQ(renderer::gpu_reset_kind(0x8254), "innocent");
  EXPECT_EQ(renderer::gpu_reset_kind(0x8255), "unknown");
  EXPECT_EQ(renderer::gpu_reset_kind(0x1234), "invalid");
}

TEST(RenderMeter, AveragesTheLastTenFrames) {
  display::RenderMeter meter;
  EXPECT_EQ(meter.average(), 0.0);
  for (int i = 1; i <= 10; ++i) meter.add_sample(i * 10.0);
  EXPECT_DOUBLE_EQ(meter.average(), 55.0);
  meter.add_sample(110.0);  // replaces the oldest sample, 10
  EXPECT_DOUBLE_EQ(meter.average(), 65.0);
  { const display::RenderMeter::Sampler frame(meter); }
  EXPECT_LT(meter.average(), 65.0) << "a frame of next to no time replaced 20";
}

TEST(HintLabels, ShortLabelsFirstAndNoneIsAPrefixOfAnother) {
  display::HintLabels labels(U"abcd");
  std::vector<std::u32string> got;
  for (int i = 0; i < 15; ++i) got.push_back(labels.next());
  EXPECT_EQ(got, (std::vector<std::u32string>{U"a", U"b", U"ca", U"cb", U"da", U"db", U"cca", U"ccb", U"cda", U"cdb",
                                              U"dca", U"dcb", U"dda", U"ddb", U"ccca"}));
}

// A 5 x 40 terminal that has been fed the text.
std::unique_ptr<marrowick_terminal::Term> terminal_showing(const std::string& text) {
  auto listener = std::make_shared<marrowick_terminal::event::EventListener>();
  auto term = std::make_unique<marrowick_terminal::Term>(marrowick_terminal::TermOptions{},
                                                         marrowick_terminal::SizeInfo{5, 40, 8, 16}, listener);
  vte_graphics::ansi::Processor p;
  p.advance(*term, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return term;
}

TEST(HintState, HyperlinksArePickedByTheirAddress) {
  auto owned = terminal_showing("a \x1b]8;;https://x.example/doc\x1b\\the docs\x1b]8;;\x1b\\ and http://y.example");
  auto& term = *owned;
  display::HintState hints(U"abcd");
  // Hyperlinks alone: the linked words are one target.
  ASSERT_TRUE(hints.start(term, std::nullopt, true));
  ASSERT_EQ(hints.matches().size(), 1u);
  EXPECT_EQ(hints.matches()[0].start, (marrowick_terminal::Point{0, 2}));
  EXPECT_EQ(hints.matches()[0].end, (marrowick_terminal::Point{0, 9}));
  EXPECT_EQ(hints.input(term, U'a'), "https://x.example/doc");
  // With the address pattern too, both are offered in screen order.
  ASSERT_TRUE(hints.start(term, display::url_hint_pattern(), true));
  ASSERT_EQ(hints.matches().size(), 2u);
  EXPECT_EQ(hints.input(term, U'a'), "http://y.example");
  EXPECT_FALSE(hints.start(term, std::nullopt, false));
}

TEST(HintState, LabelsPickLinksAndUnsafeLinksAreRefused) {
  auto owned = terminal_showing("see https://a.example/x and\r\nhttp://b.example <ok>");
  auto& term = *owned;
  display::HintState hints(U"abcd");
  ASSERT_TRUE(hints.start(term, display::url_hint_pattern()));
  ASSERT_EQ(hints.matches().size(), 2u);
  // The last match has the first label.
  EXPECT_EQ(hints.labels()[1], U"a");
  EXPECT_EQ(hints.labels()[0], U"b");
  EXPECT_EQ(hints.input(term, U'b'), "https://a.example/x");
  EXPECT_FALSE(hints.active());
  ASSERT_TRUE(hints.start(term, display::url_hint_pattern()));
  EXPECT_EQ(hints.input(term, U'z'), std::nullopt);
  EXPECT_FALSE(hints.active());
  EXPECT_TRUE(display::safe_to_open("https://a.example/x"));
  EXPECT_FALSE(display::safe_to_open("https://a.example/\x1b]52;c;x"));
  EXPECT_FALSE(display::safe_to_open(""));
}

TEST(StrShortener, CutsAtEitherSide) {
  using display::shorten;
  using display::ShortenSide;
  EXPECT_EQ(shorten(U"abcdef", 4, ShortenSide::End), U"abc\u2026");
  EXPECT_EQ(shorten(U"abcdef", 4, ShortenSide::Start), U"\u2026def");
  EXPECT_EQ(shorten(U"abcd", 4, ShortenSide::End), U"abcd");
  EXPECT_EQ(shorten(U"abcd", 4, ShortenSide::Start), U"abcd");
  EXPECT_EQ(shorten(U"", 4, ShortenSide::Start), U"");
  // A wide character takes two columns and is followed by a space.
  EXPECT_EQ(shorten(U"\u4e2dx", 4, ShortenSide::End), U"\u4e2d x");
}

TEST(VisualBell, IntensityCurves) {
  using Clock = display::VisualBell::Clock;
  const auto t0 = Clock::now();
  display::VisualBell linear(marrowick_config::BellAnimation::Linear, 100);
  EXPECT_DOUBLE_EQ(linear.ring(t0), 1.0);
  EXPECT_NEAR(linear.intensity_at(t0 + std::chrono::milliseconds(50)), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(linear.intensity_at(t0 + std::chrono::milliseconds(100)), 0.0);
  EXPECT_FALSE(linear.completed(t0 + std::chrono::milliseconds(150)));
  EXPECT_TRUE(linear.completed(t0 + std::chrono::milliseconds(150)));
  display::VisualBell ease(marrowick_config::BellAnimation::Ease, 100);
  EXPECT_DOUBLE_EQ(ease.ring(t0), 0.75);
  display::VisualBell off(marrowick_config::BellAnimation::Linear, 0);
  EXPECT_DOUBLE_EQ(off.ring(t0), 0.0);
}

TEST(DamageTracker, FullFramesAndMergedLines) {
  auto size = display::SizeInfo::make(200, 200, 10, 18, 0, 0, false);
  display::DamageTracker t(size.screen_lines, size.columns);
  EXPECT_EQ(t.rects(size), (std::vector<display::DamageRect>{{0, 0, 200, 200}}));
  t.swap();
  EXPECT_TRUE(t.rects(size).empty());
  t.damage_line(3, 2, 4);
  t.damage_line(5, 0, 1);
  t.damage_line(9, 1, 1, true);
  // Lines two apart still merge: each is widened by a cell height.
  EXPECT_EQ(t.rects(size).size(), 1u);
  t.swap();
  auto next = t.rects(size);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].x, 0);
  t.swap();
  EXPECT_TRUE(t.rects(size).empty());
}

TEST(AtlasPacker, RowsFillLeftToRightThenDown) {
  renderer::AtlasPacker p;
  using Place = renderer::AtlasPacker::Place;
  auto a = std::get<Place>(p.insert(400, 20));
  auto b = std::get<Place>(p.insert(400, 30));
  auto c = std::get<Place>(p.insert(400, 10));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(b.x, 400);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 30);
  EXPECT_TRUE(std::holds_alternative<renderer::AtlasPacker::TooLarge>(p.insert(1025, 1)));
  // A glyph exactly as tall as what is left is refused: the test is strict.
  renderer::AtlasPacker q;
  q.insert(1024, 1000);
  EXPECT_TRUE(std::holds_alternative<renderer::AtlasPacker::Full>(q.insert(10, 24)));
  EXPECT_TRUE(std::holds_alternative<Place>(q.insert(10, 23)));
}

}  // namespace
}  // namespace marrowick
