#include "input/keybinds.hpp"

#include <gtest/gtest.h>

#include "input/config.hpp"
#include "kdl/config_printer.hpp"
#include "kdl/reader.hpp"

namespace korrin {
namespace {

KeyWithModifier key(const char* t) { return *KeyWithModifier::from_str(t); }

ConfigResult<Keybinds> read(const std::string& text, Keybinds base = {}) {
    auto doc = hy::kdl::read(text);
    EXPECT_TRUE(doc.ok()) << text;
    return Keybinds::from_kdl(doc.value().nodes.at(0), std::move(base), Options{});
}

std::string bound(const Keybinds& k, InputMode m, const char* k_text) {
    const auto* a = k.get_actions_for_key_in_mode(m, key(k_text));
    if (a == nullptr) return "<none>";
    return debug(*a);
}

TEST(Keybinds, SharedBlocksModeBlocksAndUnbinds) {
    auto k = read(
        "keybinds {\n"
        "    shared_except \"locked\" {\n        bind \"Ctrl q\" { Quit; }\n    }\n"
        "    shared_among \"normal\" \"normal\" \"pane\" {\n        bind \"Alt x\" { Detach; }\n    }\n"
        "    normal clear-defaults=true {\n        bind \"a\" { Copy; }\n    }\n"
        "    pane {\n        unbind \"b\"\n        bind \"b\" \"A\" { Copy; }\n        bind \"Shift a\" { Detach; }\n    }\n"
        "    unbind \"Alt x\"\n    unbind \"Ctrl q\"\n"
        "}\n");
    ASSERT_TRUE(k.ok()) << k.error().message();
    EXPECT_EQ(bound(*k, InputMode::Normal, "Ctrl q"), "<none>");
    EXPECT_EQ(bound(*k, InputMode::Pane, "Ctrl q"), "[Quit]");  // only the first top-level unbind counts
    EXPECT_EQ(bound(*k, InputMode::Tab, "Ctrl q"), "[Quit]");
    EXPECT_EQ(bound(*k, InputMode::Locked, "Ctrl q"), "<none>");
    EXPECT_EQ(bound(*k, InputMode::Normal, "a"), "[Copy]");
    EXPECT_EQ(bound(*k, InputMode::Pane, "Alt x"), "<none>");
    EXPECT_EQ(bound(*k, InputMode::Pane, "b"), "<none>");
    EXPECT_EQ(bound(*k, InputMode::Pane, "A"), "[Detach]");
    EXPECT_EQ(k->binds.at(InputMode::Pane).size(), 2u);
}

TEST(Keybinds, ClearDefaultsAndEmptyBlocks) {
    Keybinds base = *read("keybinds {\n    normal {\n        bind \"Ctrl g\" { Quit; }\n    }\n}\n");
    EXPECT_EQ(*read("keybinds {\n}\n", base), base);
    EXPECT_EQ(read("keybinds clear-defaults=true {\n}\n", base)->normalised().size(), 0u);
    EXPECT_EQ(*read("keybinds clear-defaults=false {\n}\n", base), base);
    auto replaced = read("keybinds {\n    normal {\n        bind \"Ctrl g\" { }\n    }\n}\n", base);
    ASSERT_NE(replaced->get_actions_for_key_in_mode(InputMode::Normal, key("Ctrl g")), nullptr);
    EXPECT_TRUE(replaced->get_actions_for_key_in_mode(InputMode::Normal, key("Ctrl g"))->empty());
    EXPECT_EQ(read("keybinds {\n    shared {\n        bind \"x\" { Copy; }\n    }\n}\n")->normalised().size(), 14u);
    EXPECT_TRUE(read("keybinds {\n    shared_among\n}\n").ok());
}

TEST(Keybinds, ErrorMessages) {
    struct Case {
        const char* doc;
        const char* message;
    };
    const Case cases[] = {
        {"keybinds clear-defaults=\"yes\" {\n}\n", "Argument must be true or false, found: \"yes\""},
        {"keybinds\n", "keybindings with no children"},
        {"keybinds {\n    nromal {\n    }\n}\n", "Invalid mode: 'nromal'"},
        {"keybinds {\n    bind \"a\" {\n    }\n}\n", "Invalid mode: 'bind'"},
        {"keybinds {\n    shared_except \"nope\" {\n    }\n}\n", "Invalid mode: 'nope'"},
        {"keybinds {\n    normal {\n        bind 1 { Copy; }\n    }\n}\n", "Not a string"},
        {"keybinds {\n    normal {\n        bind \"Ctrl\" 1 { Copy; }\n    }\n}\n", "Not a string"},
        {"keybinds {\n    normal\n}\n", "no keybinding block for mode"},
        {"keybinds {\n    normal {\n        bind \"a\"\n    }\n}\n", "no actions found for key_block"},
        {"keybinds {\n    normal {\n        bind \"Ctrl\" { Copy; }\n    }\n}\n", "Invalid key: 'Ctrl'"},
        {"keybinds {\n    normal {\n        frob\n        bind \"Meta a\" { Copy; }\n    }\n}\n", "Invalid key: 'Meta a'"},
        {"keybinds {\n    normal {\n        frob\n    }\n}\n", "Unknown keybind instruction: 'frob'"},
    };
    for (const auto& c : cases) {
        auto r = read(c.doc);
        ASSERT_FALSE(r.ok()) << c.doc;
        ASSERT_NE(r.error().kdl_error(), nullptr) << c.doc;
        EXPECT_EQ(r.error().kdl_error()->error_message, c.message) << c.doc;
    }
    // Action errors come from the action reader, positioned at the action.
    const std::string bad_action = "keybinds {\n    normal {\n        bind \"a\" { Quit; GoToTab \"x\"; }\n    }\n}\n";
    auto action = read(bad_action);
    ASSERT_FALSE(action.ok());
    ASSERT_NE(action.error().kdl_error(), nullptr);
    EXPECT_EQ(action.error().kdl_error()->error_message, "Arguments for 'GoToTab' must be integers");
    EXPECT_EQ(action.error().kdl_error()->offset, bad_action.find("\"x\""));
    auto unknown = read("keybinds {\n    normal {\n        bind \"a\" { Frob; }\n    }\n}\n");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kdl_error()->error_message, "Unsupported action: Frob");
    auto among = read("keybinds {\n    shared_among \"nope\" {\n    }\n}\n");
    ASSERT_FALSE(among.ok());
    EXPECT_EQ(among.error().message(), "nope");
}

TEST(Keybinds, WriterGroupsSharedBindings) {
    std::string modes_but_locked;
    for (auto m : ALL_INPUT_MODES) {
        if (m != InputMode::Locked) modes_but_locked += std::string(" \"") + std::string(kdl_name(m)) + "\"";
    }
    auto k = read(
        "keybinds {\n"
        "    shared {\n        bind \"Ctrl a\" { Copy; }\n    }\n"
        "    shared_among" + modes_but_locked + " {\n        bind \"Ctrl b\" { Copy; }\n    }\n"
        "    shared_among \"pane\" \"normal\" {\n        bind \"Ctrl c\" { Copy; }\n    }\n"
        "    normal {\n        bind \"x\" { Copy; }\n    }\n    pane {\n        bind \"x\" { Quit; }\n    }\n"
        "    tmux {\n        bind \"y\" { Run \"ls\" { floating true; }; }\n    }\n"
        "}\n");
    ASSERT_TRUE(k.ok()) << k.error().message();
    std::string text = print_config_document({k->to_kdl()});
    EXPECT_TRUE(text.starts_with("keybinds clear-defaults=true {\n    normal {\n")) << text;
    EXPECT_NE(text.find("    shared {\n        bind \"Ctrl a\" { Copy; }\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    shared_except \"locked\" {\n        bind \"Ctrl b\" { Copy; }\n"), std::string::npos);
    EXPECT_NE(text.find("    shared_among \"normal\" \"pane\" {\n        bind \"Ctrl c\" { Copy; }\n"), std::string::npos);
    EXPECT_NE(text.find("    pane {\n        bind \"x\" { Quit; }\n"), std::string::npos);
    EXPECT_NE(text.find("    tmux {\n        bind \"y\" {\n            Run \"ls\" {\n"), std::string::npos) << text;
    auto back = read(text);
    ASSERT_TRUE(back.ok()) << back.error().message() << text;
    EXPECT_EQ(*back, *k);
    EXPECT_EQ(print_config_document({Keybinds{}.to_kdl()}), "keybinds clear-defaults=true {\n}\n");
}

}  // namespace
}  // namespace korrin
