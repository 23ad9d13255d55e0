#include "data/session_info.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kdl/reader.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {
namespace fs = std::filesystem;

PaneInfo sample_pane(std::uint32_t id) {
    PaneInfo p;
    p.id = id;
    p.title = "pane \"" + std::to_string(id) + "\"";
    p.exit_status = -1;
    p.pane_rows = 10;
    p.pane_columns = 80;
    p.cursor_coordinates_in_pane = std::pair<std::uint64_t, std::uint64_t>{3, 4};
    p.terminal_command = "vim";
    p.is_selectable = true;
    p.panel_scope = PanelScope{PanelScope::Project{"alpha"}};
    p.is_pinned = true;
    return p;
}

SessionInfo sample_session() {
    SessionInfo s;
    s.name = "work";
    TabInfo t;
    t.position = 0;
    t.name = "Tab #1";
    t.active = true;
    t.other_focused_clients = {2, 3};
    t.active_swap_layout_name = "stack";
    t.display_area_rows = 40;
    t.display_area_columns = 120;
    t.tab_id = 9;
    t.has_bell_notification = true;
    s.tabs = {t};
    s.panes.panes[2] = {sample_pane(1), sample_pane(2)};
    s.panes.panes[0] = {sample_pane(3)};
    s.connected_clients = 2;
    s.available_layouts = {LayoutInfo{LayoutInfo::BuiltIn{"compact"}}, LayoutInfo{LayoutInfo::File{"/l/a.kdl", {}}},
                           LayoutInfo{LayoutInfo::Url{"https://x/y.kdl"}}, LayoutInfo{LayoutInfo::Stringified{"layout {}"}}};
    s.web_clients_allowed = true;
    s.web_client_count = 1;
    s.tab_history = {{1, {0, 2}}, {4, {}}};
    s.pane_history = {{1, {PaneId::terminal(1), PaneId::plugin(7)}}};
    s.session_incarnation = "abc";
    s.rail_order = 5;
    s.creation_time = std::chrono::milliseconds(12345);
    s.plugins[1] = PluginInfo{"hy-loom:tab-bar", {}};
    return s;
}

TEST(SessionInfo, RoundTripKeepsStoredFields) {
    SessionInfo s = sample_session();
    auto back = SessionInfo::from_string(s.to_kdl_string(), "work");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, "work");
    TabInfo expected_tab = s.tabs[0];
    expected_tab.has_bell_notification = false;
    EXPECT_EQ(back->tabs, std::vector<TabInfo>{expected_tab});
    EXPECT_EQ(back->panes, s.panes);
    EXPECT_EQ(back->connected_clients, 2u);
    EXPECT_TRUE(back->web_clients_allowed);
    EXPECT_EQ(back->web_client_count, 1u);
    EXPECT_EQ(back->tab_history, s.tab_history);
    EXPECT_EQ(back->pane_history, s.pane_history);
    EXPECT_EQ(back->session_incarnation, "abc");
    EXPECT_EQ(back->rail_order, 5u);
    EXPECT_EQ(back->creation_time, std::chrono::seconds(12));
    EXPECT_TRUE(back->plugins.empty());
    EXPECT_TRUE(back->is_current_session);
    EXPECT_EQ(back->available_layouts.size(), 2u);
    EXPECT_FALSE(SessionInfo::from_string(s.to_kdl_string(), "Work")->is_current_session);
}

TEST(SessionInfo, EmptySessionWritesEmptyBlocks) {
    SessionInfo s;
    s.name = "e";
    std::string text = s.to_kdl_string();
    auto back = SessionInfo::from_string(text, "");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(back->tabs.empty());
    EXPECT_TRUE(back->panes.panes.empty());
    EXPECT_TRUE(back->available_layouts.empty());
}

