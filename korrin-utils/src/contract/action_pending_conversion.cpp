// Kinds whose payloads wait for their own conversions.
#include "contract/action_conversion_parts.hpp"

namespace korrin::contract {

namespace {
template <class D>
Result<D> not_yet() {
    return Err(Error::msg(std::string(D::NAME) + " cannot be sent yet: its conversion is not supported yet"));
}
}  // namespace

#define KORRIN_PENDING(Domain, Wire, field) \
    void to_wire(const act::Domain&, wire::Wire&) {} \
    Result<act::Domain> from_wire(wire::Wire&) { return not_yet<act::Domain>(); }
#define KORRIN_PENDING_ACTIONS(X) \
    X(SwitchSession, SwitchSessionAction, switch_session_action) \
    X(LaunchOrFocusPlugin, LaunchOrFocusPluginAction, launch_or_focus_plugin_action) \
    X(LaunchPlugin, LaunchPluginAction, launch_plugin_action) \
    X(NewTiledPluginPane, NewTiledPluginPaneAction, new_tiled_plugin_pane_action) \
    X(NewFloatingPluginPane, NewFloatingPluginPaneAction, new_floating_plugin_pane_action) \
    X(NewInPlacePluginPane, NewInPlacePluginPaneAction, new_in_place_plugin_pane_action) \
    X(StartOrReloadPlugin, StartOrReloadPluginAction, start_or_reload_plugin_action) \
    X(NewTab, NewTabAction, new_tab_action) \
    X(OverrideLayout, OverrideLayoutAction, override_layout_action)
KORRIN_PENDING_ACTIONS(KORRIN_PENDING)

}  // namespace korrin::contract
