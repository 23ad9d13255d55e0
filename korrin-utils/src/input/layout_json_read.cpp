#include <limits>

#include "input/layout_json.hpp"
#include "input/layout_json_fields.hpp"

namespace korrin::layout_json {

namespace {

using OriginatingPluginValue = decltype(RunCommand::originating_plugin)::value_type;
using TextMap = std::map<std::string, std::string>;

Fail read_value(const JsonNode& n, std::string& out);
Fail read_value(const JsonNode& n, bool& out);
Fail read_value(const JsonNode& n, std::size_t& out);
Fail read_value(const JsonNode& n, std::filesystem::path& out);
Fail read_value(const JsonNode& n, TextMap& out);
Fail read_value(const JsonNode& n, PluginUserConfiguration& out);
Fail read_value(const JsonNode& n, SplitDirection& out);
Fail read_value(const JsonNode& n, CanvasLayoutPhase& out);
Fail read_value(const JsonNode& n, SplitSize& out);
Fail read_value(const JsonNode& n, PercentOrFixed& out);
Fail read_value(const JsonNode& n, LayoutConstraint& out);
Fail read_value(const JsonNode& n, OriginatingPluginValue& out);
Fail read_value(const JsonNode& n, RunCommand& out);
Fail read_value(const JsonNode& n, RunPluginLocation& out);
Fail read_value(const JsonNode& n, RunPlugin& out);
Fail read_value(const JsonNode& n, PluginAlias& out);
Fail read_value(const JsonNode& n, RunPluginOrAlias& out);
Fail read_value(const JsonNode& n, Run& out);
Fail read_value(const JsonNode& n, TiledPaneLayout& out);
Fail read_value(const JsonNode& n, FloatingPaneLayout& out);
Fail read_value(const JsonNode& n, TabEntry& out);
Fail read_value(const JsonNode& n, TiledFloatingPair& out);
Fail read_value(const JsonNode& n, SwapTiledLayout& out);
Fail read_value(const JsonNode& n, SwapFloatingLayout& out);
Fail read_value(const JsonNode& n, Layout& out);

template <class T>
Fail read_opt(const JsonNode& n, std::optional<T>& out) {
    if (n.kind == JsonNode::Kind::Null) {
        out.reset();
        return std::nullopt;
    }
    T v{};
    if (auto f = read_value(n, v)) return f;
    out = std::move(v);
    return std::nullopt;
}

template <class T>
Fail read_list(const JsonNode& n, std::vector<T>& out) {
    if (auto f = expect_any_array(n)) return f;
    out.clear();
    out.reserve(n.items.size());
    for (const auto& item : n.items) {
        T v{};
        if (auto f = read_value(item, v)) return f;
        out.push_back(std::move(v));
    }
    return std::nullopt;
}

template <class T>
Fail read_opt_list(const JsonNode& n, std::vector<std::optional<T>>& out) {
    if (auto f = expect_any_array(n)) return f;
    out.clear();
    out.reserve(n.items.size());
    for (const auto& item : n.items) {
        std::optional<T> v;
        if (auto f = read_opt(item, v)) return f;
        out.push_back(std::move(v));
    }
    return std::nullopt;
}

Fail read_value(const JsonNode& n, std::string& out) { return read_string(n, out); }
Fail read_value(const JsonNode& n, bool& out) { return read_bool(n, out); }
Fail read_value(const JsonNode& n, std::size_t& out) { return read_count(n, out); }

Fail read_value(const JsonNode& n, std::filesystem::path& out) {
    std::string s;
    if (auto f = read_string(n, s)) return f;
    out = std::filesystem::path(std::move(s));
    return std::nullopt;
}

// A later repeated key replaces an earlier one, as in any JSON map.
Fail read_value(const JsonNode& n, TextMap& out) {
    if (n.kind != JsonNode::Kind::Object) return invalid_type(n, "a map");
    out.clear();
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
        std::string v;
        if (auto f = read_string(n.items[i], v)) return f;
        out[n.keys[i]] = std::move(v);
    }
    return std::nullopt;
}

// Taken as written: the reserved keys were filtered when the value was made.
Fail read_value(const JsonNode& n, PluginUserConfiguration& out) { return read_value(n, out.inner); }

constexpr VariantSpec SPLIT_DIRECTION_VARIANTS[] = {{"Horizontal"}, {"Vertical"}};
constexpr VariantSpec CANVAS_PHASE_VARIANTS[] = {{"Content"}, {"Materialized"}};
constexpr VariantSpec SIZE_VARIANTS[] = {{"Percent", true}, {"Fixed", true}};
constexpr std::string_view SPLIT_SIZE_ALIASES[] = {"percent", "fixed"};
constexpr VariantSpec CONSTRAINT_VARIANTS[] = {
    {"MaxPanes", true}, {"MinPanes", true}, {"ExactPanes", true}, {"NoConstraint"}};
constexpr VariantSpec RUN_VARIANTS[] = {{"plugin", true}, {"command", true}, {"EditFile", true}, {"Cwd", true}};
constexpr VariantSpec PLUGIN_OR_ALIAS_VARIANTS[] = {{"RunPlugin", true}, {"Alias", true}};
constexpr VariantSpec LOCATION_VARIANTS[] = {{"File", true}, {"Korrin", true}, {"Remote", true}};

Fail read_value(const JsonNode& n, SplitDirection& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"SplitDirection", SPLIT_DIRECTION_VARIANTS}, v, content)) return f;
    out = v == 0 ? SplitDirection::Horizontal : SplitDirection::Vertical;
    return std::nullopt;
}

