// Plugin UI components drawn as terminal output, and the loading text.
#include <gtest/gtest.h>

#include "ui/components.hpp"
#include "ui/loading_indication.hpp"

using namespace korrin;
using namespace korrin::ui;

namespace {

Styling colours() {
  Styling s;
  s.text_selected.base = PaletteColor::eight_bit(10);
  s.text_selected.background = PaletteColor::eight_bit(11);
  s.text_selected.emphasis_0 = PaletteColor::eight_bit(12);
  s.text_selected.emphasis_3 = PaletteColor::eight_bit(13);
  s.exit_code_error.base = PaletteColor::eight_bit(66);
  s.exit_code_success.emphasis_0 = PaletteColor::eight_bit(77);
  return s;
}

std::string strip(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i])) ) ++i;
      if (i < s.size() && s[i] == '[') ++i;
      while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

Result<std::string> render(std::string name, std::vector<std::string> items,
                           std::optional<Coordinates> at = std::nullopt, std::optional<size_t> columns = {},
                           std::optional<size_t> rows = {}) {
  panes::UiComponentRequest r;
  r.name = std::move(name);
  r.items = std::move(items);
  r.coordinates = at;
  r.columns = columns;
  r.rows = rows;
  Style style;
  style.colors = colours();
  return render_ui_component(r, style, false);
}

}  // namespace

TEST(UiComponents, TextParameters) {
  auto t = parse_text_param("x0,1$104,105");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->selected);
  EXPECT_EQ(t->text, "hi");
  ASSERT_EQ(t->indices.size(), 2u);
  EXPECT_EQ(t->indices[0], (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(t->indices[1].empty());
  EXPECT_FALSE(parse_text_param("104,,105"));
  EXPECT_FALSE(parse_text_param("300"));
  EXPECT_EQ(parse_text_param("z+104")->text, "h");
  EXPECT_TRUE(parse_text_param("z+104")->opaque);
  auto items = parse_nested_list_items({"|||", "||104", "bad"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].indentation_level, 2u);
}

TEST(UiComponents, SelectedTextAtCoordinates) {
  auto r = render("text", {"x0$104,105"}, Coordinates{5, 2, 10, std::nullopt});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rfind("\x1b[3;6H", 0), 0u);
  EXPECT_NE(r->find("\x1b[38;5;12m"), std::string::npos);  // the h in emphasis 0
  EXPECT_EQ(strip(*r), "hi        ");
}

TEST(UiComponents, WidthCutsBeforeOverflow) {
  // "a", a wide character, "b" in a width of 2: the wide character would overflow.
  auto r = render("text", {"97,228,184,173,98"}, Coordinates{0, 0, 2, std::nullopt});
  EXPECT_EQ(strip(*r), "a ");
}

TEST(UiComponents, EmphasisPrecedence) {
  Text t{"ab", {{0, 1}, {}, {}, {0}, {}, {}, {1}, {1}}, false, false};
  StyleDeclaration d = colours().text_selected;
  auto [out, width] = stringify_text(t, std::nullopt, std::nullopt, d, colours(), panes::CharacterStyles{});
  EXPECT_EQ(width, 2u);
  EXPECT_NE(out.find("\x1b[38;5;13m"), std::string::npos);  // a: levels 0 and 3 give emphasis 3
  EXPECT_NE(out.find("\x1b[38;5;66m"), std::string::npos);  // b: levels 6 and 7 give the error colour
}

TEST(UiComponents, TablesListsAndRibbons) {
  std::vector<std::string> cells;
  for (char c = 'a'; c < 'a' + 7; ++c) cells.push_back(std::to_string(static_cast<int>(c)));
  auto t = render("table", cells, std::nullopt, 3, 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(strip(*t), "a b c\n\rd e f\n\rg\n\r");
  auto two = render("table", cells, Coordinates{0, 0, std::nullopt, 2}, 3, 1);
  EXPECT_EQ(strip(*two), "a b cd e f");

  auto list = render("nested_list", {"97", "|98", "||99"});
  ASSERT_TRUE(list);
  EXPECT_EQ(strip(*list), " > a    \n\r   - b  \n\r     > c");

  auto rib = render("ribbon", {"104,105"});
  EXPECT_EQ(strip(*rib), " hi ");
}

TEST(UiComponents, Errors) {
  struct Case {
    const char* name;
    Result<std::string> result;
    const char* message;
  } cases[] = {
      {"unknown", render("blink", {}), "Unknown component: blink"},
      {"text without text", render("text", {"1,,2"}), "text must have, well, text..."},
      {"ribbon without text", render("ribbon", {}), "a ribbon must have text"},
      {"no columns", render("table", {}, std::nullopt, std::nullopt, 1), "table must have columns"},
      {"no rows", render("table", {}, std::nullopt, 2, std::nullopt), "table must have rows"},
      {"zero columns with cells", render("table", {"97"}, std::nullopt, 0, 1), "table must have columns"},
  };
  for (auto& c : cases) {
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_EQ(c.result.error().display(), c.message) << c.name;
  }
}

TEST(LoadingIndication, Texts) {
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  panes::LoadingIndication l;
  l.plugin_name = "tab-bar";
  l.animation_offset = 2;
  l.started_at = now - 1s;
  EXPECT_EQ(l.text_at(now), "Loading tab-bar.. ");
  l.started_at = now - 100ms;
  EXPECT_EQ(l.text_at(now), "");
  l.started_at.reset();
  l.animation_offset = 0;
  EXPECT_EQ(l.text_at(now), "Loading tab-bar ");
  l.error = "a\nb";
  l.started_at = now - 10ms;
  EXPECT_EQ(l.text_at(now),
            "\n\r\x1b[1mERROR: \x1b[0m a\n\rb\n\r\x1b[1mERROR IN PLUGIN - check logs for more info\x1b[0m");
  panes::LoadingIndication coloured;
  coloured.plugin_name = "x";
  coloured.terminal_emulator_colors = colours();
  EXPECT_EQ(coloured.text_at(now), "Loading \x1b[1m\x1b[38;5;77mx\x1b[0m ");
}
