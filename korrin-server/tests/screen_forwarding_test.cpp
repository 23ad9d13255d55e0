// Forwarding pane queries to the host terminal, one at a time.
#include <gtest/gtest.h>

#include "screen_forwarding.hpp"

using namespace korrin;
using namespace korrin::screen;
using Kind = HostQuery::Kind;

namespace {
HostQuery q(Kind k, uint8_t index = 0, panes::Terminator t = panes::Terminator::St) { return HostQuery{k, index, t}; }
}  // namespace

TEST(HostQueryForwarder, QueryBytes) {
  EXPECT_EQ(HostQueryForwarder::query_bytes(q(Kind::TextAreaPixelSize)), "\x1b[14t");
  EXPECT_EQ(HostQueryForwarder::query_bytes(q(Kind::CharacterCellPixelSize)), "\x1b[16t");
  EXPECT_EQ(HostQueryForwarder::query_bytes(q(Kind::DefaultForeground, 0, panes::Terminator::Bel)), "\x1b]10;?\x07");
  EXPECT_EQ(HostQueryForwarder::query_bytes(q(Kind::PaletteRegister, 12)), "\x1b]4;12;?\x1b\\");
}

TEST(HostQueryForwarder, OneAtATimeAndStaleReplies) {
  HostQueryForwarder f;
  auto first = f.on_query(PaneId::terminal(1), q(Kind::TextAreaPixelSize), std::nullopt);
  ASSERT_TRUE(first.dispatch);
  EXPECT_EQ(first.dispatch->first, 1u);
  auto second = f.on_query(PaneId::terminal(2), q(Kind::CharacterCellPixelSize), std::nullopt);
  EXPECT_FALSE(second.dispatch);
  EXPECT_EQ(f.queued(), 1u);

  auto answered = f.on_reply(1, "\x1b[4;10;20t");
  ASSERT_TRUE(answered.resume);
  EXPECT_EQ(answered.resume->first, PaneId::terminal(1));
  EXPECT_EQ(answered.resume->second, "\x1b[4;10;20t");
  ASSERT_TRUE(answered.dispatch);  // the queued query goes out with its own token
  EXPECT_EQ(answered.dispatch->first, 2u);
  EXPECT_TRUE(answered.render);

  // The first query's timer fires late: stale, nothing changes.
  auto stale = f.on_reply(1, "");
  EXPECT_FALSE(stale.resume);
  EXPECT_FALSE(stale.dispatch);
  EXPECT_EQ(f.in_flight(), 2u);
}

TEST(HostQueryForwarder, TimeoutAnswersFromRecordedState) {
  HostQueryForwarder f;
  f.record_pixel_dimensions(PixelDimensions{std::nullopt, SizeInPixels{8, 16}});
  f.record_background("#1f2030");
  f.record_foreground("not a colour");
  f.record_color_register(3, "rgb:aa/bb/cc");
  struct Case {
    HostQuery query;
    std::string answer;
  } cases[] = {
      {q(Kind::CharacterCellPixelSize), "\x1b[6;16;8t"},
      {q(Kind::TextAreaPixelSize), ""},
      {q(Kind::DefaultBackground, 0, panes::Terminator::Bel), "\x1b]11;rgb:1f1f/2020/3030\x07"},
      {q(Kind::DefaultBackground), "\x1b]11;rgb:1f1f/2020/3030\x1b\\"},
      {q(Kind::DefaultForeground), ""},
      {q(Kind::PaletteRegister, 3), "\x1b]4;3;rgb:aa/bb/cc\x1b\\"},
      {q(Kind::PaletteRegister, 4), ""},
  };
  for (const auto& c : cases) {
    auto sent = f.on_query(PaneId::terminal(7), c.query, std::nullopt);
    ASSERT_TRUE(sent.dispatch);
    auto fx = f.on_reply(sent.dispatch->first, "");
    ASSERT_TRUE(fx.resume);
    EXPECT_EQ(fx.resume->second, c.answer);
  }
}

TEST(HostQueryForwarder, TokensSkipZeroAndThemeIsAnsweredLocally) {
  HostQueryForwarder f;
  f.set_next_token_for_tests(UINT32_MAX);
  auto a = f.on_query(PaneId::terminal(1), q(Kind::TextAreaPixelSize), std::nullopt);
  EXPECT_EQ(a.dispatch->first, UINT32_MAX);
  f.on_reply(UINT32_MAX, "x");
  auto b = f.on_query(PaneId::terminal(1), q(Kind::TextAreaPixelSize), std::nullopt);
  EXPECT_EQ(b.dispatch->first, 1u);

  auto dark = f.on_query(PaneId::terminal(3), q(Kind::ColorPaletteMode), HostTerminalThemeMode::Dark);
  EXPECT_FALSE(dark.dispatch);
  EXPECT_EQ(dark.resume->second, "\x1b[?997;1n");
  auto unknown = f.on_query(PaneId::terminal(3), q(Kind::ColorPaletteMode), std::nullopt);
  EXPECT_EQ(unknown.resume->second, "");
  EXPECT_FALSE(f.on_query(PaneId::plugin(3), q(Kind::ColorPaletteMode), HostTerminalThemeMode::Light).resume);
}

TEST(HostQueryForwarder, PluginPanesGetNoReply) {
  HostQueryForwarder f;
  auto a = f.on_query(PaneId::plugin(1), q(Kind::TextAreaPixelSize), std::nullopt);
  auto fx = f.on_reply(a.dispatch->first, "abc");
  EXPECT_FALSE(fx.resume);
  EXPECT_FALSE(f.in_flight());
}