Fail read_value(const JsonNode& n, CanvasLayoutPhase& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"CanvasLayoutPhase", CANVAS_PHASE_VARIANTS}, v, content)) return f;
    out = v == 0 ? CanvasLayoutPhase::Content : CanvasLayoutPhase::Materialized;
    return std::nullopt;
}

Fail read_value(const JsonNode& n, SplitSize& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"SplitSize", SIZE_VARIANTS, SPLIT_SIZE_ALIASES}, v, content)) return f;
    std::size_t amount = 0;
    if (auto f = read_count(*content, amount)) return f;
    out = v == 0 ? SplitSize::Percent(amount) : SplitSize::Fixed(amount);
    return std::nullopt;
}

Fail read_value(const JsonNode& n, PercentOrFixed& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"PercentOrFixed", SIZE_VARIANTS}, v, content)) return f;
    std::size_t amount = 0;
    if (auto f = read_count(*content, amount)) return f;
    out = v == 0 ? PercentOrFixed::Percent(amount) : PercentOrFixed::Fixed(amount);
    return std::nullopt;
}

Fail read_value(const JsonNode& n, LayoutConstraint& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"LayoutConstraint", CONSTRAINT_VARIANTS}, v, content)) return f;
    if (v == 3) {
        out = LayoutConstraint::NoConstraint();
        return std::nullopt;
    }
    std::size_t count = 0;
    if (auto f = read_count(*content, count)) return f;
    out = v == 0 ? LayoutConstraint::MaxPanes(count)
                 : (v == 1 ? LayoutConstraint::MinPanes(count) : LayoutConstraint::ExactPanes(count));
    return std::nullopt;
}

constexpr FieldSpec ORIGINATING_PLUGIN_FIELDS[] = {{"plugin_id", true}, {"client_id", true}, {"context", true}};

