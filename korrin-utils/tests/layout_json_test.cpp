#include <gtest/gtest.h>

#include <string>

#include "input/layout_json.hpp"

namespace korrin {
namespace {

using namespace std::string_literals;

// The common tail of a tiled node with nothing set, in written order.
const std::string EMPTY_TILED =
    R"({"canvas_phase":"Content","tab_instance_id":null,"children_split_direction":"Horizontal","name":null,)"
    R"("children":[],"split_size":null,"run":null,"borderless":null,"focus":null,"external_children_index":null,)"
    R"("children_are_stacked":false,"is_expanded_in_stack":false,"exclude_from_sync":null,)"
    R"("run_instructions_to_ignore":[],"hide_floating_panes":false,"pane_initial_contents":null,)"
    R"("default_fg":null,"default_bg":null})";

const std::string MINIMAL_TILED =
    R"({"children_split_direction":"Vertical","children":[],"children_are_stacked":false,)"
    R"("is_expanded_in_stack":false,"run_instructions_to_ignore":[],"hide_floating_panes":false)";

std::string tiled_with(const std::string& extra) { return MINIMAL_TILED + extra + "}"; }

// The empty node's text with one member's value replaced.
std::string tiled_replacing(const std::string& member, const std::string& value) {
    std::string text = EMPTY_TILED;
    auto at = text.find("\"" + member + "\":");
    EXPECT_NE(at, std::string::npos) << member;
    auto start = at + member.size() + 3;
    auto end = text[start] == '[' ? text.find(']', start) + 1 : text.find_first_of(",}", start);
    return text.replace(start, end - start, value);
}

Result<TiledPaneLayout, std::string> tiled_from(const std::string& text) {
    auto doc = layout_json::parse_document(text);
    if (!doc) return Err(doc.error().message);
    auto t = layout_json::read_tiled(*doc);
    if (!t) return Err(t.error().message);
    return std::move(t).value();
}

Result<std::vector<FloatingPaneLayout>, std::string> floating_from(const std::string& text) {
    auto doc = layout_json::parse_document(text);
    if (!doc) return Err(doc.error().message);
    auto t = layout_json::read_floating_list(*doc);
    if (!t) return Err(t.error().message);
    return std::move(t).value();
}

std::string tiled_text(const TiledPaneLayout& t) {
    layout_json::ByteSink sink;
    layout_json::Writer<layout_json::ByteSink> w(sink);
    w.tiled(t);
    EXPECT_FALSE(w.failure());
    return sink.take();
}

std::string layout_text_with(const std::string& member, const std::string& value) {
    std::string base = R"({"tabs":[],"focused_tab_index":null,"session_layer":null,"template":null,)"
                       R"("swap_layouts":[],"swap_tiled_layouts":[],"swap_floating_layouts":[]})";
    auto at = base.find("\"" + member + "\":");
    EXPECT_NE(at, std::string::npos);
    auto value_start = at + member.size() + 3;
    auto value_end = base.find_first_of(",}", value_start);
    return base.substr(0, value_start) + value + base.substr(value_end);
}

RunCommand command(std::string path) {
    RunCommand c;
    c.command = std::move(path);
    return c;
}

// A layout that sets every member of every type at least once.
Layout rich_layout() {
    TiledPaneLayout pane;
    pane.name = "editor \"main\"";
    pane.split_size = SplitSize::Percent(60);
    RunCommand cmd = command("/usr/bin/vim");
    cmd.args = {"-c", "set nu"};
    cmd.cwd = "/tmp/work";
    cmd.hold_on_close = true;
    cmd.hold_on_start = true;
    cmd.use_terminal_title = true;
    decltype(cmd.originating_plugin)::value_type origin;
    origin.plugin_id = 4294967295u;
    origin.client_id = 65535;
    origin.context = {{"b", "2"}, {"a", "1"}};
    cmd.originating_plugin = origin;
    pane.run = korrin::Run{cmd};
    pane.borderless = true;
    pane.focus = false;
    pane.exclude_from_sync = true;
    pane.pane_initial_contents = "line\n\ttab";
    pane.default_fg = "#ffffff";
    pane.default_bg = "red";

    TiledPaneLayout plugin_pane;
    RunPlugin plugin;
    plugin.allow_exec_host_cmd = true;
    plugin.location.value = RunPluginLocation::Korrin{"tab-bar"};
    plugin.configuration.inner = {{"z", "last"}, {"k", "v"}};
    plugin.initial_cwd = "/home/u";
    plugin_pane.run = korrin::Run{RunPluginOrAlias{plugin}};
    plugin_pane.split_size = SplitSize::Fixed(1);
    plugin_pane.run_instructions_to_ignore = {std::nullopt, korrin::Run{RunCwd{"/srv"}}};

    TiledPaneLayout stack;
    stack.children_split_direction = SplitDirection::Vertical;
    stack.children_are_stacked = true;
    TiledPaneLayout expanded;
    expanded.is_expanded_in_stack = true;
    expanded.run = korrin::Run{EditFile{"/etc/hosts", 12, "/etc"}};
    TiledPaneLayout edit_no_line;
    edit_no_line.run = korrin::Run{EditFile{"notes.md", std::nullopt, std::nullopt}};
    stack.children = {expanded, edit_no_line};
    stack.external_children_index = 2;

    TiledPaneLayout root;
    root.canvas_phase = CanvasLayoutPhase::Materialized;
    root.tab_instance_id = "tab-1";
    root.hide_floating_panes = true;
    root.children = {pane, plugin_pane, stack};

    FloatingPaneLayout floating;
    floating.name = "float";
    floating.height = PercentOrFixed::Percent(50);
    floating.width = PercentOrFixed::Fixed(80);
    floating.x = PercentOrFixed::Fixed(0);
    floating.y = PercentOrFixed::Percent(10);
    floating.pinned = true;
    floating.borderless = false;
    PluginAlias alias;
    alias.name = "filepicker";
    alias.configuration = PluginUserConfiguration{{{"cwd", "/"}}};
    alias.initial_cwd = "/opt";
    RunPlugin resolved;
    resolved.location.value = RunPluginLocation::File{"/plugins/picker.wasm"};
    alias.run_plugin = resolved;
    floating.run = korrin::Run{RunPluginOrAlias{alias}};
    floating.focus = true;
    floating.already_running = true;
    floating.pane_initial_contents = "hello";
    floating.logical_position = 3;
    floating.default_fg = "blue";
    floating.default_bg = "black";

    FloatingPaneLayout remote;
    RunPlugin remote_plugin;
    remote_plugin.location.value = RunPluginLocation::Remote{"https://example.invalid/p.wasm"};
    remote.run = korrin::Run{RunPluginOrAlias{remote_plugin}};

    Layout layout;
    layout.tabs.push_back(TabEntry{"first", root, {floating, remote}});
    layout.tabs.push_back(TabEntry{std::nullopt, TiledPaneLayout{}, {}});
    layout.focused_tab_index = 1;
    TiledPaneLayout layer;
    layer.external_children_index = 0;
    layout.session_layer = TiledFloatingPair{layer, {}};
    layout.template_ = TiledFloatingPair{pane, {floating}};
    layout.swap_layouts = {TiledFloatingPair{stack, {}}};
    SwapTiledLayout swap_tiled;
    swap_tiled.layouts[LayoutConstraint::NoConstraint()] = pane;
    swap_tiled.name = "only";
    layout.swap_tiled_layouts = {swap_tiled};
    SwapFloatingLayout swap_floating;
    swap_floating.layouts[LayoutConstraint::NoConstraint()] = {floating};
    layout.swap_floating_layouts = {swap_floating};
    return layout;
}

TEST(LayoutJson, RichLayoutRoundTripsAndBothWritersAgree) {
    Layout layout = rich_layout();
    auto text = layout_json::layout_to_string(layout);
    ASSERT_TRUE(text.ok()) << text.error();
    auto value = layout_json::layout_to_value(layout);
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, nlohmann::json::parse(*text));

