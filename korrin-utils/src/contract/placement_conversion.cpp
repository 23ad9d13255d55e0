#include "contract/placement_conversion.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

#include "contract/key_conversion.hpp"
#include "contract/overload.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

namespace {

Result<std::optional<PercentOrFixed>> coordinate_from_proto(bool present, const wire::FloatingCoordinate& msg) {
    if (!present) return std::optional<PercentOrFixed>();
    switch (msg.coordinate_type_case()) {
        case wire::FloatingCoordinate::kFixedSize:
            return std::optional(PercentOrFixed::Fixed(msg.fixed_size()));
        case wire::FloatingCoordinate::kPercentSize:
            return std::optional(PercentOrFixed::Percent(percent_from_float(msg.percent_size())));
        case wire::FloatingCoordinate::COORDINATE_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("FloatingCoordinate missing coordinate_type"));
}

void write_coordinate(const PercentOrFixed& value, wire::FloatingCoordinate& out) {
    if (value.kind == PercentOrFixed::Kind::Fixed) {
        out.set_fixed_size(static_cast<std::uint32_t>(value.value));
    } else {
        out.set_percent_size(static_cast<float>(value.value));
    }
}

// A pane id that must name a pane when it is there.
Result<std::optional<PaneId>> checked_pane(bool present, const wire::PaneId& msg) {
    if (!present) return std::optional<PaneId>();
    auto id = pane_id_from_proto(msg);
    if (!id) return Err(std::move(id).error());
    return std::optional(*id);
}

// A pane id without an alternative reads as no pane.
std::optional<PaneId> lenient_pane(const wire::PaneId& msg) {
    auto id = pane_id_from_proto(msg);
    if (!id) return std::nullopt;
    return *id;
}

Result<std::optional<Direction>> optional_direction(bool present, std::int32_t n) {
    if (!present) return std::optional<Direction>();
    auto d = proto_i32_to_direction(n);
    if (!d) return Err(std::move(d).error());
    return std::optional(*d);
}

std::optional<bool> optional_flag(bool present, bool value) {
    if (!present) return std::nullopt;
    return value;
}

}  // namespace