Fail read_value(const JsonNode& n, OriginatingPluginValue& out) {
    out = OriginatingPluginValue{};
    return read_record(n, {"OriginatingPlugin", ORIGINATING_PLUGIN_FIELDS}, [&](std::size_t i, const JsonNode& v) {
        std::uint64_t id = 0;
        switch (i) {
            case 0:
                if (auto f = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32", id)) return f;
                out.plugin_id = static_cast<decltype(out.plugin_id)>(id);
                return Fail{};
            case 1:
                if (auto f = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16", id)) return f;
                out.client_id = static_cast<decltype(out.client_id)>(id);
                return Fail{};
            default: return read_value(v, out.context);
        }
    });
}

constexpr FieldSpec RUN_COMMAND_FIELDS[] = {
    {"command", true, "cmd"}, {"args"}, {"cwd"}, {"hold_on_close"}, {"hold_on_start"}, {"originating_plugin"},
    {"use_terminal_title"}};

Fail read_value(const JsonNode& n, RunCommand& out) {
    out = RunCommand{};
    return read_record(n, {"RunCommand", RUN_COMMAND_FIELDS}, [&](std::size_t i, const JsonNode& v) -> Fail {
        switch (i) {
            case 0: return read_value(v, out.command);
            case 1: return read_list(v, out.args);
            case 2: return read_opt(v, out.cwd);
            case 3: return read_value(v, out.hold_on_close);
            case 4: return read_value(v, out.hold_on_start);
            case 5: return read_opt(v, out.originating_plugin);
            default: return read_value(v, out.use_terminal_title);
        }
    });
}

Fail read_value(const JsonNode& n, RunPluginLocation& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"RunPluginLocation", LOCATION_VARIANTS}, v, content)) return f;
    if (v == 0) {
        RunPluginLocation::File file;
        if (auto f = read_value(*content, file.path)) return f;
        out.value = std::move(file);
        return std::nullopt;
    }
    std::string s;
    if (auto f = read_string(*content, s)) return f;
    if (v == 1) {
        out.value = RunPluginLocation::Korrin{std::move(s)};
    } else {
        out.value = RunPluginLocation::Remote{std::move(s)};
    }
    return std::nullopt;
}

constexpr FieldSpec RUN_PLUGIN_FIELDS[] = {
    {"_allow_exec_host_cmd"}, {"location", true}, {"configuration", true}, {"initial_cwd"}};

Fail read_value(const JsonNode& n, RunPlugin& out) {
    out = RunPlugin{};
    return read_record(n, {"RunPlugin", RUN_PLUGIN_FIELDS}, [&](std::size_t i, const JsonNode& v) -> Fail {
        switch (i) {
            case 0: return read_value(v, out.allow_exec_host_cmd);
            case 1: return read_value(v, out.location);
            case 2: return read_value(v, out.configuration);
            default: return read_opt(v, out.initial_cwd);
        }
    });
}

constexpr FieldSpec ALIAS_FIELDS[] = {{"name", true}, {"configuration"}, {"initial_cwd"}, {"run_plugin"}};

Fail read_value(const JsonNode& n, PluginAlias& out) {
    out = PluginAlias{};
    return read_record(n, {"PluginAlias", ALIAS_FIELDS}, [&](std::size_t i, const JsonNode& v) -> Fail {
        switch (i) {
            case 0: return read_value(v, out.name);
            case 1: return read_opt(v, out.configuration);
            case 2: return read_opt(v, out.initial_cwd);
            default: return read_opt(v, out.run_plugin);
        }
    });
}

Fail read_value(const JsonNode& n, RunPluginOrAlias& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"RunPluginOrAlias", PLUGIN_OR_ALIAS_VARIANTS}, v, content)) return f;
    if (v == 0) {
        RunPlugin plugin;
        if (auto f = read_value(*content, plugin)) return f;
        out.value = std::move(plugin);
    } else {
        PluginAlias alias;
        if (auto f = read_value(*content, alias)) return f;
        out.value = std::move(alias);
    }
    return std::nullopt;
}

Fail read_edit_file(const JsonNode& n, EditFile& out) {
    if (auto f = expect_array(n, 3, "tuple variant Run::EditFile with 3 elements")) return f;
    if (auto f = read_value(n.items[0], out.path)) return f;
    if (auto f = read_opt(n.items[1], out.line)) return f;
    return read_opt(n.items[2], out.cwd);
}

Fail read_value(const JsonNode& n, Run& out) {
    std::size_t v = 0;
    const JsonNode* content = nullptr;
    if (auto f = read_variant(n, {"Run", RUN_VARIANTS}, v, content)) return f;
    switch (v) {
        case 0: {
            RunPluginOrAlias plugin;
            if (auto f = read_value(*content, plugin)) return f;
            out.value = std::move(plugin);
            return std::nullopt;
        }
        case 1: {
            RunCommand command;
            if (auto f = read_value(*content, command)) return f;
            out.value = std::move(command);
            return std::nullopt;
        }
        case 2: {
            EditFile edit;
            if (auto f = read_edit_file(*content, edit)) return f;
            out.value = std::move(edit);
            return std::nullopt;
        }
        default: {
            RunCwd cwd;
            if (auto f = read_value(*content, cwd.path)) return f;
            out.value = std::move(cwd);
            return std::nullopt;
        }
    }
}

