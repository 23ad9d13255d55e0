#include "input/template_adoption.hpp"

#include <charconv>

#include "input/debug_text.hpp"
#include "input/layout_json.hpp"
#include "input/layout_json_fields.hpp"
#include "input/template_adoption_wire.hpp"

namespace korrin {

namespace {

using layout_json::Fail;
using layout_json::JsonNode;

constexpr const char* BOUNDS_MESSAGE = "template adoption requires a bounded request identity and generation";
constexpr const char* SESSION_LAYER_MESSAGE =
    "session layer requires one content insertion point and no floating panes";
constexpr const char* INSERTION_MESSAGE = "invalid semantic child insertion point or nesting depth";
constexpr const char* PHASE_MESSAGE = "canvas phase is allowed only on a layout root";
constexpr const char* SPLIT_SIZE_MESSAGE = "invalid semantic split size";
constexpr std::size_t MAX_TREE_DEPTH = 64;

template <class Sink>
void write_adoption(layout_json::Writer<Sink>& w, const TemplateAdoption& adoption) {
    auto& sink = w.sink();
    sink.begin_object();
    sink.key("request_id");
    w.text(adoption.request_id);
    sink.key("expected_generation");
    w.text(adoption.expected_generation);
    sink.key("layout");
    template_layout_wire::write(w, template_layout_wire::Wire::from_layout(adoption.layout));
    sink.end_object();
}

constexpr layout_json::FieldSpec ADOPTION_FIELDS[] = {
    {"request_id", true}, {"expected_generation", true}, {"layout", true}};

// 1 to 20 characters: an optional '+', then only ASCII digits, for a number
// from 1 to 2^64-1.
bool bounded_request_id(std::string_view id) {
    if (id.empty() || id.size() > 20) return false;
    if (id.front() == '+') id.remove_prefix(1);
    if (id.empty()) return false;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    return ec == std::errc{} && end == id.data() + id.size() && value >= 1;
}

Result<void, std::string> check_session_layer(const TiledFloatingPair& layer) {
    if (auto r = TemplateAdoption::tiled(layer.tiled, 0); !r) return r;
    if (layer.tiled.children_block_count() != 1 || !layer.floating.empty() ||
        layer.tiled.canvas_phase != CanvasLayoutPhase::Content) {
        return Err(std::string(SESSION_LAYER_MESSAGE));
    }
    return {};
}

}  // namespace

Result<std::string, std::string> TemplateAdoption::encode(const TemplateAdoption& adoption) {
    return layout_json::write_document<layout_json::ByteSink>([&](auto& w) { write_adoption(w, adoption); });
}

bool TemplateAdoption::same_payload(const TemplateAdoption& a, const TemplateAdoption& b) {
    auto value = [](const TemplateAdoption& adoption) {
        return layout_json::write_document<layout_json::ValueSink>([&](auto& w) { write_adoption(w, adoption); });
    };
    auto first = value(a);
    auto second = value(b);
    return first.ok() && second.ok() && *first == *second;
}

Result<TemplateAdoption, std::string> TemplateAdoption::decode(std::string_view text) {
    auto doc = layout_json::parse_document(text);
    if (!doc) return Err(doc.error().message + layout_json::position_suffix(text, doc.error().offset));

    TemplateAdoption adoption;
    auto failure = layout_json::read_record(
        *doc, {"TemplateAdoption", ADOPTION_FIELDS, true}, [&](std::size_t i, const JsonNode& v) -> Fail {
            switch (i) {
                case 0: return layout_json::read_string(v, adoption.request_id);
                case 1: return layout_json::read_string(v, adoption.expected_generation);
                default: {
                    auto layout = template_layout_wire::read(v);
                    if (!layout) return layout.error();
                    adoption.layout = std::move(layout).value();
                    return std::nullopt;
                }
            }
        });
    if (failure) return Err(failure->message + layout_json::position_suffix(text, failure->offset));

    if (!bounded_request_id(adoption.request_id) || adoption.expected_generation.empty()) {
        return Err(std::string(BOUNDS_MESSAGE));
    }
    if (auto r = validate_layout(adoption.layout); !r) return Err(std::move(r).error());
    return adoption;
}

Result<void, std::string> TemplateAdoption::validate_layout(const Layout& layout) {
    if (layout.session_layer) {
        if (auto r = check_session_layer(*layout.session_layer); !r) return r;
    }
    if (layout.template_) {
        if (auto r = tiled(layout.template_->tiled, 0); !r) return r;
    }
    for (const auto& tab : layout.tabs) {
        if (auto r = tiled(tab.tiled, 0); !r) return r;
    }
    for (const auto& swap : layout.swap_layouts) {
        if (auto r = tiled(swap.tiled, 0); !r) return r;
    }
    for (const auto& swap : layout.swap_tiled_layouts) {
        for (const auto& [constraint, tree] : swap.layouts) {
            if (auto r = tiled(tree, 0); !r) return r;
        }
    }
    return {};
}

Result<void, std::string> TemplateAdoption::tiled(const TiledPaneLayout& node, std::size_t depth) {
    if (depth > MAX_TREE_DEPTH ||
        (node.external_children_index && *node.external_children_index > node.children.size())) {
        return Err(std::string(INSERTION_MESSAGE));
    }
    if (depth > 0 && node.canvas_phase == CanvasLayoutPhase::Materialized) return Err(std::string(PHASE_MESSAGE));
    if (node.split_size) {
        const auto& size = *node.split_size;
        bool bad = size.kind == SplitSize::Kind::Percent ? (size.value < 1 || size.value > 100) : size.value == 0;
        if (bad) return Err(std::string(SPLIT_SIZE_MESSAGE));
    }
    for (const auto& child : node.children) {
        if (auto r = tiled(child, depth + 1); !r) return r;
    }
    return {};
}

std::vector<TabLayoutInfo> TemplateAdoption::tabs(const Layout& layout) {
    auto tabs = layout.tabs_mounted();
    if (tabs.empty()) {
        auto fresh = layout.new_tab();
        tabs.push_back(TabEntry{std::nullopt, std::move(fresh.tiled), std::move(fresh.floating)});
    }
    std::vector<TabLayoutInfo> out;
    out.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        TabLayoutInfo info;
        info.tab_index = i;
        info.tab_name = std::move(tabs[i].name);
        info.tiled_layout = std::move(tabs[i].tiled);
        info.floating_layouts = std::move(tabs[i].floating);
        info.swap_tiled_layouts = layout.swap_tiled_layouts;
        info.swap_floating_layouts = layout.swap_floating_layouts;
        out.push_back(std::move(info));
    }
    return out;
}