TEST(SessionInfo, ReadErrorsAndDefaults) {
    const std::string base = "tabs {\n}\npanes {\n}\navailable_layouts {\n}\n";
    struct Case {
        std::string doc;
        std::string error;
    };
    const Case cases[] = {
        {"name 3\nconnected_clients 1\n" + base, "Failed to parse session name"},
        {"name \"a\"\n" + base, "Failed to parse connected_clients"},
        {"name \"a\"\nconnected_clients 1\ntabs\npanes {\n}\navailable_layouts {\n}\n", "Failed to parse tabs"},
        {"name \"a\"\nconnected_clients 1\ntabs {\n tab {\n position 0\n name \"t\"\n active true\n panes_to_hide 0\n "
         "is_fullscreen_active false\n is_sync_panes_active false\n are_floating_panes_visible false\n }\n}\n"
         "panes {\n}\navailable_layouts {\n}\n",
         "Failed to parse tabs"},
        {"name \"a\"\nconnected_clients 1\ntabs {\n}\navailable_layouts {\n}\n", "Failed to parse panes"},
        {"name \"a\"\nconnected_clients 1\ntabs {\n}\npanes {\n}\n", "Failed to parse available_layouts"},
    };
    for (const auto& c : cases) {
        auto r = SessionInfo::from_string(c.doc, "a");
        ASSERT_FALSE(r.ok()) << c.doc;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_TRUE(SessionInfo::from_string("name {", "").error().starts_with("Failed to parse kdl document: "));

    auto minimal = SessionInfo::from_string("name \"a\"\nname \"b\"\nconnected_clients 0x2\n" + base, "a");
    ASSERT_TRUE(minimal.ok()) << minimal.error();
    EXPECT_EQ(minimal->name, "a");
    EXPECT_EQ(minimal->connected_clients, 2u);
    EXPECT_EQ(minimal->web_client_count, 0u);
    EXPECT_FALSE(minimal->web_clients_allowed);
    EXPECT_EQ(minimal->creation_time, std::chrono::nanoseconds(0));
    EXPECT_EQ(minimal->rail_order, 0u);
}

TEST(SessionInfo, LenientPartsAreSkipped) {
    std::string doc =
        "name \"a\"\nconnected_clients 1\n"
        "tabs {\n tab {\n position 0\n name \"t\"\n active true\n panes_to_hide 0\n is_fullscreen_active false\n"
        " is_sync_panes_active false\n are_floating_panes_visible false\n is_swap_layout_dirty false\n"
        " other_focused_clients 1 \"x\" 3\n }\n}\n"
        "panes {\n}\n"
        "available_layouts {\n compact source=\"built-in\"\n \"https://a\" source=\"url\"\n mine source=\"file\"\n}\n"
        "pane_history {\n client {\n id 1\n history {\n pane_id 7 type=\"plugin\"\n pane_id 8 type=\"floating\"\n"
        " pane_id \"9\" type=\"terminal\"\n }\n }\n client {\n history {\n }\n }\n"
        " client {\n id 2\n history {\n pane_id 1 type=\"terminal\"\n }\n }\n"
        " client {\n id 2\n history {\n pane_id 5 type=\"terminal\"\n }\n }\n}\n";
    auto r = SessionInfo::from_string(doc, "");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->tabs[0].other_focused_clients, (std::vector<ClientId>{1, 3}));
    EXPECT_EQ(r->tabs[0].viewport_rows, 0u);
    ASSERT_EQ(r->available_layouts.size(), 2u);
    EXPECT_EQ(r->available_layouts[1], (LayoutInfo{LayoutInfo::File{"mine", {}}}));
    EXPECT_EQ(r->pane_history.at(1), std::vector<PaneId>{PaneId::plugin(7)});
    EXPECT_EQ(r->pane_history.at(2), std::vector<PaneId>{PaneId::terminal(5)});
    EXPECT_EQ(r->pane_history.size(), 2u);
}

TEST(SessionInfo, PluginListUsesLocationText) {
    SessionInfo s;
    s.populate_plugin_list({{3, RunningPlugin{"hy-loom:tab-bar", {{"a", "b"}}}}});
    EXPECT_EQ(s.plugins.at(3).location, "hy-loom:tab-bar");
    EXPECT_EQ(s.plugins.at(3).configuration.at("a"), "b");
}

