#include <algorithm>

#include "input/layout_json_fields.hpp"
#include "input/template_adoption_wire.hpp"

namespace korrin::template_layout_wire {

using layout_json::Fail;
using layout_json::JsonError;
using layout_json::JsonNode;

Wire Wire::from_layout(Layout layout) {
    Wire wire;
    for (auto& swap : layout.swap_tiled_layouts) {
        TiledEntry entry;
        entry.name = std::move(swap.name);
        for (auto& [c, tree] : swap.layouts) entry.pairs.emplace_back(c, std::move(tree));
        wire.tiled.push_back(std::move(entry));
    }
    for (auto& swap : layout.swap_floating_layouts) {
        FloatingEntry entry;
        entry.name = std::move(swap.name);
        for (auto& [c, panes] : swap.layouts) entry.pairs.emplace_back(c, std::move(panes));
        wire.floating.push_back(std::move(entry));
    }
    layout.swap_tiled_layouts.clear();
    layout.swap_floating_layouts.clear();
    wire.layout = std::move(layout);
    return wire;
}

namespace {

// The pairs may come in any order; a constraint given twice is refused
// rather than one of its layouts silently dropped.
template <class Map, class Pairs>
bool build_map(Pairs pairs, Map& out) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [c, value] : pairs) {
        if (!out.emplace(c, std::move(value)).second) return false;
    }
    return true;
}

}  // namespace

Result<Layout, std::string> Wire::into_layout() && {
    if (!layout.swap_tiled_layouts.empty() || !layout.swap_floating_layouts.empty()) {
        return Err(std::string("duplicate semantic swap representation"));
    }
    for (auto& entry : tiled) {
        SwapTiledLayout swap;
        if (!build_map(std::move(entry.pairs), swap.layouts)) return Err(std::string("duplicate tiled constraint"));
        swap.name = std::move(entry.name);
        layout.swap_tiled_layouts.push_back(std::move(swap));
    }
    for (auto& entry : floating) {
        SwapFloatingLayout swap;
        if (!build_map(std::move(entry.pairs), swap.layouts)) {
            return Err(std::string("duplicate floating constraint"));
        }
        swap.name = std::move(entry.name);
        layout.swap_floating_layouts.push_back(std::move(swap));
    }
    return std::move(layout);
}

namespace {

// [[[constraint, value], ...], name] per entry.
template <class Sink, class Entry, class WriteValue>
void write_entries(layout_json::Writer<Sink>& writer, const std::vector<Entry>& entries, WriteValue write_value) {
    auto& s = writer.sink();
    s.begin_array();
    for (const auto& entry : entries) {
        s.begin_array();
        s.begin_array();
        for (const auto& [c, value] : entry.pairs) {
            s.begin_array();
            writer.constraint(c);
            write_value(value);
            s.end_array();
        }
        s.end_array();
        writer.optional_text(entry.name);
        s.end_array();
    }
    s.end_array();
}

}  // namespace

template <class Sink>
void write(layout_json::Writer<Sink>& writer, const Wire& wire) {
    auto& s = writer.sink();
    s.begin_object();
    s.key("layout");
    writer.layout(wire.layout);
    s.key("tiled");
    write_entries(writer, wire.tiled, [&](const TiledPaneLayout& tree) { writer.tiled(tree); });
    s.key("floating");
    write_entries(writer, wire.floating,
                  [&](const std::vector<FloatingPaneLayout>& panes) { writer.floating_list(panes); });
    s.end_object();
}

template void write(layout_json::Writer<layout_json::ByteSink>&, const Wire&);
template void write(layout_json::Writer<layout_json::ValueSink>&, const Wire&);

namespace {

constexpr layout_json::FieldSpec WIRE_FIELDS[] = {{"layout", true}, {"tiled", true}, {"floating", true}};

// [[constraint, value], ...] followed by the name, as `write` puts it.
template <class Entry, class ReadValue>
Fail read_entries(const JsonNode& n, std::vector<Entry>& out, ReadValue read_value) {
    if (auto f = layout_json::expect_any_array(n)) return f;
    for (const auto& item : n.items) {
        if (auto f = layout_json::expect_array(item, 2, "a tuple of size 2")) return f;
        Entry entry;
        const JsonNode& pairs = item.items[0];
        if (auto f = layout_json::expect_any_array(pairs)) return f;
        for (const auto& pair : pairs.items) {
            if (auto f = layout_json::expect_array(pair, 2, "a tuple of size 2")) return f;
            auto c = layout_json::read_constraint(pair.items[0]);
            if (!c) return c.error();
            auto value = read_value(pair.items[1]);
            if (!value) return value.error();
            entry.pairs.emplace_back(*c, std::move(value).value());
        }
        auto name = layout_json::read_optional_text(item.items[1]);
        if (!name) return name.error();
        entry.name = std::move(name).value();
        out.push_back(std::move(entry));
    }
    return std::nullopt;
}

}  // namespace

Result<Layout, JsonError> read(const JsonNode& node) {
    Wire wire;
    auto failure = layout_json::read_record(
        node, {"Wire", WIRE_FIELDS, true}, [&](std::size_t i, const JsonNode& v) -> Fail {
            switch (i) {
                case 0: {
                    auto layout = layout_json::read_layout(v);
                    if (!layout) return layout.error();
                    wire.layout = std::move(layout).value();
                    return std::nullopt;
                }
                case 1: return read_entries(v, wire.tiled, layout_json::read_tiled);
                default: return read_entries(v, wire.floating, layout_json::read_floating_list);
            }
        });
    if (failure) return Err(std::move(*failure));
    auto layout = std::move(wire).into_layout();
    if (!layout) return Err(JsonError{layout.error(), node.end});
    return std::move(layout).value();
}

}  // namespace korrin::template_layout_wire
