// New panes, commands and files opened in them.
#include "contract/action_conversion_parts.hpp"
#include "contract/action_enum_conversion.hpp"
#include "contract/command_conversion.hpp"
#include "contract/placement_conversion.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

namespace {

template <class W>
void set_command(const std::optional<RunCommandAction>& command, W& out) {
    if (command) *out.mutable_command() = run_command_action_to_proto(*command);
}

template <class W>
Result<std::optional<RunCommandAction>> command_of(const W& msg) {
    if (!msg.has_command()) return std::optional<RunCommandAction>{};
    KORRIN_WIRE_TRY(command, run_command_action_from_proto(msg.command()));
    return std::optional<RunCommandAction>{std::move(command)};
}

template <class W>
void set_coordinates(const std::optional<FloatingPaneCoordinates>& coordinates, W& out) {
    if (coordinates) *out.mutable_coordinates() = floating_coordinates_to_proto(*coordinates);
}

template <class W>
Result<std::optional<FloatingPaneCoordinates>> coordinates_of(const W& msg) {
    if (!msg.has_coordinates()) return std::optional<FloatingPaneCoordinates>{};
    KORRIN_WIRE_TRY(coordinates, floating_coordinates_from_proto(msg.coordinates()));
    return std::optional<FloatingPaneCoordinates>{std::move(coordinates)};
}

template <class W>
void set_pane_name(const std::optional<std::string>& name, W& out) {
    if (name) out.set_pane_name(*name);
}

template <class W>
std::optional<std::string> pane_name_of(W& msg) {
    return KORRIN_TAKE_OPTIONAL(msg, pane_name);
}

}  // namespace

// The domain has no `near_current_pane` here; the wire always says false.
void to_wire(const act::NewPane& a, wire::NewPaneAction& out) {
    set_direction(a.direction, out);
    set_pane_name(a.pane_name, out);
    out.set_start_suppressed(a.start_suppressed);
    out.set_near_current_pane(false);
}

Result<act::NewPane> from_wire(wire::NewPaneAction& msg) {
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    return act::NewPane{direction, pane_name_of(msg), msg.start_suppressed()};
}

void to_wire(const act::NewBlockingPane& a, wire::NewBlockingPaneAction& out) {
    *out.mutable_placement() = placement_to_proto(a.placement);
    set_pane_name(a.pane_name, out);
    set_command(a.command, out);
    if (a.unblock_condition) out.set_unblock_condition(enum_to_proto_i32(*a.unblock_condition));
    out.set_near_current_pane(a.near_current_pane);
    set_tab_id(a.tab_id, out);
}

Result<act::NewBlockingPane> from_wire(wire::NewBlockingPaneAction& msg) {
    if (!msg.has_placement()) return Err(Error::msg("NewBlockingPane missing placement"));
    KORRIN_WIRE_TRY(placement, placement_from_proto(msg.placement()));
    KORRIN_WIRE_TRY(command, command_of(msg));
    act::NewBlockingPane out;
    out.placement = std::move(placement);
    out.command = std::move(command);
    if (msg.has_unblock_condition()) {
        KORRIN_WIRE_TRY(condition, proto_i32_to_unblock_condition(msg.unblock_condition()));
        out.unblock_condition = condition;
    }
    out.pane_name = pane_name_of(msg);
    out.near_current_pane = msg.near_current_pane();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::EditFile& a, wire::EditFileAction& out) {
    *out.mutable_payload() = open_file_to_proto(a.payload);
    set_direction(a.direction, out);
    out.set_floating(a.floating);
    out.set_in_place(a.in_place);
    out.set_close_replaced_pane(a.close_replaced_pane);
    out.set_start_suppressed(a.start_suppressed);
    set_coordinates(a.coordinates, out);
    out.set_near_current_pane(a.near_current_pane);
    set_tab_id(a.tab_id, out);
}

