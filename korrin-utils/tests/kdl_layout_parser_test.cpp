#include <gtest/gtest.h>

#include "input/layout.hpp"
#include "input/layout_lookup.hpp"
#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace {

ParseResult<Layout> parse(const std::string& text, std::optional<std::string> swap = std::nullopt) {
    std::optional<std::pair<std::string, std::string>> swap_doc;
    if (swap) swap_doc = std::make_pair(std::string("swap.kdl"), *swap);
    return Layout::from_kdl(text, std::nullopt, swap_doc, std::nullopt);
}

[[maybe_unused]] std::string message(const ParseResult<Layout>& r) {
    if (r.ok()) return "(parsed)";
    const auto* k = r.error().kdl_error();
    return k ? k->error_message : r.error().message();
}

TEST(KdlLayoutParser, EveryBuiltInLayoutParses) {
    for (const char* name : {"default", "ruvazur", "compact", "classic", "welcome", "disable-status-bar", "halcyra",
                             "halcyra-guest", "halcyra-host", "hy-dashboard", "hy-workflow", "hy-marbles", "hy-research"}) {
        auto text = Layout::stringified_from_default_assets(name);
        ASSERT_TRUE(text.ok()) << name;
        auto layout = Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt);
        ASSERT_TRUE(layout.ok()) << name << ": " << message(layout) << " at "
                                 << layout.error().kdl_error()->offset.value_or(0);
        if (text->swap) {
            EXPECT_FALSE(layout->swap_tiled_layouts.empty()) << name;
        }
    }
    // One document under two names.
    auto a = Layout::stringified_from_default_assets("halcyra");
    auto b = Layout::stringified_from_default_assets("halcyra-guest");
    EXPECT_EQ(Layout::from_kdl(a->text, a->source_name, a->swap, std::nullopt).value(),
              Layout::from_kdl(b->text, b->source_name, b->swap, std::nullopt).value());
}