constexpr FieldSpec TILED_FIELDS[] = {
    {"canvas_phase"},
    {"tab_instance_id"},
    {"children_split_direction", true},
    {"name"},
    {"children", true},
    {"split_size"},
    {"run"},
    {"borderless"},
    {"focus"},
    {"external_children_index"},
    {"children_are_stacked", true},
    {"is_expanded_in_stack", true},
    {"exclude_from_sync"},
    {"run_instructions_to_ignore", true},
    {"hide_floating_panes", true},
    {"pane_initial_contents"},
    {"default_fg"},
    {"default_bg"},
};

Fail read_value(const JsonNode& n, TiledPaneLayout& out) {
    out = TiledPaneLayout{};
    return read_record(n, {"TiledPaneLayout", TILED_FIELDS}, [&](std::size_t i, const JsonNode& v) -> Fail {
        switch (i) {
            case 0: return read_value(v, out.canvas_phase);
            case 1: return read_opt(v, out.tab_instance_id);
            case 2: return read_value(v, out.children_split_direction);
            case 3: return read_opt(v, out.name);
            case 4: return read_list(v, out.children);
            case 5: return read_opt(v, out.split_size);
            case 6: return read_opt(v, out.run);
            case 7: return read_opt(v, out.borderless);
            case 8: return read_opt(v, out.focus);
            case 9: return read_opt(v, out.external_children_index);
            case 10: return read_value(v, out.children_are_stacked);
            case 11: return read_value(v, out.is_expanded_in_stack);
            case 12: return read_opt(v, out.exclude_from_sync);
            case 13: return read_opt_list(v, out.run_instructions_to_ignore);
            case 14: return read_value(v, out.hide_floating_panes);
            case 15: return read_opt(v, out.pane_initial_contents);
            case 16: return read_opt(v, out.default_fg);
            default: return read_opt(v, out.default_bg);
        }
    });
}

constexpr FieldSpec FLOATING_FIELDS[] = {
    {"name"},  {"height"}, {"width"},           {"x"},
    {"y"},     {"pinned"}, {"borderless"},      {"run"},
    {"focus"}, {"already_running", true},       {"pane_initial_contents"},
    {"logical_position"},  {"default_fg"},      {"default_bg"},
};

Fail read_value(const JsonNode& n, FloatingPaneLayout& out) {
    out = FloatingPaneLayout{};
    return read_record(n, {"FloatingPaneLayout", FLOATING_FIELDS}, [&](std::size_t i, const JsonNode& v) -> Fail {
        switch (i) {
            case 0: return read_opt(v, out.name);
            case 1: return read_opt(v, out.height);
            case 2: return read_opt(v, out.width);
            case 3: return read_opt(v, out.x);
            case 4: return read_opt(v, out.y);
            case 5: return read_opt(v, out.pinned);
            case 6: return read_opt(v, out.borderless);
            case 7: return read_opt(v, out.run);
            case 8: return read_opt(v, out.focus);
            case 9: return read_value(v, out.already_running);
            case 10: return read_opt(v, out.pane_initial_contents);
            case 11: return read_opt(v, out.logical_position);
            case 12: return read_opt(v, out.default_fg);
            default: return read_opt(v, out.default_bg);
        }
    });
}

Fail read_value(const JsonNode& n, TabEntry& out) {
    if (auto f = expect_array(n, 3, "a tuple of size 3")) return f;
    if (auto f = read_opt(n.items[0], out.name)) return f;
    if (auto f = read_value(n.items[1], out.tiled)) return f;
    return read_list(n.items[2], out.floating);
}