std::string TemplateAdoption::debug() const {
    using debug_text::text;
    using Pair = std::pair<TiledPaneLayout, std::vector<FloatingPaneLayout>>;
    auto pair = [](const std::optional<TiledFloatingPair>& p) -> std::optional<Pair> {
        if (!p) return std::nullopt;
        return Pair{p->tiled, p->floating};
    };
    std::string tabs = "[";
    for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
        const auto& tab = layout.tabs[i];
        tabs += (i ? ", (" : "(") + text(tab.name) + ", " + text(tab.tiled) + ", " + text(tab.floating) + ")";
    }
    tabs += "]";
    std::vector<Pair> swap_layouts;
    for (const auto& p : layout.swap_layouts) swap_layouts.emplace_back(p.tiled, p.floating);

    return "TemplateAdoption { request_id: " + text(request_id) +
           ", expected_generation: " + text(expected_generation) + ", layout: Layout { tabs: " + tabs +
           ", focused_tab_index: " + text(layout.focused_tab_index) +
           ", session_layer: " + text(pair(layout.session_layer)) + ", template: " + text(pair(layout.template_)) +
           ", swap_layouts: " + text(swap_layouts) + ", swap_tiled_layouts: " + text(layout.swap_tiled_layouts) +
           ", swap_floating_layouts: " + text(layout.swap_floating_layouts) + " } }";
}

}  // namespace korrin
