// The exact VT strings clients receive for small renders.
#include <gtest/gtest.h>

#include "output/output.hpp"

using namespace korrin;
using namespace korrin::output;
using panes::AnsiCode;
using panes::RcCharacterStyles;

namespace {

CharacterChunk chunk_of(const std::string& text, size_t x, size_t y, const CharacterStyles* styles = nullptr) {
  CharacterChunk c;
  c.x = x;
  c.y = y;
  for (char ch : text) {
    TerminalCharacter t = TerminalCharacter::of(static_cast<char32_t>(ch), RcCharacterStyles{});
    if (styles) t.styles = RcCharacterStyles(*styles);
    c.characters.push_back(t);
  }
  return c;
}

CharacterStyles partial() { return unknown_styles(false); }

std::string changed(CharacterStyles current, const CharacterStyles& next,
                    const panes::PaletteChanges* overrides = nullptr) {
  std::string out;
  write_changed_styles(current, next, overrides, nullptr, false, out);
  return out;
}

}  // namespace

TEST(OutputSerialize, UnstyledLetterAndHyperlinkEnd) {
  for (bool links : {false, true}) {
    Output out(nullptr, nullptr, false, links);
    out.add_clients({1}, std::make_shared<panes::LinkHandler>(), std::nullopt);
    ASSERT_TRUE(out.add_character_chunks_to_client(1, {chunk_of("ab", 0, 0)}, std::nullopt));
    auto r = out.serialize();
    ASSERT_TRUE(r);
    const std::string link_end = links ? "\x1b]8;;\x1b\\" : "";
    EXPECT_EQ(r->at(1), "\x1b[1;1H\x1b[m\x1b[m" + link_end + "ab");
  }
}

TEST(OutputSerialize, FullClientStringOrder) {
  auto store = std::make_shared<panes::SixelImageStore>();
  panes::SixelImage img;
  img.width = img.height = 6;
  img.pixels.assign(36, 0xFFFF0000u);
  const uint32_t id = store->insert(img);
  auto cell = std::make_shared<std::optional<panes::SizeInPixels>>(panes::SizeInPixels{6, 6});
  Output out(store, cell, false, false);
  out.add_clients({7}, nullptr, std::nullopt);
  out.add_pre_vte_instruction_to_multiple_clients(std::vector<ClientId>{7}, "P");
  CharacterStyles s = partial();
  s.fg = AnsiCode::named(1);
  s.bold = AnsiCode::set();
  ASSERT_TRUE(out.add_character_chunks_to_client(7, {chunk_of("hi", 2, 1, &s)}, std::nullopt));
  SixelImageChunk image;
  image.column = 0;
  image.line = 4;
  image.image_width = image.image_height = 6;
  image.image_id = id;
  out.add_sixel_image_chunks_to_client(7, {image}, std::nullopt);
  out.add_post_vte_instruction_to_client(7, "Q");
  const std::string encoded = *store->serialised(id, panes::PixelRect{0, 0, 6, 6});
  auto r = out.serialize();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->at(7), "P\x1b[2;3H\x1b[m\x1b[31m\x1b[1mhi\x1b[s\x1b[5;1H\x1b[m" + encoded + "\x1b[uQ");
}

TEST(OutputSerialize, OnlyRegisteredClientsGetStrings) {
  Output out;
  out.add_pre_vte_instruction_to_client(3, "x");
  EXPECT_TRUE(out.add_character_chunks_to_client(3, {chunk_of("a", 0, 0)}, std::nullopt));
  EXPECT_TRUE(out.has_pending_output());
  auto r = out.serialize();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  // A chunk without characters is only its cursor move.
  out.add_clients({3}, nullptr, std::nullopt);
  ASSERT_TRUE(out.add_character_chunks_to_client(3, {CharacterChunk{}}, std::nullopt));
  EXPECT_EQ(out.serialize()->at(3), "x\x1b[1;1H\x1b[m");
}

TEST(OutputSerialize, TwoClientsOfDifferentSizes) {
  Output out;
  out.add_clients({1, 2}, nullptr, std::nullopt);
  for (ClientId c : {1, 2}) ASSERT_TRUE(out.add_character_chunks_to_client(c, {chunk_of("abcd", 0, 0), chunk_of("ef", 0, 2)}, std::nullopt));
  out.cursor_position = std::pair<size_t, size_t>{3, 2};
  Output watcher = out;
  auto small = watcher.serialize_with_size_constraints(Size{2, 3}, Size{3, 4});
  ASSERT_TRUE(small);
  // Smaller than the screen: rows and columns beyond it cut, cursor hidden.
  EXPECT_EQ(small->at(2), "\x1b[1;1H\x1b[m\x1b[mabc\x1b[?25l");
  Output big_copy = out;
  auto big = big_copy.serialize_with_size_constraints(Size{4, 6}, Size{3, 4});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->at(1),
            "\x1b[1;5H\x1b[m\x1b[K\x1b[2;5H\x1b[m\x1b[K\x1b[3;5H\x1b[m\x1b[K\x1b[4;1H\x1b[m\x1b[J"
            "\x1b[1;1H\x1b[m\x1b[mabcd\x1b[3;1H\x1b[m\x1b[mef");
  auto plain = out.serialize();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->at(1), "\x1b[1;1H\x1b[m\x1b[mabcd\x1b[3;1H\x1b[m\x1b[mef");
  EXPECT_EQ(plain->at(2), plain->at(1));
}

