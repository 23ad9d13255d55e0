#include <gtest/gtest.h>

#include <fstream>

#include "input/theme.hpp"
#include "input/web_client.hpp"
#include "kdl/reader.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

hy::kdl::Node first_node(const std::string& text) {
    auto doc = hy::kdl::read(text);
    EXPECT_TRUE(doc.ok()) << text;
    return doc.value().nodes.at(0);
}

std::string legacy(const std::string& skip = "") {
    std::string out;
    for (const char* n : {"fg", "bg", "red", "green", "yellow", "blue", "magenta", "orange", "cyan", "black", "white"}) {
        if (n != skip) out += std::string("        ") + n + " 1 2 3\n";
    }
    return out;
}

TEST(Themes, LegacyAndComponentForms) {
    auto l = Themes::from_kdl(first_node("themes {\n    old {\n" + legacy() + "    }\n}\n"), false);
    ASSERT_TRUE(l.ok()) << l.error().message();
    const Styling& s = l->get_theme("old")->styling;
    EXPECT_EQ(s.table_title.background, PaletteColor::eight_bit(0));
    EXPECT_EQ(s.text_unselected.base, PaletteColor::rgb(1, 2, 3));
    EXPECT_EQ(s.frame_unselected->base, PaletteColor::eight_bit(240));

    auto missing = Themes::from_kdl(first_node("themes {\n    old {\n" + legacy("cyan") + "    }\n}\n"), false);
    EXPECT_EQ(missing.error().kdl_error()->error_message, "Missing theme color: cyan");

    auto mixed = Themes::from_kdl(
        first_node("themes {\n    t {\n" + legacy() +
                   "        text_unselected {\n base 1\n background \"nonsense\"\n emphasis_0 2\n emphasis_1 3\n"
                   " emphasis_2 4\n emphasis_3 5\n }\n        multiplayer_user_colors {\n player_3 \"bad\"\n player_1 9\n }\n"
                   "    }\n    empty {\n    }\n}\n"),
        true);
    ASSERT_TRUE(mixed.ok()) << mixed.error().message();
    const Theme* t = mixed->get_theme("t");
    EXPECT_TRUE(t->loaded_from_file);
    EXPECT_EQ(t->styling.text_unselected.base, PaletteColor::eight_bit(1));
    EXPECT_EQ(t->styling.text_unselected.background, PaletteColor::eight_bit(0));
    EXPECT_EQ(t->styling.text_selected, default_styling().text_selected);
    EXPECT_EQ(t->styling.multiplayer_user_colors.player_1, PaletteColor::eight_bit(9));
    EXPECT_EQ(t->styling.multiplayer_user_colors.player_3, PaletteColor::eight_bit(244));
    EXPECT_EQ(mixed->get_theme("empty")->styling, default_styling());
    EXPECT_EQ(mixed->get_theme("T"), nullptr);
}

TEST(Themes, ErrorMessages) {
    struct Case {
        const char* doc;
        const char* message;
    };
    const Case cases[] = {
        {"themes\n", "no themes found"},
        {"themes {\n    t\n}\n", "empty theme"},
        {"themes {\n    t {\n        text_selected\n    }\n}\n", "Missing colors for text_selected"},
        {"themes {\n    t {\n        text_selected {\n base 1\n emphasis_0 1\n emphasis_1 1\n emphasis_2 1\n }\n    }\n}\n",
         "Missing theme color: emphasis_3"},
    };
    for (const auto& c : cases) {
        auto r = Themes::from_kdl(first_node(c.doc), false);
        ASSERT_FALSE(r.ok()) << c.doc;
        EXPECT_EQ(r.error().kdl_error()->error_message, c.message);
    }
    auto players = Themes::from_kdl(first_node("themes {\n    t {\n        multiplayer_user_colors\n    }\n}\n"), false);
    EXPECT_EQ(players->get_theme("t")->styling.multiplayer_user_colors.player_5, PaletteColor::eight_bit(0));
    EXPECT_EQ(Themes::from_string("foo 1\n").error().kdl_error()->error_message, "No theme node found in file");
}