std::vector<hy::kdl::Node> children_of(const std::string& text) {
    auto doc = hy::kdl::read("pane {\n" + text + "\n}\n");
    EXPECT_TRUE(doc.ok());
    return *doc.value().nodes[0].children;
}

const char* REQUIRED =
    "tab_position 2\nid 1\nis_plugin false\nis_focused false\nis_fullscreen false\nis_floating false\n"
    "is_suppressed false\ntitle \"t\"\nexited false\nis_held false\npane_x 0\npane_content_x 0\npane_y 0\n"
    "pane_content_y 0\npane_rows 0\npane_content_rows 0\npane_columns 0\npane_content_columns 0\nis_selectable true\n";

TEST(PaneInfo, DecodesOptionalPartsLeniently) {
    struct Case {
        std::string extra;
        std::function<void(const PaneInfo&)> check;
    };
    const Case cases[] = {
        {"cursor_coordinates_in_pane 4", [](const PaneInfo& p) { EXPECT_FALSE(p.cursor_coordinates_in_pane); }},
        {"cursor_coordinates_in_pane \"4\" 5", [](const PaneInfo& p) { EXPECT_FALSE(p.cursor_coordinates_in_pane); }},
        {"cursor_coordinates_in_pane 4 5 6",
         [](const PaneInfo& p) { EXPECT_EQ(p.cursor_coordinates_in_pane, (std::pair<std::uint64_t, std::uint64_t>{4, 5})); }},
        {"panel_scope \"global\"", [](const PaneInfo& p) { EXPECT_EQ(p.panel_scope, PanelScope{PanelScope::Global{}}); }},
        {"panel_scope \"project\" \"alpha\"",
         [](const PaneInfo& p) { EXPECT_EQ(p.panel_scope, PanelScope{PanelScope::Project{"alpha"}}); }},
        {"panel_scope \"project\"", [](const PaneInfo& p) { EXPECT_FALSE(p.panel_scope); }},
        {"panel_scope \"global\" \"alpha\"", [](const PaneInfo& p) { EXPECT_FALSE(p.panel_scope); }},
        {"panel_scope 1", [](const PaneInfo& p) { EXPECT_FALSE(p.panel_scope); }},
        {"is_pinned 1", [](const PaneInfo& p) { EXPECT_FALSE(p.is_pinned); }},
        {"exit_status -1", [](const PaneInfo& p) { EXPECT_EQ(p.exit_status, -1); }},
    };
    for (const auto& c : cases) {
        auto r = PaneInfo::decode_from_kdl(children_of(c.extra + "\n" + REQUIRED));
        ASSERT_TRUE(r.ok()) << c.extra << ": " << r.error();
        c.check(r->second);
    }
    auto wide = PaneInfo::decode_from_kdl(children_of(std::string("id 4294967297\n") + REQUIRED));
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(wide->second.id, 1u);
}

TEST(PaneManifest, SkipsBrokenPanesKeepingOrder) {
    std::string held = REQUIRED;
    std::string no_held = held;
    no_held.erase(no_held.find("is_held false\n"), 14);
    auto with_title = [](std::string body, const char* title) {
        return body.replace(body.find("title \"t\""), 9, std::string("title \"") + title + "\"");
    };
    std::string doc = "panes {\n pane {\n" + with_title(held, "a") + "}\n pane {\n" + no_held + "}\n pane {\n" +
                      with_title(held, "b") + "}\n floating {\n" + held + "}\n pane\n}\n";
    auto parsed = hy::kdl::read(doc);
    ASSERT_TRUE(parsed.ok());
    auto m = PaneManifest::decode_from_kdl(*parsed.value().nodes[0].children);
    ASSERT_EQ(m.panes.size(), 1u);
    ASSERT_EQ(m.panes.at(2).size(), 2u);
    EXPECT_EQ(m.panes.at(2)[0].title, "a");
    EXPECT_EQ(m.panes.at(2)[1].title, "b");
}

