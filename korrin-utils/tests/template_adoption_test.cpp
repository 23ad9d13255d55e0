#include <gtest/gtest.h>

#include <string>

#include "input/layout_json.hpp"
#include "input/template_adoption.hpp"

namespace korrin {
namespace {

const std::string EMPTY_ADOPTION =
    R"({"request_id":"7","expected_generation":"3","layout":{"layout":{"tabs":[],"focused_tab_index":null,)"
    R"("session_layer":null,"template":null,"swap_layouts":[],"swap_tiled_layouts":[],)"
    R"("swap_floating_layouts":[]},"tiled":[],"floating":[]}})";

TemplateAdoption adoption(Layout layout = {}) { return TemplateAdoption{"7", "3", std::move(layout)}; }

TiledPaneLayout pane(std::string name) {
    TiledPaneLayout t;
    t.name = std::move(name);
    return t;
}

// A chain whose deepest node lies at `depth` (the root at 0).
TiledPaneLayout chain(std::size_t depth) {
    TiledPaneLayout node;
    for (std::size_t i = 0; i < depth; ++i) {
        TiledPaneLayout parent;
        parent.children.push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

Layout with_tab(TiledPaneLayout tiled) {
    Layout l;
    l.tabs.push_back(TabEntry{std::nullopt, std::move(tiled), {}});
    return l;
}

std::string encoded(const TemplateAdoption& a) {
    auto text = TemplateAdoption::encode(a);
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? *text : std::string();
}

// The encoded empty adoption with `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to) {
    std::string text = EMPTY_ADOPTION;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::string tiled_text(const TiledPaneLayout& t) {
    layout_json::ByteSink sink;
    layout_json::Writer<layout_json::ByteSink> w(sink);
    w.tiled(t);
    return sink.take();
}

TEST(TemplateAdoption, EmptyLayoutEncodesExactlyAndDecodesBack) {
    EXPECT_EQ(encoded(adoption()), EMPTY_ADOPTION);
    auto back = TemplateAdoption::decode(EMPTY_ADOPTION);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, adoption());
}

TEST(TemplateAdoption, RequestIdentityAndGenerationBounds) {
    struct Case {
        std::string request_id;
        std::string generation;
        bool accepted;
    };
    const Case cases[] = {
        {"1", "3", true},
        {"+1", "3", true},
        {"00000000000000000001", "3", true},
        {"18446744073709551615", "3", true},
        {"7", "abc", true},
        {"0", "3", false},
        {"18446744073709551616", "3", false},
        {"-1", "3", false},
        {"1 ", "3", false},
        {"+", "3", false},
        {"", "3", false},
        {"+18446744073709551615", "3", false},
        {"000000000000000000001", "3", false},
        {"１", "3", false},
        {"7", "", false},
    };
    for (const auto& c : cases) {
        auto text = encoded(TemplateAdoption{c.request_id, c.generation, {}});
        auto decoded = TemplateAdoption::decode(text);
        if (c.accepted) {
            EXPECT_TRUE(decoded.ok()) << c.request_id << "/" << c.generation << ": " << decoded.error();
        } else {
            ASSERT_FALSE(decoded.ok()) << c.request_id << "/" << c.generation;
            EXPECT_EQ(decoded.error(), "template adoption requires a bounded request identity and generation");
        }
    }
    // Escapes are undone before the check.
    EXPECT_TRUE(TemplateAdoption::decode(edited(R"("request_id":"7")", R"("request_id":"\u0037")")).ok());
}

TEST(TemplateAdoption, SwapLayoutsTravelAsPairListsInConstraintOrder) {
    Layout layout;
    SwapTiledLayout tiled;
    tiled.layouts[LayoutConstraint::NoConstraint()] = pane("none");
    tiled.layouts[LayoutConstraint::ExactPanes(1)] = pane("exact");
    tiled.layouts[LayoutConstraint::MinPanes(9)] = pane("min");
    tiled.layouts[LayoutConstraint::MaxPanes(4)] = pane("max4");
    tiled.layouts[LayoutConstraint::MaxPanes(3)] = pane("max3");
    tiled.name = "grid";
    layout.swap_tiled_layouts = {tiled, SwapTiledLayout{}};
    SwapFloatingLayout floating;
    FloatingPaneLayout f;
    f.name = "f";
    floating.layouts[LayoutConstraint::MinPanes(2)] = {f};
    floating.layouts[LayoutConstraint::NoConstraint()] = {};
    layout.swap_floating_layouts = {floating};

    auto text = encoded(adoption(layout));
    EXPECT_NE(text.find(R"("swap_tiled_layouts":[],"swap_floating_layouts":[]})"), std::string::npos);
    auto at = [&](const std::string& needle) { return text.find(needle); };
    EXPECT_LT(at(R"([{"MaxPanes":3},)"), at(R"([{"MaxPanes":4},)"));
    EXPECT_LT(at(R"([{"MaxPanes":4},)"), at(R"([{"MinPanes":9},)"));
    EXPECT_LT(at(R"([{"MinPanes":9},)"), at(R"([{"ExactPanes":1},)"));
    EXPECT_LT(at(R"([{"ExactPanes":1},)"), at(R"(["NoConstraint",)"));
    EXPECT_NE(at(R"(],"grid"],[[],null]],"floating":[[[[{"MinPanes":2},[)"), std::string::npos) << text;

    auto back = TemplateAdoption::decode(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->layout, layout);
}

TEST(TemplateAdoption, WirePairsInAnyOrderAndDuplicates) {
    const std::string a = tiled_text(pane("a"));
    const std::string b = tiled_text(pane("b"));
    auto with_tiled = [&](const std::string& entries) { return edited(R"("tiled":[])", R"("tiled":)" + entries); };

    auto reversed = TemplateAdoption::decode(with_tiled(R"([[[["NoConstraint",)" + a + R"(],[{"MaxPanes":2},)" + b +
                                                        R"(]],"n"]])"));
    ASSERT_TRUE(reversed.ok()) << reversed.error();
    ASSERT_EQ(reversed->layout.swap_tiled_layouts.size(), 1u);
    const auto& swap = reversed->layout.swap_tiled_layouts[0];
    EXPECT_EQ(swap.name, std::optional<std::string>("n"));
    ASSERT_EQ(swap.layouts.size(), 2u);
    EXPECT_EQ(swap.layouts.begin()->first, LayoutConstraint::MaxPanes(2));
    EXPECT_EQ(swap.layouts.at(LayoutConstraint::NoConstraint()).name, std::optional<std::string>("a"));

    auto twice = TemplateAdoption::decode(with_tiled(R"([[[["NoConstraint",)" + a + R"(],[{"NoConstraint":null},)" +
                                                     b + R"(]],null]])"));
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().rfind("duplicate tiled constraint at line 1 column ", 0), 0u) << twice.error();

    auto floating_twice = TemplateAdoption::decode(
        edited(R"("floating":[])", R"("floating":[[[[{"MinPanes":1},[]],[{"MinPanes":1},[]]],null]])"));
    ASSERT_FALSE(floating_twice.ok());
    EXPECT_EQ(floating_twice.error().rfind("duplicate floating constraint at line 1 column ", 0), 0u)
        << floating_twice.error();

    auto inner = TemplateAdoption::decode(
        edited(R"("swap_tiled_layouts":[])", R"("swap_tiled_layouts":[[{"NoConstraint":)" + a + R"(},null]])"));
    ASSERT_FALSE(inner.ok());
    EXPECT_EQ(inner.error().rfind("duplicate semantic swap representation at line 1 column ", 0), 0u)
        << inner.error();
}

TEST(TemplateAdoption, ReadingErrors) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // exact, or a prefix when it ends in '*'
    };
    const Case cases[] = {
        {"missing key", R"({"request_id":"7"})", "missing field `expected_generation` at line 1 column 18"},
        {"repeated key", R"({"request_id":"7","request_id":"8"})", "duplicate field `request_id` at line 1 column 30"},
        {"unknown key at top", edited(R"("request_id":"7",)", R"("request_id":"7","extra":1,)"),
         "unknown field `extra`, expected one of `request_id`, `expected_generation`, `layout` at line 1 column 25"},
        {"unknown key in wire", edited(R"("tiled":[],)", R"("tiled":[],"more":[],)"),
         "unknown field `more`, expected one of `layout`, `tiled`, `floating`*"},
        {"repeated key in wire", edited(R"("tiled":[],)", R"("tiled":[],"tiled":[],)"), "duplicate field `tiled`*"},
        {"missing key in wire", edited(R"(,"floating":[])", ""), "missing field `floating`*"},
        {"short array", R"(["7","3"])", "invalid length 2, expected struct TemplateAdoption with 3 elements*"},
        {"short wire array", R"(["7","3",[{"tabs":[]}]])", "invalid length 1, expected struct Wire with 3 elements*"},
        {"identity as number", edited(R"("request_id":"7")", R"("request_id":7)"),
         "invalid type: integer `7`, expected a string at line 1 column 15"},
        {"text after the value", EMPTY_ADOPTION + " x", "syntax error*"},
        {"malformed", R"({"request_id":)", "syntax error*"},
        {"empty", "", "syntax error*"},
        {"byte-order mark", "\xEF\xBB\xBF" + EMPTY_ADOPTION, "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto decoded = TemplateAdoption::decode(c.text);
        ASSERT_FALSE(decoded.ok()) << c.what;
        if (c.error.ends_with('*')) {
            auto prefix = c.error.substr(0, c.error.size() - 1);
            EXPECT_EQ(decoded.error().rfind(prefix, 0), 0u) << c.what << ": " << decoded.error();
            EXPECT_NE(decoded.error().find(" at line "), std::string::npos) << c.what << ": " << decoded.error();
        } else {
            EXPECT_EQ(decoded.error(), c.error) << c.what;
        }
    }
}

TEST(TemplateAdoption, AcceptedForms) {
    const std::string unknown_inside = tiled_text(pane("x"));
    const std::string tolerant_tab =
        unknown_inside.substr(0, unknown_inside.size() - 1) + R"(,"new_member":{"a":[1]}})";
    const std::string cases[] = {
        " \t\r\n" + EMPTY_ADOPTION + "\n ",
        R"({"layout":{"floating":[],"tiled":[],"layout":{"swap_floating_layouts":[],"swap_tiled_layouts":[],)"
        R"("swap_layouts":[],"tabs":[]}},"expected_generation":"3","request_id":"7"})",
        R"(["7","3",[{"tabs":[],"swap_layouts":[],"swap_tiled_layouts":[],"swap_floating_layouts":[]},[],[]]])",
        edited(R"("tabs":[])", R"("tabs":[[null,)" + tolerant_tab + R"(,[{"already_running":false,"x1":0}]]])"),
        edited(R"("template":null)", R"("template":null,"later":true)"),
    };
    for (const auto& text : cases) {
        auto decoded = TemplateAdoption::decode(text);
        EXPECT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    }
}

TEST(TemplateAdoption, SessionLayerShape) {
    TiledPaneLayout with_point;
    with_point.children = {pane("bar")};
    with_point.external_children_index = 1;
    TiledPaneLayout two_points = with_point;
    two_points.children[0].external_children_index = 0;
    TiledPaneLayout materialized = with_point;
    materialized.canvas_phase = CanvasLayoutPhase::Materialized;
    TiledPaneLayout nested_point;
    nested_point.children = {pane("a"), TiledPaneLayout{}};
    nested_point.children[1].external_children_index = 0;
    TiledPaneLayout past_end = with_point;
    past_end.external_children_index = 2;
    FloatingPaneLayout floating;
    floating.already_running = false;

    const std::string shape = "session layer requires one content insertion point and no floating panes";
    const struct {
        const char* what;
        TiledFloatingPair layer;
        std::string error;
    } cases[] = {
        {"one point at the root", {with_point, {}}, ""},
        {"one point below", {nested_point, {}}, ""},
        {"no point", {TiledPaneLayout{}, {}}, shape},
        {"two points", {two_points, {}}, shape},
        {"floating pane", {with_point, {floating}}, shape},
        {"materialized root", {materialized, {}}, shape},
        {"point past the children", {past_end, {}}, "invalid semantic child insertion point or nesting depth"},
    };
    for (const auto& c : cases) {
        Layout l;
        l.session_layer = c.layer;
        auto decoded = TemplateAdoption::decode(encoded(adoption(l)));
        if (c.error.empty()) {
            EXPECT_TRUE(decoded.ok()) << c.what << ": " << decoded.error();
        } else {
            ASSERT_FALSE(decoded.ok()) << c.what;
            EXPECT_EQ(decoded.error(), c.error) << c.what;
        }
    }

    // A materialized root passes everywhere but in the session layer.
    TiledPaneLayout root;
    root.canvas_phase = CanvasLayoutPhase::Materialized;
    Layout elsewhere = with_tab(root);
    elsewhere.template_ = TiledFloatingPair{root, {}};
    elsewhere.swap_layouts = {TiledFloatingPair{root, {}}};
    SwapTiledLayout swap;
    swap.layouts[LayoutConstraint::MaxPanes(2)] = root;
    elsewhere.swap_tiled_layouts = {swap};
    EXPECT_TRUE(TemplateAdoption::decode(encoded(adoption(elsewhere))).ok());
}

TEST(TemplateAdoption, TiledCheck) {
    struct Case {
        const char* what;
        TiledPaneLayout node;
        std::size_t depth;
        std::string error;
    };
    auto sized = [](SplitSize s) {
        TiledPaneLayout child;
        child.split_size = s;
        TiledPaneLayout parent;
        parent.children = {child};
        return parent;
    };
    auto with_index = [](std::size_t children, std::size_t index) {
        TiledPaneLayout n;
        n.children.resize(children);
        n.external_children_index = index;
        return n;
    };
    TiledPaneLayout materialized_child;
    materialized_child.children.resize(1);
    materialized_child.children[0].canvas_phase = CanvasLayoutPhase::Materialized;
    TiledPaneLayout materialized_root;
    materialized_root.canvas_phase = CanvasLayoutPhase::Materialized;

    const std::string depth_or_point = "invalid semantic child insertion point or nesting depth";
    const std::string size = "invalid semantic split size";
    const Case cases[] = {
        {"leaf at depth 64", TiledPaneLayout{}, 64, ""},
        {"leaf at depth 65", TiledPaneLayout{}, 65, depth_or_point},
        {"chain to depth 64", chain(64), 0, ""},
        {"chain to depth 65", chain(65), 0, depth_or_point},
        {"index equal to children", with_index(2, 2), 0, ""},
        {"index past children", with_index(2, 3), 0, depth_or_point},
        {"materialized root", materialized_root, 0, ""},
        {"materialized below the root", materialized_child, 0, "canvas phase is allowed only on a layout root"},
        {"materialized root at depth 1", materialized_root, 1, "canvas phase is allowed only on a layout root"},
        {"100 percent", sized(SplitSize::Percent(100)), 0, ""},
        {"1 percent", sized(SplitSize::Percent(1)), 0, ""},
        {"101 percent", sized(SplitSize::Percent(101)), 0, size},
        {"0 percent", sized(SplitSize::Percent(0)), 0, size},
        {"fixed 1", sized(SplitSize::Fixed(1)), 0, ""},
        {"fixed 0", sized(SplitSize::Fixed(0)), 0, size},
    };
    for (const auto& c : cases) {
        auto r = TemplateAdoption::tiled(c.node, c.depth);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error(), c.error) << c.what;
        }
    }

    // Through decode the first failing tree in checking order is reported.
    Layout l = with_tab(sized(SplitSize::Fixed(0)));
    l.template_ = TiledFloatingPair{materialized_child, {}};
    auto decoded = TemplateAdoption::decode(encoded(adoption(l)));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "canvas phase is allowed only on a layout root");
}