TEST(OutputSerialize, StyleDifferences) {
  CharacterStyles all_reset = CharacterStyles::make_reset(false);
  CharacterStyles bright = partial();
  bright.fg = AnsiCode::named(9);
  CharacterStyles idx_bg = partial();
  idx_bg.bg = AnsiCode::indexed(200);
  CharacterStyles bold_undim = partial();
  bold_undim.bold = AnsiCode::set();
  bold_undim.dim = AnsiCode::reset();
  struct Case {
    const char* name;
    CharacterStyles next;
    std::string expected;
  } cases[] = {
      {"all reset", all_reset, "\x1b[m"},
      {"bright foreground", bright, "\x1b[91m"},
      {"indexed background", idx_bg, "\x1b[48;5;200m"},
      {"bold with dim reset", bold_undim, "\x1b[1m\x1b[22m\x1b[1m"},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(partial(), c.next), c.expected) << c.name;

  // Equal styles write nothing; an unchanged attribute is not repeated.
  EXPECT_EQ(changed(bright, bright), "");
  CharacterStyles both = bright;
  both.bold = AnsiCode::set();
  EXPECT_EQ(changed(bright, both), "\x1b[1m");

  panes::PaletteChanges overrides{};
  overrides[5] = AnsiCode::rgb(1, 2, 3);
  CharacterStyles five = partial();
  five.fg = AnsiCode::indexed(5);
  EXPECT_EQ(changed(partial(), five, &overrides), "\x1b[38;2;1;2;3m");
}

TEST(OutputSerialize, HighlightsAndDefaultColours) {
  CharacterChunk c = chunk_of("abc", 0, 0);
  panes::HighlightSelection high;
  high.selection.start = {0, 1};
  high.selection.end = {0, 2};
  high.background = AnsiCode::indexed(4);
  high.layer = HighlightLayer::ActionFeedback;
  panes::HighlightSelection low = high;
  low.background = AnsiCode::indexed(9);
  low.selection.end = {0, 3};
  low.layer = HighlightLayer::Hint;
  panes::HighlightSelection bold_only;
  bold_only.selection.start = {0, 1};
  bold_only.selection.end = {0, 2};
  bold_only.bold = true;
  c.highlights = {high, low};
  c.default_foreground = AnsiCode::indexed(7);
  auto r = serialize_chunks({c}, nullptr, nullptr, nullptr, false, false, std::nullopt);
  ASSERT_TRUE(r);
  // From "nothing known", every reset attribute of the cell is written.
  EXPECT_EQ(*r,
            "\x1b[1;1H\x1b[m\x1b[38;5;7m\x1b[49m\x1b[29m\x1b[28m\x1b[27m\x1b[25m\x1b[25m\x1b[22m\x1b[24m\x1b[22m"
            "\x1b[23ma\x1b[48;5;4mb\x1b[48;5;9mc");

  CharacterChunk d = chunk_of("ab", 0, 0);
  d.highlights = {bold_only};
  auto r2 = serialize_chunks({d}, nullptr, nullptr, nullptr, false, false, std::nullopt);
  EXPECT_EQ(*r2, "\x1b[1;1H\x1b[m\x1b[ma\x1b[1mb");
}

TEST(OutputSerialize, ImagesDroppedWhileCellSizeUnknown) {
  Output out;
  out.add_clients({1}, nullptr, std::nullopt);
  SixelImageChunk image;
  out.add_sixel_image_chunks_to_client(1, {image}, std::nullopt);
  EXPECT_FALSE(out.has_pending_output());
}

TEST(OutputSerialize, RowsAsStyledText) {
  std::vector<panes::Row> rows(2);
  rows[0].columns.push_back(TerminalCharacter::of('x', RcCharacterStyles{}));
  rows[1].columns.push_back(TerminalCharacter::of('y', RcCharacterStyles{}));
  EXPECT_EQ(serialize_rows(rows, false, std::nullopt), "\n\r\x1b[mx\n\r\x1b[my");
  EXPECT_EQ(serialize_rows(rows, false, Size{1, 5}), "\n\r\x1b[mx");
}
