#include "pane_size.hpp"

#include <cmath>
#include <limits>

#include "log.hpp"
#include "number_text.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

std::size_t percent_of(double p, std::size_t full) {
    double v = std::floor(p / 100.0 * static_cast<double>(full));
    return v <= 0 ? 0 : static_cast<std::size_t>(v);
}

std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

void Dimension::reduce_by(double percent, std::size_t cells) {
    if (constraint.is_fixed()) {
        log_at(LogLevel::Error, "korrin_utils::pane_size", "Cannot reduce_by fixed dimensions");
        return;
    }
    constraint = Constraint::Percent(constraint.percent - percent);
    inner = saturating_sub(inner, cells);
}

std::size_t PercentOrFixed::to_fixed(std::size_t full) const {
    return kind == Kind::Fixed ? value : percent_of(static_cast<double>(value), full);
}

Result<PercentOrFixed, std::string> PercentOrFixed::from_str(std::string_view text) {
    if (text.size() > 1 && text.back() == '%') {
        auto n = parse_unsigned(text.substr(0, text.size() - 1), std::numeric_limits<std::uint64_t>::max());
        if (!n) return Err(n.error());
        if (*n > 100) return Err(std::string("Percent must be between 0 and 100"));
        return PercentOrFixed::Percent(static_cast<std::size_t>(*n));
    }
    if (text == "%") return Err(std::string("cannot parse integer from empty string"));
    auto n = parse_unsigned(text, std::numeric_limits<std::size_t>::max());
    if (!n) return Err(n.error());
    return PercentOrFixed::Fixed(static_cast<std::size_t>(*n));
}

std::optional<FloatingPaneCoordinates> FloatingPaneCoordinates::make(const std::optional<std::string>& x,
                                                                     const std::optional<std::string>& y,
                                                                     const std::optional<std::string>& width,
                                                                     const std::optional<std::string>& height,
                                                                     std::optional<bool> pinned,
                                                                     std::optional<bool> borderless) {
    auto read = [](const std::optional<std::string>& t) -> std::optional<PercentOrFixed> {
        if (!t) return std::nullopt;
        auto r = PercentOrFixed::from_str(*t);
        if (!r) return std::nullopt;
        return *r;
    };
    FloatingPaneCoordinates c{read(x), read(y), read(width), read(height), pinned, borderless};
    if (!c.x && !c.y && !c.width && !c.height && !c.pinned && !c.borderless) return std::nullopt;
    return c;
}

std::vector<std::pair<PaneId, FloatingPaneCoordinates>> pane_ids_and_coordinates_from_wire(
    const std::vector<WirePaneIdAndCoordinates>& entries) {
    std::vector<std::pair<PaneId, FloatingPaneCoordinates>> out;
    auto coord = [](const std::optional<WireCoordinate>& c) -> std::optional<PercentOrFixed> {
        if (!c) return std::nullopt;
        if (c->kind == 0) return PercentOrFixed::Fixed(c->value);
        if (c->kind == 1) return PercentOrFixed::Percent(c->value);
        return std::nullopt;
    };
    for (const auto& e : entries) {
        if (!e.pane_id || !e.coordinates) continue;
        PaneId id;
        if (e.pane_id->first == 0) {
            id = PaneId::terminal(e.pane_id->second);
        } else if (e.pane_id->first == 1) {
            id = PaneId::plugin(e.pane_id->second);
        } else {
            continue;
        }
        const auto& w = *e.coordinates;
        out.emplace_back(id, FloatingPaneCoordinates{coord(w.x), coord(w.y), coord(w.width), coord(w.height),
                                                     w.pinned, w.borderless});
    }
    return out;
}

void PaneGeom::adjust_coordinates(const FloatingPaneCoordinates& c, const Viewport& viewport) {
    if (c.width) {
        std::size_t w = c.width->to_fixed(viewport.cols);
        cols = Dimension::fixed(w);
    }
    if (c.height) {
        std::size_t h = c.height->to_fixed(viewport.rows);
        rows = Dimension::fixed(h);
    }
    if (c.x) {
        x = c.x->to_fixed(viewport.cols);
    } else if (c.width) {
        x = saturating_sub(viewport.cols, cols.inner) / 2;
    }
    if (c.y) {
        y = c.y->to_fixed(viewport.rows);
    } else if (c.height) {
        y = saturating_sub(viewport.rows, rows.inner) / 2;
    }
    const std::size_t right = viewport.x + viewport.cols;
    const std::size_t bottom = viewport.y + viewport.rows;
    if (x < viewport.x) {
        x = viewport.x;
    } else if (x > right) {
        x = saturating_sub(right, cols.inner);
    }
    if (y < viewport.y) {
        y = viewport.y;
    } else if (y > bottom) {
        y = saturating_sub(bottom, rows.inner);
    }
    if (x + cols.inner > right) cols.inner = saturating_sub(right, x);
    if (y + rows.inner > bottom) rows.inner = saturating_sub(bottom, y);
}

Result<Direction, std::string> direction_from_str(std::string_view text) {
    if (text == "left" || text == "Left") return Direction::Left;
    if (text == "right" || text == "Right") return Direction::Right;
    if (text == "up" || text == "Up") return Direction::Up;
    if (text == "down" || text == "Down") return Direction::Down;
    return Err("Failed to parse Direction. Unknown Direction: " + std::string(text));
}

std::string_view to_string(Direction d) {
    switch (d) {
        case Direction::Left: return "←";
        case Direction::Right: return "→";
        case Direction::Up: return "↑";
        case Direction::Down: return "↓";
    }
    return "";
}

std::string_view debug_name(Direction d) {
    switch (d) {
        case Direction::Left: return "Left";
        case Direction::Right: return "Right";
        case Direction::Up: return "Up";
        case Direction::Down: return "Down";
    }
    return "";
}

Result<Resize, std::string> resize_from_str(std::string_view text) {
    if (text == "+" || text == "increase" || text == "Increase") return Resize::Increase;
    if (text == "-" || text == "decrease" || text == "Decrease") return Resize::Decrease;
    return Err("failed to parse resize type. Unknown specifier '" + std::string(text) + "'");
}

std::string ResizeStrategy::to_string() const {
    std::string border = "every";
    if (direction) {
        switch (*direction) {
            case Direction::Left: border = "left"; break;
            case Direction::Right: border = "right"; break;
            case Direction::Up: border = "top"; break;
            case Direction::Down: border = "bottom"; break;
        }
    }
    return std::string(resize == Resize::Increase ? "increase" : "decrease") + " size on " + border + " border";
}

}  // namespace korrin
