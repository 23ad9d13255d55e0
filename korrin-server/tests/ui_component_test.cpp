#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

TEST(UiComponents, ParsingTable) {
  struct Case {
    std::string description;
    std::string error;
  } cases[] = {
      {"text", "text must have, well, text..."},
      {"text;5/2//;item", ""},
      {"text;/2/3/4;item", "Failed to parse x coordinates for string: \"/2/3/4\""},
      {"text;5//3/4;item", "Failed to parse y coordinates for string: \"5//3/4\""},
      {"table;x;2", "table must have columns"},
      {"table;2", "table must have rows"},
      {"table;2;1;a;b", ""},
      {"ribbon", "a ribbon must have text"},
      {"Text;a", "Unknown component: Text"},
      {"nested_list", ""},
  };
  for (const auto& c : cases) {
    auto r = parse_ui_component(c.description);
    EXPECT_EQ(r.error, c.error) << c.description;
    EXPECT_EQ(r.request.has_value(), c.error.empty()) << c.description;
  }
  auto coords = parse_ui_component("text;5/2//;item").request->coordinates;
  ASSERT_TRUE(coords);
  EXPECT_EQ(coords->x, 5u);
  EXPECT_EQ(coords->y, 2u);
  EXPECT_FALSE(coords->width);
  auto plain = parse_ui_component("text;no coordinates").request;
  EXPECT_FALSE(plain->coordinates);
  EXPECT_EQ(plain->items, std::vector<std::string>{"no coordinates"});
  EXPECT_EQ(parse_ui_component("Te\xffxt").error, "Unknown component: Te\xef\xbf\xbdxt");
}

TEST(UiComponents, RenderedTextIsDrawnLikeProgramOutput) {
  Term t(5, 20);
  t.grid.ui_renderer = [](const UiComponentRequest& r, const Style&, bool) {
    return "\x1b[" + std::to_string(r.coordinates->y + 1) + ";" + std::to_string(r.coordinates->x + 1) + "H" +
           r.items[0];
  };
  t << "\x1bPztext;3/1//;hello\x1b\\";
  EXPECT_EQ(t.line(1), "   hello");
  t << "\x1bPzbogus\x1b\\";
  EXPECT_EQ(t.line(1), "   hello");
  EXPECT_FALSE(t.grid.ui_component_bytes);
}

}  // namespace
}  // namespace korrin::panes