    auto back = layout_json::layout_from_string(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, layout);
    // Plugin equality leaves out some members; the text holds all of them.
    auto again = layout_json::layout_to_string(*back);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *text);
}

TEST(LayoutJson, WritesMembersInOrderWithNullForAbsent) {
    EXPECT_EQ(tiled_text(TiledPaneLayout{}), EMPTY_TILED);

    layout_json::ByteSink sink;
    layout_json::Writer<layout_json::ByteSink> w(sink);
    w.floating(FloatingPaneLayout{});
    EXPECT_EQ(sink.take(),
              R"({"name":null,"height":null,"width":null,"x":null,"y":null,"pinned":null,"borderless":null,)"
              R"("run":null,"focus":null,"already_running":false,"pane_initial_contents":null,)"
              R"("logical_position":null,"default_fg":null,"default_bg":null})");
}

TEST(LayoutJson, WritesEveryVariantForm) {
    struct Case {
        korrin::Run run;
        std::string expected;
    };
    RunPlugin file_plugin;
    file_plugin.location.value = RunPluginLocation::File{"/p.wasm"};
    file_plugin.configuration.inner = {{"b", "2"}, {"a", "1"}};
    PluginAlias alias;
    alias.name = "picker";
    const Case cases[] = {
        {korrin::Run{RunCwd{"/srv"}}, R"({"Cwd":"/srv"})"},
        {korrin::Run{EditFile{"/f", 7, "/d"}}, R"({"EditFile":["/f",7,"/d"]})"},
        {korrin::Run{EditFile{"/f", std::nullopt, std::nullopt}}, R"({"EditFile":["/f",null,null]})"},
        {korrin::Run{RunPluginOrAlias{file_plugin}},
         R"({"plugin":{"RunPlugin":{"_allow_exec_host_cmd":false,"location":{"File":"/p.wasm"},)"
         R"("configuration":{"a":"1","b":"2"},"initial_cwd":null}}})"},
        {korrin::Run{RunPluginOrAlias{alias}},
         R"({"plugin":{"Alias":{"name":"picker","configuration":null,"initial_cwd":null,"run_plugin":null}}})"},
        {korrin::Run{command("ls")},
         R"({"command":{"command":"ls","args":[],"cwd":null,"hold_on_close":false,"hold_on_start":false,)"
         R"("originating_plugin":null,"use_terminal_title":false}})"},
    };
    for (const auto& c : cases) {
        layout_json::ByteSink sink;
        layout_json::Writer<layout_json::ByteSink> w(sink);
        w.run(c.run);
        EXPECT_EQ(sink.take(), c.expected);
    }

    const std::pair<LayoutConstraint, std::string> constraints[] = {
        {LayoutConstraint::MaxPanes(3), R"({"MaxPanes":3})"},
        {LayoutConstraint::MinPanes(0), R"({"MinPanes":0})"},
        {LayoutConstraint::ExactPanes(18446744073709551615u), R"({"ExactPanes":18446744073709551615})"},
        {LayoutConstraint::NoConstraint(), R"("NoConstraint")"},
    };
    for (const auto& [c, expected] : constraints) {
        layout_json::ByteSink sink;
        layout_json::Writer<layout_json::ByteSink> w(sink);
        w.constraint(c);
        EXPECT_EQ(sink.take(), expected);
    }
}