TEST(KdlLayoutParser, ErrorTable) {
    struct Case {
        const char* text;
        const char* message;
        bool help;
        const char* at;  // the text the span covers; nullptr: the whole document
    };
    const Case cases[] = {
        {"", "No layout found", true, nullptr},
        {"pane", "No layout found", true, nullptr},
        {"layout\npane", "This node should be inside the main \"layout\" node", true, "pane"},
        {"layout\nlayout", "Only one layout node per file allowed", true, nullptr},
        {"layout\nlayout\nplugin", "This node should be inside the main \"layout\" node", true, "plugin"},
        {"layout name=\"x\" { tab; }",
         "The 'name' property on the layout node is treated as a tab name and cannot be used when there are explicit "
         "tab nodes. To name individual tabs, use: tab name=\"my-tab\" { ... }",
         true, nullptr},
        {"layout { name \"x\"; tab; }",
         "The 'name' property on the layout node is treated as a tab name and cannot be used when there are explicit "
         "tab nodes. To name individual tabs, use: tab name=\"my-tab\" { ... }",
         true, nullptr},
        {"layout split_direction=1 { tab; }", "split_direction should be a string, found 1 - not a string", false, "1"},
        {"layout { split_direction; tab; }", "split_direction must have a value, eg. 'split_direction \"foo\"'", false,
         "split_direction"},
        {"layout hide_floating_panes=false { tab; }",
         "The 'hide_floating_panes' property on the layout node is treated as a tab property and cannot be used when "
         "there are explicit tab nodes. To hide floating panes, place it on individual tab nodes: tab "
         "hide_floating_panes=true { ... }",
         true, nullptr},
        {"layout { tab focus=true; tab focus=true; }", "Only one tab can be focused", true, nullptr},
        {"layout { pane; tab; }", "Cannot have both tabs and panes in the same node", true, "tab"},
        {"layout { tab; pane; }", "Cannot have both tabs and panes in the same node", true, "pane"},
        {"layout { floating_panes { pane; }; tab; }", "Cannot have both tabs and panes in the same node", true, "tab"},
        {"layout { foo; }", "Unknown layout node: 'foo'", true, "foo"},
        {"layout { stacked true; }", "Unknown layout node: 'stacked'", true, "stacked true"},
        {"layout { pane canvas_state=\"content\"; }",
         "canvas_state is a title-line property of tab and tiled-swap tab roots only", true,
         "pane canvas_state=\"content\""},
        {"layout { tab canvas_state=\"Content\"; }", "canvas_state must be \"content\" or \"materialized\"", true,
         "tab canvas_state=\"Content\""},
        {"layout { tab foo=1; }", "Invalid tab property 'foo'", true, "tab foo=1"},
        {"layout { tab { name \"x\"; }; }",
         "Tab property 'name' must be placed on the tab title line and not in the child braces", true, "name \"x\""},
        {"layout { tab { foo; }; }", "Invalid tab property: foo", true, "foo"},
        {"layout { tab_template; }", "Tab templates must have a name", true, "tab_template"},
        {"layout { tab_template name=1; }", "name should be a string, found 1 - not a string", false, "1"},
        {"layout { tab_template name=\"t\"; tab_template name=\"t\"; }",
         "Duplicate definition of the \"t\" tab_template", true, nullptr},
        {"layout { tab_template name=\"t\" { children x=1; }; }",
         "The `children` node must be bare. All properties should be places on the node consuming this template.",
         true, "children x=1"},
        {"layout { tab_template name=\"t\" { children { } }; }",
         "The `children` node must be bare. All properties should be places on the node consuming this template.",
         true, nullptr},
        {"layout { session_layer { pane; }; }",
         "The `session_layer` must contain exactly one bare `children` insertion point", true, "session_layer { pane; }"},
        {"layout { tab_template name=\"t\" { pane; }; t { pane; }; }",
         "This template has 0 children blocks, only 1 is allowed when used to insert child panes", true, nullptr},
        {"layout { pane foo=1; }", "Unknown pane property: foo", true, "foo=1"},
        {"layout { pane 1; }", "Unknown pane property", true, "1"},
        {"layout { pane size=0; }", "size should be greater than 0", false, "pane size=0"},
        {"layout { pane size=\"101%\"; }", "size should be a fixed number (eg. 1) or a quoted percent (eg. \"50%\")",
         false, "pane size=\"101%\""},
        {"layout { pane size=1.5; }", "size should be a fixed number (eg. 1) or a quoted percent (eg. \"50%\")", false,
         "1.5"},
        {"layout { pane { size; }; }", "size cannot be bare, it should have a value (eg. 'size 1', or 'size \"50%\"')",
         false, "size"},
        {"layout { pane split_direction=\"VERTICAL\"; }",
         "split_direction should be either \"horizontal\" or \"vertical\" found: VERTICAL", false,
         "pane split_direction=\"VERTICAL\""},
        {"layout { pane focus=\"true\"; }", "focus should be either true or false, found \"true\"", false, "\"true\""},
        {"layout { pane { focus; }; }", "focus must have a value, eg. 'focus true'", false, "focus"},
        {"layout { pane stacked=true; }",
         "A stacked pane must have children nodes or possibly a \"children\" node if in a swap_layout", true, nullptr},
        {"layout { pane stacked=true split_direction=\"vertical\" { pane; pane; }; }", "Stacked panes cannot be vertical",
         true, nullptr},
        {"layout { pane expanded=true; }", "An expanded pane must be part of a stack", true, "pane expanded=true"},
        {"layout { pane stacked=true { pane { pane; }; }; }", "Stacked panes cannot have children", true, "pane"},
        {"layout { pane { children; children; }; }", "A children insertion point must be bare and unique", true,
         nullptr},
        {"layout { pane { children { pane; }; }; }", "Invalid `children` properties: pane", true, "children { pane; }"},
        {"layout { pane borderless=false { pane; }; }", "Cannot have both properties (borderless) and nested children",
         true, nullptr},
        {"layout { pane borderless=true command=\"ls\" cwd=\"/\" { pane; }; }",
         "Cannot have both properties (borderless, command/edit/plugin, cwd) and nested children", true, nullptr},
        {"layout { pane command=\"a\" edit=\"b\"; }",
         "cannot have both a command and an edit instruction for the same pane", true, nullptr},
        {"layout { pane close_on_exit=false; }", "close_on_exit can only be set if a command was specified", true,
         nullptr},
        {"layout { pane edit=\"f\" { args \"x\"; }; }", "args can only be set if a command was specified", true,
         nullptr},
        {"layout { pane command=\"ls\" { args; }; }",
         "args cannot be empty and should contain one or more command arguments (eg. args \"-h\" \"-v\")", false,
         "args"},
        {"layout { pane command=\"ls\" { args 5; }; }", "Not a string", false, "5"},
        {"layout { pane command=\"ls\" { plugin location=\"x\"; }; }",
         "Cannot have both a command/edit and a plugin block for a single pane", true, "plugin location=\"x\""},
        {"layout { pane { plugin; }; }", "Plugins must have a location", true, "plugin"},
        {"layout { pane { plugin location=1; }; }", "location should be a string, found 1 - not a string", false, "1"},
        {"layout { pane { plugin location=\"a\" { k; }; }; }", "Failed to parse plugin block configuration: k", false,
         "plugin location=\"a\" { k; }"},
        {"layout { pane command=\"$HY_TEST_NEVER_SET\"; }",
         "error looking key 'HY_TEST_NEVER_SET' up: environment variable not found", false, nullptr},
        {"layout { floating_panes { tab; }; }", "floating_panes can only contain pane nodes, found: tab", true, "tab"},
        {"layout { floating_panes { pane size=1; }; }", "Unknown floating pane property: size", true, "size=1"},
        {"layout { floating_panes { pane width=0; }; }", "width should be greater than 0", false, "pane width=0"},
        {"layout { floating_panes { pane x=true; }; }",
         "x should be a fixed number (eg. 1) or a quoted percent (eg. \"50%\")", false, "true"},
        {"layout { pane_template; }", "Pane templates must have a name", true, "pane_template"},
        {"layout { pane_template name=\"a\" { b; }; pane_template name=\"b\" { a; }; }",
         "Circular dependency detected between pane templates.", true, nullptr},
        {"layout { pane_template name=\"1x\"; }", "Template names cannot start with numbers", true, nullptr},
        {"layout { pane_template name=\"a b\"; }", "Node names (a b) cannot contain whitespace.", true, nullptr},
        {"layout { pane_template name=\"pane\"; }", "Node name 'pane' is a reserved word.", true, nullptr},
        {"layout { pane_template name=\"t\" borderless=true x=1; }",
         "A pane_template cannot have both pane (borderless) and floating pane (x) properties", true, nullptr},
        {"layout { pane_template name=\"f\" x=1; f; }",
         "pane_template f, is a floating pane template (derived from its properties) and cannot be applied to a "
         "tiled pane",
         true, "f"},
        {"layout { pane_template name=\"t\"; t { args \"x\"; }; }",
         "args can only be specified if a command was specified either in the pane_template or in the pane", true,
         nullptr},
        {"layout { swap_tiled_layout { tab max_panes=3 min_panes=1; }; }",
         "cannot have more than one constraint (eg. max_panes + min_panes)'", false, "tab max_panes=3 min_panes=1"},
        {"layout { swap_tiled_layout { tab max_panes=\"3\"; }; }",
         "max_panes should be a fixed number (eg. 1) and not a quoted string (\"3\")", false, nullptr},
        {"layout { swap_tiled_layout { floating_panes; }; }", "Unknown layout node: 'floating_panes'", true,
         "floating_panes"},
        {"layout { swap_floating_layout { tab; }; }", "Unknown layout node: 'tab'", true, "tab"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        const auto* k = r.error().kdl_error();
        ASSERT_NE(k, nullptr) << c.text;
        EXPECT_EQ(k->error_message, c.message) << c.text;
        EXPECT_EQ(k->help_message.has_value(), c.help) << c.text;
        ASSERT_TRUE(k->src.has_value());
        EXPECT_EQ(k->src->name, "N/A");
        const std::string text = c.text;
        const std::string at = text.substr(*k->offset, *k->len);
        if (c.at) {
            EXPECT_EQ(at, c.at) << c.text;
        }
        if (!c.at && std::string(c.message).find("No layout") == 0) {
            EXPECT_EQ(at, text);
        }
    }
}

}  // namespace
}  // namespace korrin
