#include <gtest/gtest.h>

#include "harness.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

constexpr const char* BLANK =
    R"({"c":" ","fg":{"Named":"Foreground"},"bg":{"Named":"Background"},"flags":"","extra":null})";

TEST(Dump, BlankGridIsExact) {
  Grid g(2, 3, 0);
  const std::string row = std::string("{\"inner\":[") + BLANK + "," + BLANK + "," + BLANK + "],\"occ\":0}";
  EXPECT_EQ(grid_to_json(prepare_dump(g)),
            "{\"raw\":{\"inner\":[" + row + "," + row +
                "],\"zero\":0,\"visible_lines\":2,\"len\":2},\"columns\":3,\"lines\":2,\"display_offset\":0,"
                "\"max_scroll_limit\":0}");
}

TEST(Dump, PreparedCopyHoldsWholeHistory) {
  Harness h(2, 2, 5);
  h.feed("a\r\nb\r\nc");
  const Grid prepared = prepare_dump(h.term->grid());
  const auto j = nlohmann::json::parse(grid_to_json(prepared));
  EXPECT_EQ(j["raw"]["inner"].size(), 7u);
  EXPECT_EQ(j["raw"]["zero"], 0);
  EXPECT_EQ(j["raw"]["len"], 7);
  // Bottom screen line first.
  EXPECT_EQ(j["raw"]["inner"][0]["inner"][0]["c"], "c");
  EXPECT_EQ(j["raw"]["inner"][2]["inner"][0]["c"], "a");
  EXPECT_EQ(config_to_json(prepared), "{\"history_size\":5}");
}

TEST(Dump, CellForms) {
  Harness h(1, 8);
  h.feed("e\xcc\x81\x1b[38;2;1;2;3;48;5;9;4;58;5;1mx");
  // The text as written: the keys in their own order, not re-serialised.
  EXPECT_EQ(cell_to_json(h.term->grid()[Point{0, 0}]),
            R"({"c":"e","fg":{"Named":"Foreground"},"bg":{"Named":"Background"},"flags":"",)"
            R"("extra":{"zerowidth":["́"],"underline_color":null,"hyperlink":null}})");
  EXPECT_EQ(cell_to_json(h.term->grid()[Point{0, 0}]).find("\"graphics\""), std::string::npos);
  EXPECT_EQ(cell_to_json(h.term->grid()[Point{0, 1}]),
            R"({"c":"x","fg":{"Spec":{"r":1,"g":2,"b":3}},"bg":{"Indexed":9},"flags":"UNDERLINE",)"
            R"("extra":{"zerowidth":[],"underline_color":{"Indexed":1},"hyperlink":null}})");
}

TEST(Dump, SizeAndPolicyText) {
  EXPECT_EQ(term_size_to_json({80, 24, 8.0f, 16.0f}),
            R"({"columns":80,"screen_lines":24,"cell_width":8.0,"cell_height":16.0})");
  EXPECT_EQ(osc52_text(Osc52::OnlyPaste), "onlypaste");
  EXPECT_EQ(osc52_from_text("copypaste"), Osc52::CopyPaste);
  EXPECT_FALSE(osc52_from_text("Copy"));
}

}  // namespace
}  // namespace marrowick_terminal