Fail read_value(const JsonNode& n, TiledFloatingPair& out) {
    if (auto f = expect_array(n, 2, "a tuple of size 2")) return f;
    if (auto f = read_value(n.items[0], out.tiled)) return f;
    return read_list(n.items[1], out.floating);
}

// A constraint map written as a JSON object: only a constraint without
// content has a text form, so only "NoConstraint" can be a key.
template <class V, class ReadOne>
Fail read_constraint_map(const JsonNode& n, std::map<LayoutConstraint, V>& out, ReadOne read_one) {
    if (n.kind != JsonNode::Kind::Object) return invalid_type(n, "a map");
    out.clear();
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
        JsonNode key;
        key.kind = JsonNode::Kind::String;
        key.text = n.keys[i];
        key.end = n.key_ends[i];
        LayoutConstraint c;
        if (auto f = read_value(key, c)) return f;
        V v{};
        if (auto f = read_one(n.items[i], v)) return f;
        out[c] = std::move(v);
    }
    return std::nullopt;
}

Fail read_value(const JsonNode& n, SwapTiledLayout& out) {
    if (auto f = expect_array(n, 2, "a tuple of size 2")) return f;
    auto one = [](const JsonNode& v, TiledPaneLayout& t) { return read_value(v, t); };
    if (auto f = read_constraint_map(n.items[0], out.layouts, one)) return f;
    return read_opt(n.items[1], out.name);
}

Fail read_value(const JsonNode& n, SwapFloatingLayout& out) {
    if (auto f = expect_array(n, 2, "a tuple of size 2")) return f;
    auto one = [](const JsonNode& v, std::vector<FloatingPaneLayout>& l) { return read_list(v, l); };
    if (auto f = read_constraint_map(n.items[0], out.layouts, one)) return f;
    return read_opt(n.items[1], out.name);
}

constexpr FieldSpec LAYOUT_FIELDS[] = {
    {"tabs", true},         {"focused_tab_index"},           {"session_layer"},
    {"template"},           {"swap_layouts", true},          {"swap_tiled_layouts", true},
    {"swap_floating_layouts", true},
};

Fail read_value(const JsonNode& n, Layout& out) {
    out = Layout{};
    return read_record(n, {"Layout", LAYOUT_FIELDS}, [&](std::size_t i, const JsonNode& v) -> Fail {
        switch (i) {
            case 0: return read_list(v, out.tabs);
            case 1: return read_opt(v, out.focused_tab_index);
            case 2: return read_opt(v, out.session_layer);
            case 3: return read_opt(v, out.template_);
            case 4: return read_list(v, out.swap_layouts);
            case 5: return read_list(v, out.swap_tiled_layouts);
            default: return read_list(v, out.swap_floating_layouts);
        }
    });
}

template <class T>
Result<T, JsonError> read_whole(const JsonNode& node) {
    T value{};
    if (auto f = read_value(node, value)) return Err(std::move(*f));
    return value;
}

}  // namespace

Result<Layout, JsonError> read_layout(const JsonNode& node) { return read_whole<Layout>(node); }
Result<TiledPaneLayout, JsonError> read_tiled(const JsonNode& node) { return read_whole<TiledPaneLayout>(node); }
Result<LayoutConstraint, JsonError> read_constraint(const JsonNode& node) {
    return read_whole<LayoutConstraint>(node);
}

Result<std::vector<FloatingPaneLayout>, JsonError> read_floating_list(const JsonNode& node) {
    std::vector<FloatingPaneLayout> list;
    if (auto f = read_list(node, list)) return Err(std::move(*f));
    return list;
}

Result<std::optional<std::string>, JsonError> read_optional_text(const JsonNode& node) {
    std::optional<std::string> text;
    if (auto f = read_opt(node, text)) return Err(std::move(*f));
    return text;
}

Result<Layout, std::string> layout_from_string(std::string_view text) {
    auto doc = parse_document(text);
    if (!doc) return Err(doc.error().message + position_suffix(text, doc.error().offset));
    auto layout = read_layout(*doc);
    if (!layout) return Err(layout.error().message + position_suffix(text, layout.error().offset));
    return std::move(layout).value();
}

}  // namespace korrin::layout_json
