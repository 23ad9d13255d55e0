#include <gtest/gtest.h>

#include "envs.hpp"
#include "kdl/reader.hpp"
#include "kdl/style_kdl.hpp"
#include "kdl/writer.hpp"

namespace korrin {
namespace {

hy::kdl::Node holder(const std::string& children) {
    auto doc = hy::kdl::read("theme {\n" + children + "\n}\n");
    EXPECT_TRUE(doc.ok()) << children;
    return doc.value().nodes.at(0);
}

TEST(PaletteColorKdl, ReadsEveryColourForm) {
    struct Case {
        const char* node;
        std::optional<PaletteColor> color;
        const char* error;
    };
    const Case cases[] = {
        {"red 255 0 0", PaletteColor::rgb(255, 0, 0), ""},
        {"red 256 0 -1", PaletteColor::rgb(0, 0, 255), ""},
        {"red 0xff 0 0", PaletteColor::rgb(255, 0, 0), ""},
        {"red \"#F80\"", PaletteColor::rgb(255, 136, 0), ""},
        {"red \"#ff8800\"", PaletteColor::rgb(255, 136, 0), ""},
        {"red 196", PaletteColor::eight_bit(196), ""},
        {"red \"#ff880\"", std::nullopt, "Failed to parse color"},
        {"red \"#gg0000\"", std::nullopt, "Failed to parse hex color"},
        {"red \"#gg0\"", std::nullopt, "Failed to parse hex color"},
        {"red 1.5", std::nullopt, "Failed to parse color"},
        {"red true", std::nullopt, "Failed to parse color"},
        {"red 1 2", std::nullopt, "Failed to parse color"},
        {"red", std::nullopt, "Failed to parse color"},
        {"red \"1\" 2 3", std::nullopt, "invalid rgb color"},
        {"blue 1", std::nullopt, "Missing theme color: red"},
    };
    for (const auto& c : cases) {
        auto h = holder(c.node);
        auto r = palette_color_from_kdl("red", h);
        if (c.color) {
            ASSERT_TRUE(r.ok()) << c.node;
            EXPECT_EQ(*r, *c.color) << c.node;
        } else {
            ASSERT_FALSE(r.ok()) << c.node;
            EXPECT_EQ(r.error().kdl_error()->error_message, c.error) << c.node;
        }
    }
    EXPECT_EQ(hy::kdl::write(palette_color_to_kdl(PaletteColor::eight_bit(0), "c")), "c 0\n");
    EXPECT_EQ(hy::kdl::write(palette_color_to_kdl(PaletteColor::rgb(1, 2, 3), "c")), "c 1 2 3\n");
}

TEST(EnvironmentKdl, ReadsStringsAndIntegers) {
    auto doc = hy::kdl::read("env {\n EDITOR \"vim\"\n COUNT 3\n HEX 0x10\n NEG -2\n}\nenv2 {\n FLAG true\n}\nenv3\nenv4 {\n}\n");
    ASSERT_TRUE(doc.ok());
    auto env = environment_from_kdl(doc.value().nodes[0]);
    ASSERT_TRUE(env.ok());
    EXPECT_EQ(env->ordered(),
              (std::map<std::string, std::string>{{"COUNT", "3"}, {"EDITOR", "vim"}, {"HEX", "16"}, {"NEG", "-2"}}));
    auto flag = environment_from_kdl(doc.value().nodes[1]);
    ASSERT_FALSE(flag.ok());
    EXPECT_EQ(flag.error().kdl_error()->error_message, "Failed to parse env var: \"FLAG\"");
    EXPECT_EQ(environment_from_kdl(doc.value().nodes[2]).error().kdl_error()->error_message, "empty env variable block");
    EXPECT_TRUE(environment_from_kdl(doc.value().nodes[3])->env.empty());
}

}  // namespace
}  // namespace korrin
