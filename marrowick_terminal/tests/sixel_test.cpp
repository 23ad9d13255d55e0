#include <gtest/gtest.h>

#include "harness.hpp"
#include "marrowick_terminal/sixel.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;
namespace sixel = graphics::sixel;

vte_graphics::Params params(const std::vector<std::uint16_t>& values) {
  vte_graphics::Params p;
  for (auto v : values) p.push(v);
  return p;
}

struct Decoded {
  std::optional<graphics::GraphicData> data;
  std::string error;
};

Decoded decode(const std::string& body, const std::vector<std::uint16_t>& dcs = {0, 1, 0}) {
  sixel::Parser parser(params(dcs), std::nullopt);
  for (unsigned char b : body) {
    if (auto e = parser.put(b)) return {std::nullopt, sixel::error_text(*e)};
  }
  auto result = std::move(parser).finish();
  if (auto* e = std::get_if<sixel::Error>(&result)) return {std::nullopt, sixel::error_text(*e)};
  return {std::move(std::get<0>(result).first), ""};
}

TEST(Sixel, DecoderTable) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::uint16_t> dcs;
    std::size_t width, height;
    bool opaque;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"two bands red", "#1;2;100;0;0#1~-~", {0, 1, 0}, 1, 12, true, ""},
      {"one full sixel", "~", {0, 1, 0}, 1, 6, true, ""},
      {"transparent columns", "??~", {0, 1, 0}, 3, 6, false, ""},
      {"background register zero", "??~", {0, 0, 0}, 3, 6, true, ""},
      {"repeat five", "!5~", {0, 1, 0}, 5, 6, true, ""},
      {"repeat zero draws one", "!0~", {0, 1, 0}, 1, 6, true, ""},
      {"repeat too big", "!4097~", {0, 1, 0}, 0, 0, true, "The image dimensions are too big (4097, 6)"},
      {"raster attributes", "\"1;1;20;12", {0, 1, 0}, 20, 12, false, ""},
      {"three raster parameters", "\"1;1;20", {0, 1, 0}, 0, 0, true, ""},
      {"bad hue", "#3;1;361;50;50", {0, 1, 0}, 0, 0, true, "Invalid color component 361 for register 3"},
      {"bad coordinate system", "#3;3;0;0;0", {0, 1, 0}, 0, 0, true, "Invalid color coordinate system 3 for register 3"},
      {"four parameters only select", "#3;2;50;50~", {0, 1, 0}, 1, 6, true, ""},
      {"new band grows by touched rows", "~-@", {0, 1, 0}, 1, 7, true, ""},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.body, c.dcs);
    EXPECT_EQ(d.error, c.error) << c.name;
    if (!c.error.empty()) continue;
    ASSERT_TRUE(d.data) << c.name;
    EXPECT_EQ(d.data->width, c.width) << c.name;
    EXPECT_EQ(d.data->height, c.height) << c.name;
    EXPECT_EQ(d.data->is_opaque, c.opaque) << c.name;
  }
  const Decoded red = decode("#1;2;100;0;0#1~-~");
  EXPECT_EQ((std::vector<std::uint8_t>(red.data->pixels.begin(), red.data->pixels.begin() + 4)),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  const Decoded undefined = decode("#2000;2;100;100;100~");
  EXPECT_EQ((std::vector<std::uint8_t>(undefined.data->pixels.begin(), undefined.data->pixels.begin() + 4)),
            (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(Sixel, HlsConversion) {
  EXPECT_EQ(sixel::hls_to_rgb(0, 50, 100), (Rgb{0, 0, 255}));
  EXPECT_EQ(sixel::hls_to_rgb(120, 50, 100), (Rgb{255, 0, 0}));
  EXPECT_EQ(sixel::hls_to_rgb(0, 75, 100), (Rgb{128, 128, 255}));
  EXPECT_EQ(sixel::hls_to_rgb(200, 100, 40), (Rgb{255, 255, 255}));
}

std::string sixel_image(std::size_t width_cells, std::size_t bands) {
  // Each band is 6 pixel rows; a cell is 8 x 16 pixels in the harness.
  std::string body = "\x1bPq#1;2;100;0;0#1";
  for (std::size_t b = 0; b < bands; ++b) {
    body += "!" + std::to_string(width_cells * 8) + "~";
    if (b + 1 < bands) body += "-";
  }
  return body + "\x1b\\";
}

TEST(SixelStore, InsertScrollsAndMovesCursor) {
  Harness h(4, 10);
  h.feed("\x1b[4;1H" + sixel_image(2, 6));  // 36 rows: three cell rows
  EXPECT_EQ(h.cursor(), (Point{3, 0}));
  const auto cell = h.cell_json({0, 0});
  EXPECT_EQ(cell["flags"], "GRAPHICS");
  ASSERT_EQ(cell["extra"]["graphics"].size(), 1u);
  EXPECT_EQ(cell["extra"]["graphics"][0]["texture"], 1);
  EXPECT_EQ(h.cell_json({2, 1})["extra"]["graphics"][0]["offset_y"], 32);
  EXPECT_EQ(h.cell_json({2, 1})["extra"]["graphics"][0]["offset_x"], 8);
  EXPECT_TRUE(h.cell_json({0, 2})["extra"].is_null());
  const auto queues = h.term->graphics().take_queues();
  ASSERT_EQ(queues.pending.size(), 1u);
  EXPECT_EQ(queues.pending[0].id, 1u);
}

TEST(SixelStore, TextOverPieceQueuesClear) {
  Harness h(4, 10);
  h.feed(sixel_image(1, 1));
  (void)h.term->graphics().take_queues();
  h.feed("\x1b[1;1Hx");
  auto queues = h.term->graphics().take_queues();
  ASSERT_EQ(queues.clear_subregions.size(), 1u);
  EXPECT_EQ(queues.clear_subregions[0], (graphics::ClearSubregion{1, 0, 0}));
  ASSERT_EQ(queues.remove_queue.size(), 1u);
  EXPECT_EQ(queues.remove_queue[0], 1u);
}

TEST(SixelStore, SameImageTwiceKeepsOnePiece) {
  Harness h(6, 10);
  h.feed("\x1b[1;1H" + sixel_image(2, 3) + "\x1b[1;1H" + sixel_image(2, 3));
  EXPECT_EQ(h.cell_json({0, 0})["extra"]["graphics"].size(), 1u);
  EXPECT_EQ(h.cell_json({0, 0})["extra"]["graphics"][0]["texture"], 2);
  EXPECT_EQ(h.cell_json({1, 1})["extra"]["graphics"].size(), 1u);
}

TEST(SixelStore, DisplayModeAndCursorRight) {
  Harness h(2, 10);
  h.feed("\x1b[?80h\x1b[2;5H" + sixel_image(1, 9));
  EXPECT_EQ(h.cursor(), (Point{1, 4}));
  EXPECT_EQ(h.cell_json({1, 0})["flags"], "GRAPHICS");

  Harness r(4, 10);
  r.feed("\x1b[?8452h" + sixel_image(3, 1));
  EXPECT_EQ(r.cursor(), (Point{0, 3}));
}

TEST(SixelStore, OversizedImageUsesNoId) {
  Harness h(4, 10);
  h.feed("\x1bPq\"1;1;4097;1\x1b\\" + sixel_image(1, 1));
  EXPECT_EQ(h.cell_json({0, 0})["extra"]["graphics"][0]["texture"], 1);
}

TEST(SixelStore, GraphicsAttributeReplies) {
  Harness h(24, 80);
  h.feed("\x1b[?1;4S\x1b[?3;1S\x1b[?2;4S\x1b[?1;0S");
  EXPECT_EQ(h.listener->pty_writes(), "\x1b[?1;0;1024S\x1b[?3;1S\x1b[?2;0;4096;4096S\x1b[?1;2S");
  h.feed("\x1b[?2;1S");
  const auto& req = std::get<event::TextAreaSizeRequest>(h.listener->events.back());
  EXPECT_EQ((*req.format)(WindowSize{24, 80, 10, 20}), "\x1b[?2;0;800;480S");
  EXPECT_EQ((*req.format)(WindowSize{24, 500, 10, 20}), "\x1b[?2;0;4096;480S");
}

TEST(SixelStore, PiecesAfterTerminalGoneQueueNothing) {
  Cell survivor;
  {
    Harness h(4, 10);
    h.feed(sixel_image(1, 1));
    survivor = h.term->grid()[Point{0, 0}];
  }
  survivor = Cell{};  // discarding must not fail
  SUCCEED();
}

}  // namespace
}  // namespace marrowick_terminal