Result<act::EditFile> from_wire(wire::EditFileAction& msg) {
    if (!msg.has_payload()) return Err(Error::msg("EditFile missing payload"));
    KORRIN_WIRE_TRY(payload, open_file_from_proto(msg.payload()));
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    KORRIN_WIRE_TRY(coordinates, coordinates_of(msg));
    act::EditFile out;
    out.payload = std::move(payload);
    out.direction = direction;
    out.coordinates = std::move(coordinates);
    out.floating = msg.floating();
    out.in_place = msg.in_place();
    out.close_replaced_pane = msg.close_replaced_pane();
    out.start_suppressed = msg.start_suppressed();
    out.near_current_pane = msg.near_current_pane();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewFloatingPane& a, wire::NewFloatingPaneAction& out) {
    set_command(a.command, out);
    set_pane_name(a.pane_name, out);
    set_coordinates(a.coordinates, out);
    out.set_near_current_pane(a.near_current_pane);
    set_tab_id(a.tab_id, out);
}

Result<act::NewFloatingPane> from_wire(wire::NewFloatingPaneAction& msg) {
    KORRIN_WIRE_TRY(command, command_of(msg));
    KORRIN_WIRE_TRY(coordinates, coordinates_of(msg));
    act::NewFloatingPane out;
    out.command = std::move(command);
    out.coordinates = std::move(coordinates);
    out.pane_name = pane_name_of(msg);
    out.near_current_pane = msg.near_current_pane();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewTiledPane& a, wire::NewTiledPaneAction& out) {
    set_direction(a.direction, out);
    set_command(a.command, out);
    set_pane_name(a.pane_name, out);
    out.set_near_current_pane(a.near_current_pane);
    if (a.borderless) out.set_borderless(*a.borderless);
    set_tab_id(a.tab_id, out);
}

Result<act::NewTiledPane> from_wire(wire::NewTiledPaneAction& msg) {
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    KORRIN_WIRE_TRY(command, command_of(msg));
    act::NewTiledPane out;
    out.direction = direction;
    out.command = std::move(command);
    out.pane_name = pane_name_of(msg);
    out.near_current_pane = msg.near_current_pane();
    if (msg.has_borderless()) out.borderless = msg.borderless();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewInPlacePane& a, wire::NewInPlacePaneAction& out) {
    set_command(a.command, out);
    set_pane_name(a.pane_name, out);
    out.set_near_current_pane(a.near_current_pane);
    if (a.pane_id_to_replace) *out.mutable_pane_id_to_replace() = pane_id_to_proto(*a.pane_id_to_replace);
    out.set_close_replaced_pane(a.close_replaced_pane);
    set_tab_id(a.tab_id, out);
}

Result<act::NewInPlacePane> from_wire(wire::NewInPlacePaneAction& msg) {
    KORRIN_WIRE_TRY(command, command_of(msg));
    act::NewInPlacePane out;
    out.command = std::move(command);
    out.pane_id_to_replace = lenient_pane_id(msg.has_pane_id_to_replace(), msg.pane_id_to_replace());
    out.pane_name = pane_name_of(msg);
    out.near_current_pane = msg.near_current_pane();
    out.close_replaced_pane = msg.close_replaced_pane();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewStackedPane& a, wire::NewStackedPaneAction& out) {
    set_command(a.command, out);
    set_pane_name(a.pane_name, out);
    out.set_near_current_pane(a.near_current_pane);
    set_tab_id(a.tab_id, out);
}

Result<act::NewStackedPane> from_wire(wire::NewStackedPaneAction& msg) {
    KORRIN_WIRE_TRY(command, command_of(msg));
    return act::NewStackedPane{std::move(command), pane_name_of(msg), msg.near_current_pane(), tab_id_of(msg)};
}

void to_wire(const act::Run& a, wire::RunAction& out) {
    *out.mutable_command() = run_command_action_to_proto(a.command);
    out.set_near_current_pane(a.near_current_pane);
}

Result<act::Run> from_wire(wire::RunAction& msg) {
    if (!msg.has_command()) return Err(Error::msg("Run missing command"));
    KORRIN_WIRE_TRY(command, run_command_action_from_proto(msg.command()));
    return act::Run{std::move(command), msg.near_current_pane()};
}

}  // namespace korrin::contract