TEST(Themes, FromDirReadsOnlyKdlFilesLaterWins) {
    testing::TempDir tmp;
    auto write = [&](const char* name, const std::string& text) { std::ofstream(tmp.path() / name) << text; };
    write("a.kdl", "themes {\n    ember {\n    }\n}\n");
    write("b.KDL", "not kdl {");
    write("c.txt", "not kdl {");
    write(".kdl", "not kdl {");
    auto r = Themes::from_dir(tmp.path());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->themes.size(), 1u);
    write("d.kdl", "themes {\n    t {\n        text_selected\n    }\n}\n");
    auto bad = Themes::from_dir(tmp.path());
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kdl_error()->src->name, (tmp.path() / "d.kdl").string());
    std::filesystem::remove(tmp.path() / "d.kdl");
    std::filesystem::create_directory(tmp.path() / "x.kdl");
    EXPECT_TRUE(Themes::from_dir(tmp.path()).error().message().starts_with("IoError: "));

    Themes a, b;
    a.themes["x"] = Theme{};
    a.themes["y"] = Theme{};
    b.themes["y"] = Theme{{}, true};
    b.themes["z"] = Theme{};
    auto m = a.merge(b);
    EXPECT_EQ(m.themes.size(), 3u);
    EXPECT_TRUE(m.get_theme("y")->loaded_from_file);
    Themes names;
    for (const char* n : {"b", "B", "a", "aa"}) names.themes[n] = Theme{};
    std::vector<std::string> order;
    for (const auto& [n, _] : names.ordered()) order.push_back(n);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "aa", "b"}));
}

TEST(WebClient, ReadsTheBlock) {
    EXPECT_EQ(*WebClientConfig::from_kdl(first_node("web_client {\n}\n")), WebClientConfig{});
    auto w = WebClientConfig::from_kdl(first_node(
        "web_client {\n font 12\n theme {\n  red 196\n  background 40 42 54\n }\n cursor_blink \"true\"\n"
        " cursor_style style=\"bar\"\n mac_option_is_meta false\n base_url \"/x\"\n}\n"));
    ASSERT_TRUE(w.ok()) << w.error().message();
    EXPECT_EQ(w->font, "monospace");
    EXPECT_EQ(w->theme->get("red"), "rgb(255, 0, 0)");
    EXPECT_EQ(w->theme->get("background"), "rgb(40, 42, 54)");
    EXPECT_FALSE(w->cursor_blink);
    EXPECT_EQ(w->cursor_style, CursorStyle::Bar);
    EXPECT_FALSE(w->mac_option_is_meta);
    EXPECT_EQ(w->base_url, "/x");
    struct Case {
        const char* doc;
        const char* message;
    };
    const Case cases[] = {
        {"web_client {\n theme\n}\n", "empty theme"},
        {"web_client {\n cursor_style \"Block\"\n}\n", "Must be 'block', 'bar' or 'underline'"},
        {"web_client {\n cursor_style\n}\n", "Must be 'block', 'bar' or 'underline'"},
        {"web_client {\n cursor_inactive_style \"none\"\n}\n",
         "Must be 'block', 'bar', 'underline', 'outline' or 'no_style'"},
    };
    for (const auto& c : cases) {
        auto r = WebClientConfig::from_kdl(first_node(c.doc));
        ASSERT_FALSE(r.ok()) << c.doc;
        EXPECT_EQ(r.error().kdl_error()->error_message, c.message);
    }
    auto empty_theme = WebClientConfig::from_kdl(first_node("web_client {\n theme {\n }\n}\n"));
    ASSERT_TRUE(empty_theme->theme);
    EXPECT_EQ(*empty_theme->theme, WebClientTheme{});
}

}  // namespace
}  // namespace korrin