TEST(LayoutJson, ValueFormsAsDocumented) {
    TiledPaneLayout fixed;
    fixed.split_size = SplitSize::Fixed(40);
    TiledPaneLayout percent;
    percent.split_size = SplitSize::Percent(30);
    percent.children_split_direction = SplitDirection::Vertical;
    percent.canvas_phase = CanvasLayoutPhase::Materialized;
    RunPlugin korrin_plugin;
    korrin_plugin.location.value = RunPluginLocation::Korrin{"tab-bar"};
    RunPlugin remote_plugin;
    remote_plugin.location.value = RunPluginLocation::Remote{"https://example.invalid/a.wasm"};
    TiledPaneLayout korrin_pane;
    korrin_pane.run = korrin::Run{RunPluginOrAlias{korrin_plugin}};
    TiledPaneLayout remote_pane;
    remote_pane.run = korrin::Run{RunPluginOrAlias{remote_plugin}};
    FloatingPaneLayout sized;
    sized.height = PercentOrFixed::Fixed(40);
    sized.width = PercentOrFixed::Percent(50);

    layout_json::ByteSink sink;
    layout_json::Writer<layout_json::ByteSink> w(sink);
    w.floating(sized);
    const std::string floating_text = sink.take();

    const std::pair<std::string, std::string> cases[] = {
        {tiled_text(TiledPaneLayout{}), R"("canvas_phase":"Content")"},
        {tiled_text(TiledPaneLayout{}), R"("children_split_direction":"Horizontal")"},
        {tiled_text(fixed), R"("split_size":{"Fixed":40})"},
        {tiled_text(percent), R"("split_size":{"Percent":30})"},
        {tiled_text(percent), R"("canvas_phase":"Materialized")"},
        {tiled_text(percent), R"("children_split_direction":"Vertical")"},
        {tiled_text(korrin_pane), R"("location":{"Korrin":"tab-bar"})"},
        {tiled_text(remote_pane), R"("location":{"Remote":"https://example.invalid/a.wasm"})"},
        {floating_text, R"("height":{"Fixed":40},"width":{"Percent":50})"},
    };
    for (const auto& [text, expected] : cases) EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST(LayoutJson, EscapesQuoteBackslashAndControlCharactersOnly) {
    TiledPaneLayout t;
    t.name = "a\"b\\c\n\r\t\b\f\x01\x1f\x7f é ✓";
    auto text = tiled_text(t);
    EXPECT_NE(text.find(R"("name":"a\"b\\c\n\r\t\b\f\u0001\u001f)"
                        "\x7f é ✓\""),
              std::string::npos)
        << text;
    auto back = tiled_from(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, t.name);
}

TEST(LayoutJson, WriteFailures) {
    struct Case {
        const char* what;
        Layout layout;
        std::string message;
    };
    std::vector<Case> cases;
    {
        Layout l;
        TiledPaneLayout t;
        t.run = korrin::Run{RunCwd{std::string("/bad\xff")}};
        l.tabs.push_back(TabEntry{std::nullopt, t, {}});
        cases.push_back({"invalid path", l, "path contains invalid UTF-8 characters"});
    }
    {
        Layout l;
        TiledPaneLayout t;
        t.name = std::string("bad\xc3");
        l.template_ = TiledFloatingPair{t, {}};
        cases.push_back({"invalid text", l, "text contains invalid UTF-8 characters"});
    }
    {
        Layout l;
        SwapTiledLayout swap;
        swap.layouts[LayoutConstraint::MaxPanes(2)] = TiledPaneLayout{};
        l.swap_tiled_layouts = {swap};
        cases.push_back({"constraint key", l, "key must be a string"});
    }
    {
        Layout l;
        SwapFloatingLayout swap;
        swap.layouts[LayoutConstraint::ExactPanes(1)] = {};
        l.swap_floating_layouts = {swap};
        cases.push_back({"floating constraint key", l, "key must be a string"});
    }
    for (const auto& c : cases) {
        auto text = layout_json::layout_to_string(c.layout);
        ASSERT_FALSE(text.ok()) << c.what;
        EXPECT_EQ(text.error(), c.message) << c.what;
        auto value = layout_json::layout_to_value(c.layout);
        ASSERT_FALSE(value.ok()) << c.what;
        EXPECT_EQ(value.error(), c.message) << c.what;
    }
}

TEST(LayoutJson, MinimalRecordsTakeDefaults) {
    auto t = tiled_from(MINIMAL_TILED + "}");
    ASSERT_TRUE(t.ok()) << t.error();
    TiledPaneLayout expected;
    expected.children_split_direction = SplitDirection::Vertical;
    EXPECT_EQ(*t, expected);

    auto f = floating_from(R"([{"already_running":true}])");
    ASSERT_TRUE(f.ok()) << f.error();
    FloatingPaneLayout pane;
    pane.already_running = true;
    EXPECT_EQ(*f, std::vector<FloatingPaneLayout>{pane});

    // Null and a missing member are both absent.
    auto nulls = tiled_from(tiled_with(R"(,"name":null,"run":null,"focus":null,"tab_instance_id":null)"));
    ASSERT_TRUE(nulls.ok()) << nulls.error();
    EXPECT_EQ(*nulls, expected);
}

TEST(LayoutJson, ReaderAcceptsAndRefuses) {
    struct Case {
        const char* what;
        std::string tiled;
        // Empty when the text must read.
        std::string error;
    };
    const Case cases[] = {
        {"without children", R"({"children_split_direction":"Vertical","children_are_stacked":false,)"
                             R"("is_expanded_in_stack":false,"run_instructions_to_ignore":[],)"
                             R"("hide_floating_panes":false})",
         "missing field `children`"},
        {"first missing in table order", R"({"children":[]})", "missing field `children_split_direction`"},
        {"repeated member", tiled_with(R"(,"name":"a","name":"b")"), "duplicate field `name`"},
        {"unknown member", tiled_with(R"(,"future":{"deep":[1,2]})"), ""},
        {"split size lower case", tiled_with(R"(,"split_size":{"percent":30})"), ""},
        {"split size fixed lower case", tiled_with(R"(,"split_size":{"fixed":3})"), ""},
        {"split size unknown", tiled_with(R"(,"split_size":{"Cells":3})"),
         "unknown variant `Cells`, expected `Percent` or `Fixed`"},
        {"split size without content", tiled_with(R"(,"split_size":"Percent")"),
         "invalid type: unit variant, expected newtype variant"},
        {"canvas phase", tiled_with(R"(,"canvas_phase":"Materialized")"), ""},
        {"canvas phase lower case", tiled_with(R"(,"canvas_phase":"content")"),
         "unknown variant `content`, expected `Content` or `Materialized`"},
        {"run Plugin capitalised", tiled_with(R"(,"run":{"Plugin":{"Alias":{"name":"x"}}})"),
         "unknown variant `Plugin`, expected one of `plugin`, `command`, `EditFile`, `Cwd`"},
        {"run Command capitalised", tiled_with(R"(,"run":{"Command":{"command":"ls"}})"),
         "unknown variant `Command`, expected one of `plugin`, `command`, `EditFile`, `Cwd`"},
        {"run plugin alias with unknown member", tiled_with(R"(,"run":{"plugin":{"Alias":{"name":"x","new":1}}})"),
         ""},
        {"run plugin with unknown member",
         tiled_with(R"(,"run":{"plugin":{"RunPlugin":{"location":{"Korrin":"t"},"configuration":{},"z":0}}})"),
         ""},
        {"run plugin without configuration", tiled_with(R"(,"run":{"plugin":{"RunPlugin":{"location":{"Korrin":"t"}}}})"),
         "missing field `configuration`"},
        {"command with unknown member", tiled_with(R"(,"run":{"command":{"cmd":"ls","later":true}})"), ""},
        {"command and cmd both", tiled_with(R"(,"run":{"command":{"cmd":"ls","command":"ls"}})"),
         "duplicate field `command`"},
        {"edit file of two", tiled_with(R"(,"run":{"EditFile":["/a",1]})"),
         "invalid length 2, expected tuple variant Run::EditFile with 3 elements"},
        {"two variant members", tiled_with(R"(,"run":{"Cwd":"/a","EditFile":["/a",null,null]})"),
         "invalid type: map with 2 members, expected enum Run"},
        {"largest count", tiled_with(R"(,"external_children_index":18446744073709551615)"), ""},
        {"count too large", tiled_with(R"(,"external_children_index":18446744073709551616)"),
         "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {"negative count", tiled_with(R"(,"external_children_index":-1)"),
         "invalid value: integer `-1`, expected u64"},
        {"fractional count", tiled_with(R"(,"external_children_index":1.5)"),
         "invalid type: floating point `1.5`, expected u64"},
        {"wrong kind", tiled_with(R"(,"focus":"yes")"), "invalid type: string \"yes\", expected a boolean"},
        {"ignored runs may be null", tiled_replacing("run_instructions_to_ignore", R"([null,{"Cwd":"/"}])"), ""},
        {"children with a bad child", tiled_replacing("children", "[" + tiled_replacing("default_bg", "7") + "]"),
         "invalid type: integer `7`, expected a string"},
        {"plugin id too large",
         tiled_with(R"(,"run":{"command":{"cmd":"ls","originating_plugin":{"plugin_id":4294967296,"client_id":1,"context":{}}}})"),
         "invalid value: integer `4294967296`, expected u32"},
        {"client id too large",
         tiled_with(R"(,"run":{"command":{"cmd":"ls","originating_plugin":{"plugin_id":1,"client_id":65536,"context":{}}}})"),
         "invalid value: integer `65536`, expected u16"},
        {"largest ids",
         tiled_with(R"(,"run":{"command":{"cmd":"ls","originating_plugin":{"plugin_id":4294967295,"client_id":65535,"context":{"k":"v"}}}})"),
         ""},
        {"originating plugin without context",
         tiled_with(R"(,"run":{"command":{"cmd":"ls","originating_plugin":{"plugin_id":1,"client_id":1}}})"),
         "missing field `context`"},
        {"record as array", R"(["Content",null,"Horizontal",null,[],null,null,null,null,null,false,false,null,[],false,null,null,null])",
         ""},
        {"record as short array", R"(["Content"])", "invalid length 1, expected struct TiledPaneLayout with 18 elements"},
        {"not a record", "7", "invalid type: integer `7`, expected struct TiledPaneLayout"},
    };
    for (const auto& c : cases) {
        auto t = tiled_from(c.tiled);
        if (c.error.empty()) {
            EXPECT_TRUE(t.ok()) << c.what << ": " << t.error();
        } else {
            ASSERT_FALSE(t.ok()) << c.what;
            EXPECT_EQ(t.error(), c.error) << c.what;
        }
    }
}

TEST(LayoutJson, FloatingPaneForms) {
    EXPECT_EQ(floating_from("[{}]").error(), "missing field `already_running`");
    EXPECT_EQ(floating_from(R"([{"already_running":false,"height":{"percent":30}}])").error(),
              "unknown variant `percent`, expected `Percent` or `Fixed`");
    auto f = floating_from(R"([{"already_running":false,"height":{"Percent":30},"x":{"Fixed":2},"extra":[]}])");
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ((*f)[0].height, PercentOrFixed::Percent(30));
    EXPECT_EQ((*f)[0].x, PercentOrFixed::Fixed(2));
}

TEST(LayoutJson, CmdIsReadAsCommandAndWrittenInFull) {
    auto t = tiled_from(tiled_with(R"(,"run":{"command":{"cmd":"ls"}})"));
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_TRUE(t->run && t->run->command());
    EXPECT_EQ(*t->run->command(), command("ls"));
    auto text = tiled_text(*t);
    EXPECT_NE(text.find(R"("run":{"command":{"command":"ls","args":[],"cwd":null,"hold_on_close":false,)"
                        R"("hold_on_start":false,"originating_plugin":null,"use_terminal_title":false}})"),
              std::string::npos)
        << text;
}

TEST(LayoutJson, ConstraintForms) {
    struct Case {
        std::string text;
        std::optional<LayoutConstraint> expected;
    };
    const Case cases[] = {
        {R"("NoConstraint")", LayoutConstraint::NoConstraint()},
        {R"({"NoConstraint":null})", LayoutConstraint::NoConstraint()},
        {R"({"MaxPanes":3})", LayoutConstraint::MaxPanes(3)},
        {R"({"MinPanes":0})", LayoutConstraint::MinPanes(0)},
        {R"({"ExactPanes":2})", LayoutConstraint::ExactPanes(2)},
        {R"("MaxPanes")", std::nullopt},
        {R"({"NoConstraint":1})", std::nullopt},
        {R"({"MaxPanes":-3})", std::nullopt},
        {R"("maxpanes")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto doc = layout_json::parse_document(c.text);
        ASSERT_TRUE(doc.ok()) << c.text;
        auto read = layout_json::read_constraint(*doc);
        if (c.expected) {
            ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().message;
            EXPECT_EQ(*read, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(read.ok()) << c.text;
        }
    }
}

TEST(LayoutJson, LayoutObjectMembers) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // a prefix; empty when the text must read
    };
    const std::string layer = "[" + EMPTY_TILED + ",[]]";
    const Case cases[] = {
        {"largest focused index", layout_text_with("focused_tab_index", "18446744073709551615"), ""},
        {"focused index one more", layout_text_with("focused_tab_index", "18446744073709551616"),
         "invalid type: floating point"},
        {"negative focused index", layout_text_with("focused_tab_index", "-1"), "invalid value: integer `-1`"},
        {"fractional focused index", layout_text_with("focused_tab_index", "0.5"), "invalid type: floating point"},
        {"unknown member", layout_text_with("template", "null,\"later\":[{}]"), ""},
        {"template pair", layout_text_with("template", layer), ""},
        {"template of one", layout_text_with("template", "[" + EMPTY_TILED + "]"),
         "invalid length 1, expected a tuple of size 2"},
        {"tab triple", layout_text_with("tabs", "[[\"t\"," + EMPTY_TILED + ",[]]]"), ""},
        {"tab pair", layout_text_with("tabs", "[[\"t\"," + EMPTY_TILED + "]]"),
         "invalid length 2, expected a tuple of size 3"},
        {"swap map with NoConstraint", layout_text_with("swap_tiled_layouts", "[[{\"NoConstraint\":" + EMPTY_TILED + "},\"n\"]]"),
         ""},
        {"swap map with MaxPanes", layout_text_with("swap_tiled_layouts", "[[{\"MaxPanes\":" + EMPTY_TILED + "},null]]"),
         "invalid type: unit variant, expected newtype variant"},
        {"missing swap layouts", R"({"tabs":[],"swap_layouts":[],"swap_tiled_layouts":[]})",
         "missing field `swap_floating_layouts`"},
    };
    for (const auto& c : cases) {
        auto layout = layout_json::layout_from_string(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(layout.ok()) << c.what << ": " << layout.error();
        } else {
            ASSERT_FALSE(layout.ok()) << c.what;
            EXPECT_EQ(layout.error().rfind(c.error, 0), 0u) << c.what << ": " << layout.error();
        }
    }
    auto largest = layout_json::layout_from_string(layout_text_with("focused_tab_index", "18446744073709551615"));
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(largest->focused_tab_index, std::optional<std::size_t>(18446744073709551615u));
}

TEST(LayoutJson, MalformedTextReportsWhereReadingStopped) {
    auto bad = layout_json::layout_from_string("{\"tabs\":\n  [tru]}");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("at line 2 column"), std::string::npos) << bad.error();

    auto missing = layout_json::layout_from_string("{\"tabs\":[]}");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "missing field `swap_layouts` at line 1 column 11");
}

}  // namespace
}  // namespace korrin
