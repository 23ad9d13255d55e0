// The JSON form of an adoption's layout: the layout without its swap layouts,
// and the swap layouts beside it as lists of (constraint, layout) pairs, since
// a constraint with a pane count has no form as a JSON object key.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/layout.hpp"
#include "input/layout_json.hpp"

namespace korrin::template_layout_wire {

struct TiledEntry {
    std::vector<std::pair<LayoutConstraint, TiledPaneLayout>> pairs;
    std::optional<std::string> name;
    friend bool operator==(const TiledEntry&, const TiledEntry&) = default;
};

struct FloatingEntry {
    std::vector<std::pair<LayoutConstraint, std::vector<FloatingPaneLayout>>> pairs;
    std::optional<std::string> name;
    friend bool operator==(const FloatingEntry&, const FloatingEntry&) = default;
};

struct Wire {
    Layout layout;  // swap tiled and floating layouts always empty
    std::vector<TiledEntry> tiled;
    std::vector<FloatingEntry> floating;

    // Takes the swap layouts out of the layout, pairs in constraint order.
    static Wire from_layout(Layout layout);
    // Puts them back; fails on swap layouts left in the inner layout or on a
    // constraint given twice in one entry.
    Result<Layout, std::string> into_layout() &&;

    friend bool operator==(const Wire&, const Wire&) = default;
};

// {"layout":...,"tiled":[...],"floating":[...]}
template <class Sink>
void write(layout_json::Writer<Sink>& writer, const Wire& wire);

// An object with exactly the members "layout", "tiled" and "floating", or an
// array of the three; the swap layouts are rebuilt into the layout.
Result<Layout, layout_json::JsonError> read(const layout_json::JsonNode& node);

}  // namespace korrin::template_layout_wire