TEST(TemplateAdoption, NestingLimitBindsBeforeTheDepthCheck) {
    auto at_60 = TemplateAdoption::decode(encoded(adoption(with_tab(chain(60)))));
    ASSERT_TRUE(at_60.ok()) << at_60.error();
    EXPECT_EQ(at_60->layout.tabs[0].tiled.deepest_depth(), 61u);

    auto at_61 = TemplateAdoption::decode(encoded(adoption(with_tab(chain(61)))));
    ASSERT_FALSE(at_61.ok());
    EXPECT_EQ(at_61.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << at_61.error();

    EXPECT_EQ(TemplateAdoption::decode(std::string(200, '[') + std::string(200, ']')).error().rfind(
                  "recursion limit exceeded", 0),
              0u);
}

TEST(TemplateAdoption, SamePayload) {
    Layout l;
    TiledPaneLayout root;
    root.children = {pane("a"), pane("b")};
    root.children[1].focus = true;
    l.tabs.push_back(TabEntry{"one", root, {}});
    const TemplateAdoption base = adoption(l);
    EXPECT_TRUE(TemplateAdoption::same_payload(base, base));

    auto generation = base;
    generation.expected_generation = "4";
    auto tab_name = base;
    tab_name.layout.tabs[0].name = "two";
    auto focus = base;
    focus.layout.tabs[0].tiled.children[1].focus = false;
    auto identity = base;
    identity.request_id = "8";
    // Plugin equality ignores the start folder; the payload does not.
    auto plugin_cwd = base;
    RunPlugin p;
    p.location.value = RunPluginLocation::Korrin{"strider"};
    plugin_cwd.layout.tabs[0].tiled.children[0].run = korrin::Run{RunPluginOrAlias{p}};
    auto plugin_cwd_changed = plugin_cwd;
    std::get<RunPlugin>(plugin_cwd_changed.layout.tabs[0].tiled.children[0].run->plugin()->value).initial_cwd = "/x";
    auto unwritable = base;
    unwritable.layout.tabs[0].tiled.run = korrin::Run{RunCwd{std::string("/\xfe")}};

    for (const auto* other : {&generation, &tab_name, &focus, &identity}) {
        EXPECT_FALSE(TemplateAdoption::same_payload(base, *other));
    }
    EXPECT_FALSE(TemplateAdoption::same_payload(plugin_cwd, plugin_cwd_changed));
    EXPECT_FALSE(TemplateAdoption::same_payload(unwritable, unwritable));

    // Member order in the text makes no difference once decoded.
    auto reordered = TemplateAdoption::decode(
        R"({"layout":{"floating":[],"tiled":[],"layout":{"swap_floating_layouts":[],"swap_tiled_layouts":[],)"
        R"("swap_layouts":[],"tabs":[]}},"expected_generation":"3","request_id":"7"})");
    ASSERT_TRUE(reordered.ok());
    EXPECT_TRUE(TemplateAdoption::same_payload(*reordered, adoption()));
}

TEST(TemplateAdoption, EncodeFailsOnInvalidPath) {
    Layout l = with_tab(TiledPaneLayout{});
    RunCommand c;
    c.command = std::string("/bin/\xff");
    l.tabs[0].tiled.run = korrin::Run{c};
    auto text = TemplateAdoption::encode(adoption(l));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

TEST(TemplateAdoption, TabsCarryAllSwapLayouts) {
    Layout empty;
    SwapTiledLayout swap;
    swap.layouts[LayoutConstraint::MaxPanes(2)] = pane("s");
    empty.swap_tiled_layouts = {swap};
    auto one = TemplateAdoption::tabs(empty);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].tab_index, 0u);
    EXPECT_EQ(one[0].tab_name, std::nullopt);
    EXPECT_EQ(one[0].swap_tiled_layouts, empty.swap_tiled_layouts);
    EXPECT_EQ(one[0].swap_floating_layouts, std::optional<std::vector<SwapFloatingLayout>>(std::vector<SwapFloatingLayout>{}));

    Layout two;
    two.tabs.push_back(TabEntry{"a", pane("x"), {}});
    two.tabs.push_back(TabEntry{"b", pane("y"), {}});
    TiledPaneLayout layer;
    layer.children = {pane("bar")};
    layer.external_children_index = 0;
    two.session_layer = TiledFloatingPair{layer, {}};
    auto tabs = TemplateAdoption::tabs(two);
    ASSERT_EQ(tabs.size(), 2u);
    auto mounted = two.tabs_mounted();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tabs[i].tab_index, i);
        EXPECT_EQ(tabs[i].tab_name, two.tabs[i].name);
        EXPECT_EQ(tabs[i].tiled_layout, mounted[i].tiled);
        EXPECT_TRUE(tabs[i].swap_tiled_layouts.has_value());
        EXPECT_TRUE(tabs[i].swap_floating_layouts.has_value());
    }
    EXPECT_NE(tabs[0].tiled_layout, two.tabs[0].tiled);
}

TEST(TemplateAdoption, DebugNamesTheTypeAndFieldsInOrder) {
    EXPECT_EQ(adoption().debug(),
              "TemplateAdoption { request_id: \"7\", expected_generation: \"3\", layout: Layout { tabs: [], "
              "focused_tab_index: None, session_layer: None, template: None, swap_layouts: [], "
              "swap_tiled_layouts: [], swap_floating_layouts: [] } }");
    Layout l = with_tab(pane("p"));
    l.focused_tab_index = 0;
    auto text = adoption(l).debug();
    EXPECT_NE(text.find("layout: Layout { tabs: [(None, TiledPaneLayout { "), std::string::npos) << text;
    EXPECT_NE(text.find("name: Some(\"p\")"), std::string::npos) << text;
    EXPECT_NE(text.find("focused_tab_index: Some(0)"), std::string::npos) << text;
}

}  // namespace
}  // namespace korrin