TEST(LayoutInfo, ChoosesFromConfigAndCommandLine) {
    testing::TempDir tmp;
    auto dir = tmp.path();
    EXPECT_EQ(*LayoutInfo::from_config(dir, std::nullopt), (LayoutInfo{LayoutInfo::BuiltIn{"halcyra"}}));
    EXPECT_EQ(LayoutInfo::from_cli(dir, std::nullopt, "/cwd"), (LayoutInfo{LayoutInfo::BuiltIn{"default"}}));
    std::ofstream(dir / "default.kdl") << "layout {}";
    std::ofstream(dir / "work.kdl") << "layout {}";
    auto def = LayoutInfo::from_config(dir, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<LayoutInfo::File>(def->value));
    EXPECT_EQ(std::get<LayoutInfo::File>(def->value).path, (dir / "default.kdl").string());
    auto work = LayoutInfo::from_config(dir, fs::path("work"));
    EXPECT_EQ(std::get<LayoutInfo::File>(work->value).path, (dir / "work.kdl").string());
    EXPECT_EQ(std::get<LayoutInfo::File>(LayoutInfo::from_cli(dir, fs::path("dir/work"), "/cwd").value).path,
              "/cwd/dir/work");
    EXPECT_EQ(std::get<LayoutInfo::File>(LayoutInfo::from_config(dir, fs::path("x.kdl"))->value).path,
              (dir / "x.kdl").string());
    EXPECT_EQ(*LayoutInfo::from_config(dir, fs::path("https://a/b.kdl")), (LayoutInfo{LayoutInfo::Url{"https://a/b.kdl"}}));
    EXPECT_EQ(LayoutInfo::from_cli(dir, fs::path("https://a/b.kdl"), "/"), (LayoutInfo{LayoutInfo::Url{"https://a/b.kdl"}}));
    EXPECT_EQ(*LayoutInfo::from_config(dir, fs::path("compact")), (LayoutInfo{LayoutInfo::BuiltIn{"compact"}}));
}

TEST(LayoutInfo, ProductWorkspaceMapping) {
    using L = LayoutInfo;
    EXPECT_EQ((L{L::BuiltIn{"default"}}).resolve_product_workspace(), (L{L::BuiltIn{"halcyra"}}));
    EXPECT_EQ((L{L::BuiltIn{"halcyra-host"}}).resolve_product_workspace(), (L{L::BuiltIn{"halcyra"}}));
    EXPECT_EQ((L{L::File{"halcyra-host", {}}}).resolve_product_workspace(), (L{L::BuiltIn{"halcyra"}}));
    EXPECT_EQ((L{L::BuiltIn{"compact"}}).resolve_product_workspace(), (L{L::BuiltIn{"compact"}}));
    EXPECT_EQ((L{L::File{"/x", {}}}).resolve_product_workspace(), (L{L::File{"/x", {}}}));
    EXPECT_EQ((L{L::Url{"https://a"}}).resolve_product_workspace(), (L{L::Url{"https://a"}}));
}

TEST(LayoutMetadata, MissingFileIsEmpty) {
    EXPECT_EQ(LayoutMetadata::from("/nonexistent/layout.kdl"), LayoutMetadata{});
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

TEST(ProductUtilityCommands, HoldTheFixedPanes) {
    const auto& set = panels_product_utility_commands();
    EXPECT_TRUE(set.contains("halcyra tui"));
    EXPECT_TRUE(set.contains(
        "sh -c if command -v halcyra >/dev/null 2>&1; then exec halcyra tui; fi; printf '\\nHoc console is unavailable. "
        "Install or repair the Halcyra Runtime Pack (missing `halcyra tui`).\\n' >&2; exit 127"));
    EXPECT_TRUE(set.contains("sh -c " + composer_script()));
}

}  // namespace
}  // namespace korrin