std::size_t percent_from_float(float value) {
    if (std::isnan(value) || value <= 0.0f) return 0;
    // 2^64 as a float: anything at or above it has no word.
    constexpr float LIMIT = 18446744073709551616.0f;
    if (value >= LIMIT) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

Result<FloatingPaneCoordinates> floating_coordinates_from_proto(const wire::FloatingPaneCoordinates& msg) {
    FloatingPaneCoordinates out;
    const std::pair<bool, const wire::FloatingCoordinate*> fields[] = {
        {msg.has_x(), &msg.x()},
        {msg.has_y(), &msg.y()},
        {msg.has_width(), &msg.width()},
        {msg.has_height(), &msg.height()},
    };
    std::optional<PercentOrFixed>* targets[] = {&out.x, &out.y, &out.width, &out.height};
    for (std::size_t i = 0; i < 4; ++i) {
        auto value = coordinate_from_proto(fields[i].first, *fields[i].second);
        if (!value) return Err(std::move(value).error());
        *targets[i] = *value;
    }
    out.pinned = optional_flag(msg.has_pinned(), msg.pinned());
    out.borderless = optional_flag(msg.has_borderless(), msg.borderless());
    return out;
}

wire::FloatingPaneCoordinates floating_coordinates_to_proto(const FloatingPaneCoordinates& coordinates) {
    wire::FloatingPaneCoordinates out;
    if (coordinates.x) write_coordinate(*coordinates.x, *out.mutable_x());
    if (coordinates.y) write_coordinate(*coordinates.y, *out.mutable_y());
    if (coordinates.width) write_coordinate(*coordinates.width, *out.mutable_width());
    if (coordinates.height) write_coordinate(*coordinates.height, *out.mutable_height());
    if (coordinates.pinned) out.set_pinned(*coordinates.pinned);
    if (coordinates.borderless) out.set_borderless(*coordinates.borderless);
    return out;
}

Result<NewPanePlacement> placement_from_proto(const wire::NewPanePlacement& msg) {
    using P = NewPanePlacement;
    using W = wire::NewPanePlacement;
    switch (msg.placement_type_case()) {
        case W::kNoPreferenceFlag: return P{P::NoPreference{}};
        case W::kTiledDirection: {
            if (msg.tiled_direction() == 0) return P{P::Tiled{}};
            auto d = proto_i32_to_direction(msg.tiled_direction());
            if (!d) return Err(std::move(d).error());
            return P{P::Tiled{*d, std::nullopt}};
        }
        case W::kFloatingCoordinates: {
            const auto& c = msg.floating_coordinates();
            const bool empty = !c.has_x() && !c.has_y() && !c.has_width() && !c.has_height() && !c.has_pinned() &&
                               !c.has_borderless();
            if (empty) return P{P::Floating{}};
            auto coordinates = floating_coordinates_from_proto(c);
            if (!coordinates) return Err(std::move(coordinates).error());
            return P{P::Floating{std::move(*coordinates)}};
        }
        case W::kInPlacePlacement: {
            const auto& p = msg.in_place_placement();
            auto pane = checked_pane(p.has_pane_id_to_replace(), p.pane_id_to_replace());
            if (!pane) return Err(std::move(pane).error());
            return P{P::InPlace{*pane, p.close_replaced_pane(), optional_flag(p.has_borderless(), p.borderless())}};
        }
        case W::kStackUnderPaneId: return P{P::Stacked{lenient_pane(msg.stack_under_pane_id()), std::nullopt}};
        case W::kNoPreferencePlacement: {
            const auto& p = msg.no_preference_placement();
            return P{P::NoPreference{optional_flag(p.has_borderless(), p.borderless())}};
        }
        case W::kTiledPlacement: {
            const auto& p = msg.tiled_placement();
            auto d = optional_direction(p.has_direction(), p.direction());
            if (!d) return Err(std::move(d).error());
            return P{P::Tiled{*d, optional_flag(p.has_borderless(), p.borderless())}};
        }
        case W::kStackedPlacement: {
            const auto& p = msg.stacked_placement();
            auto pane = checked_pane(p.has_pane_id_to_stack_under(), p.pane_id_to_stack_under());
            if (!pane) return Err(std::move(pane).error());
            return P{P::Stacked{*pane, optional_flag(p.has_borderless(), p.borderless())}};
        }
        case W::PLACEMENT_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("NewPanePlacement missing placement_type"));
}

wire::NewPanePlacement placement_to_proto(const NewPanePlacement& placement) {
    using P = NewPanePlacement;
    wire::NewPanePlacement out;
    std::visit(Overload{
                   [&](const P::NoPreference& p) {
                       if (!p.borderless) {
                           out.set_no_preference_flag(true);
                       } else {
                           out.mutable_no_preference_placement()->set_borderless(*p.borderless);
                       }
                   },
                   [&](const P::Tiled& p) {
                       if (!p.borderless) {
                           out.set_tiled_direction(p.direction ? enum_to_proto_i32(*p.direction) : 0);
                           return;
                       }
                       auto* t = out.mutable_tiled_placement();
                       if (p.direction) t->set_direction(enum_to_proto_i32(*p.direction));
                       t->set_borderless(*p.borderless);
                   },
                   [&](const P::Floating& p) {
                       auto* c = out.mutable_floating_coordinates();
                       if (p.coordinates) *c = floating_coordinates_to_proto(*p.coordinates);
                   },
                   [&](const P::InPlace& p) {
                       auto* i = out.mutable_in_place_placement();
                       if (p.pane_id_to_replace) *i->mutable_pane_id_to_replace() = pane_id_to_proto(*p.pane_id_to_replace);
                       i->set_close_replaced_pane(p.close_replaced_pane);
                       if (p.borderless) i->set_borderless(*p.borderless);
                   },
                   [&](const P::Stacked& p) {
                       if (!p.borderless) {
                           auto* id = out.mutable_stack_under_pane_id();
                           if (p.pane_id_to_stack_under) *id = pane_id_to_proto(*p.pane_id_to_stack_under);
                           return;
                       }
                       auto* s = out.mutable_stacked_placement();
                       if (p.pane_id_to_stack_under) {
                           *s->mutable_pane_id_to_stack_under() = pane_id_to_proto(*p.pane_id_to_stack_under);
                       }
                       s->set_borderless(*p.borderless);
                   },
               },
               placement.value);
    return out;
}

}  // namespace korrin::contract
