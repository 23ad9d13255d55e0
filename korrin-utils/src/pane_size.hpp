// Sizes and geometry of panes, floating-pane coordinates, placement,
// directions and resize kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/pane_id.hpp"
#include "result.hpp"

namespace korrin {

struct Size {
    std::size_t rows = 0;
    std::size_t cols = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Constraint {
    enum class Kind : std::uint8_t { Fixed, Percent };
    Kind kind = Kind::Fixed;
    std::size_t fixed = 0;
    double percent = 0.0;

    static Constraint Fixed(std::size_t n) { return {Kind::Fixed, n, 0.0}; }
    static Constraint Percent(double p) { return {Kind::Percent, 0, p}; }
    bool is_fixed() const { return kind == Kind::Fixed; }
    bool is_percent() const { return kind == Kind::Percent; }

    friend bool operator==(const Constraint& a, const Constraint& b) {
        return a.kind == b.kind && (a.kind == Kind::Fixed ? a.fixed == b.fixed : a.percent == b.percent);
    }
};

struct Dimension {
    Constraint constraint;
    std::size_t inner = 0;

    static Dimension fixed(std::size_t n) { return {Constraint::Fixed(n), n}; }
    static Dimension percent(double p) { return {Constraint::Percent(p), 1}; }

    // Percent dimensions shrink by `percent` and `cells`; a fixed dimension
    // stays as it is and an error is logged.
    void reduce_by(double percent, std::size_t cells);

    friend bool operator==(const Dimension&, const Dimension&) = default;
};

struct Viewport {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t rows = 0;
    std::size_t cols = 0;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// A whole percentage from 0 to 100, or a cell count.
struct PercentOrFixed {
    enum class Kind : std::uint8_t { Percent, Fixed };
    Kind kind = Kind::Fixed;
    std::size_t value = 0;

    static PercentOrFixed Percent(std::size_t p) { return {Kind::Percent, p}; }
    static PercentOrFixed Fixed(std::size_t n) { return {Kind::Fixed, n}; }
    // The cells this stands for out of a length.
    std::size_t to_fixed(std::size_t full) const;
    // "50%" or "30"; the standard integer messages, or "Percent must be
    // between 0 and 100".
    static Result<PercentOrFixed, std::string> from_str(std::string_view text);

    friend bool operator==(const PercentOrFixed&, const PercentOrFixed&) = default;
};

struct FloatingPaneCoordinates {
    std::optional<PercentOrFixed> x;
    std::optional<PercentOrFixed> y;
    std::optional<PercentOrFixed> width;
    std::optional<PercentOrFixed> height;
    std::optional<bool> pinned;
    std::optional<bool> borderless;

    // Malformed texts are dropped; nothing given at all gives no result.
    static std::optional<FloatingPaneCoordinates> make(const std::optional<std::string>& x,
                                                       const std::optional<std::string>& y,
                                                       const std::optional<std::string>& width,
                                                       const std::optional<std::string>& height,
                                                       std::optional<bool> pinned,
                                                       std::optional<bool> borderless);

    friend bool operator==(const FloatingPaneCoordinates&, const FloatingPaneCoordinates&) = default;
};

// One (pane id, coordinates) entry as a plugin sends it: kinds are numbers.
struct WireCoordinate {
    std::uint32_t kind = 0;  // 0 fixed, 1 percent
    std::uint32_t value = 0;
};
struct WireFloatingPaneCoordinates {
    std::optional<WireCoordinate> x, y, width, height;
    std::optional<bool> pinned, borderless;
};
struct WirePaneIdAndCoordinates {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pane_id;  // (kind, id): 0 terminal, 1 plugin
    std::optional<WireFloatingPaneCoordinates> coordinates;
};
std::vector<std::pair<PaneId, FloatingPaneCoordinates>> pane_ids_and_coordinates_from_wire(
    const std::vector<WirePaneIdAndCoordinates>& entries);

struct PaneGeom {
    std::size_t x = 0;
    std::size_t y = 0;
    Dimension rows;
    Dimension cols;
    std::optional<std::size_t> stacked;
    bool is_pinned = false;
    std::optional<std::size_t> logical_position;

    void adjust_coordinates(const FloatingPaneCoordinates& coordinates, const Viewport& viewport);

    friend bool operator==(const PaneGeom&, const PaneGeom&) = default;
};

enum class Direction : std::uint8_t { Left, Right, Up, Down };
// Fails with "Failed to parse Direction. Unknown Direction: {}".
Result<Direction, std::string> direction_from_str(std::string_view text);
// The arrows "←", "→", "↑", "↓".
std::string_view to_string(Direction d);
std::string_view debug_name(Direction d);

enum class Resize : std::uint8_t { Increase, Decrease };
// Fails with "failed to parse resize type. Unknown specifier '{}'".
Result<Resize, std::string> resize_from_str(std::string_view text);

struct ResizeStrategy {
    Resize resize = Resize::Increase;
    std::optional<Direction> direction;
    bool invert_on_boundaries = true;
    // "increase size on left border", "decrease size on every border", ...
    std::string to_string() const;
    friend bool operator==(const ResizeStrategy&, const ResizeStrategy&) = default;
};

enum class TabPlacement : std::uint8_t { Append, AfterBase };

struct NewPanePlacement {
    struct NoPreference {
        std::optional<bool> borderless;
        friend bool operator==(const NoPreference&, const NoPreference&) = default;
    };
    struct Tiled {
        std::optional<Direction> direction;
        std::optional<bool> borderless;
        friend bool operator==(const Tiled&, const Tiled&) = default;
    };
    struct Floating {
        std::optional<FloatingPaneCoordinates> coordinates;
        friend bool operator==(const Floating&, const Floating&) = default;
    };
    struct InPlace {
        std::optional<PaneId> pane_id_to_replace;
        bool close_replaced_pane = false;
        std::optional<bool> borderless;
        friend bool operator==(const InPlace&, const InPlace&) = default;
    };
    struct Stacked {
        std::optional<PaneId> pane_id_to_stack_under;
        std::optional<bool> borderless;
        friend bool operator==(const Stacked&, const Stacked&) = default;
    };
    std::variant<NoPreference, Tiled, Floating, InPlace, Stacked> value;
    friend bool operator==(const NewPanePlacement&, const NewPanePlacement&) = default;
};

}  // namespace korrin
