// New panes, commands and files opened in them.
#include "contract/action_conversion_parts.hpp"

namespace korrin::contract {

// The domain has no `near_current_pane` here; the wire always says false.
void to_wire(const act::NewPane& a, wire::NewPaneAction& out) {
    set_direction(a.direction, out);
    if (a.pane_name) out.set_pane_name(*a.pane_name);
    out.set_start_suppressed(a.start_suppressed);
    out.set_near_current_pane(false);
}

Result<act::NewPane> from_wire(wire::NewPaneAction& msg) {
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    return act::NewPane{direction, KORRIN_TAKE_OPTIONAL(msg, pane_name),
                        msg.start_suppressed()};
}

}  // namespace korrin::contract
