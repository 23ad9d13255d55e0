// Arbitrary bytes as either envelope of the session socket, then converted
// to domain values and back: the decoder and the conversions must give a
// value or an error, and never crash, hang or leak.
//
// The first byte also picks one payload message to decode on its own, so
// that the conversions of nested payloads are reached without having to
// find a whole valid envelope first.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract/cli_assets_conversion.hpp"
#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/command_conversion.hpp"
#include "contract/command_or_plugin_conversion.hpp"
#include "contract/key_conversion.hpp"
#include "contract/layout_conversion.hpp"
#include "contract/mouse_conversion.hpp"
#include "contract/placement_conversion.hpp"
#include "contract/plugin_conversion.hpp"
#include "contract/server_msg_conversion.hpp"
#include "contract/swap_layout_conversion.hpp"

namespace {

using namespace korrin::contract;

// Decodes `bytes` as M; when that works, converts it and writes the domain
// value back to the wire, which must work too.
template <class M, class From, class To>
void trip(std::string_view bytes, From from, To to) {
    auto msg = decode<M>(bytes);
    if (!msg) return;
    auto domain = from(*msg);
    if (!domain) return;
    (void)encode(to(*domain));
}

// The layout payloads that new-tab and override actions carry, converted on
// their own so that a failure elsewhere in the action does not hide them.
void layout_payloads(const wire::Action& action) {
    if (action.has_new_tab_action()) {
        const auto& t = action.new_tab_action();
        if (t.has_tiled_layout()) {
            if (auto tiled = tiled_layout_from_proto(t.tiled_layout())) (void)encode(tiled_layout_to_proto(*tiled));
        }
        (void)floating_layouts_from_proto(t.floating_layouts());
        (void)swap_tiled_layouts_from_proto(t.swap_tiled_layouts());
        (void)swap_floating_layouts_from_proto(t.swap_floating_layouts());
        if (auto panes = command_or_plugins_from_proto(t.initial_panes())) {
            for (const auto& p : *panes) (void)encode(command_or_plugin_to_proto(p));
        }
    }
    if (action.has_override_layout_action()) {
        if (auto tabs = tab_layouts_from_proto(action.override_layout_action().tabs())) {
            google::protobuf::RepeatedPtrField<wire::TabLayoutInfo> out;
            tab_layouts_to_proto(*tabs, out);
        }
    }
}

void client_envelope(std::string_view bytes) {
    auto msg = decode<wire::ClientToServerMsg>(bytes);
    if (!msg) return;
    if (msg->has_first_client_connected_msg()) {
        (void)cli_assets_from_proto(msg->first_client_connected_msg().cli_assets());
    }
    if (msg->has_attach_client_msg()) (void)cli_assets_from_proto(msg->attach_client_msg().cli_assets());
    if (msg->has_key_msg()) (void)key_from_proto(msg->key_msg().key());
    if (msg->has_action_msg()) layout_payloads(msg->action_msg().action());
    auto domain = client_msg_from_proto(*msg);
    if (!domain) return;
    (void)encode(client_msg_to_proto(*domain));
}

void new_tab(std::string_view bytes) {
    auto msg = decode<wire::NewTabAction>(bytes);
    if (!msg) return;
    wire::Action action;
    *action.mutable_new_tab_action() = std::move(*msg);
    layout_payloads(action);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    trip<wire::ServerToClientMsg>(bytes, server_msg_from_proto, server_msg_to_proto);
    client_envelope(bytes);
    if (size == 0) return 0;
    const auto rest = bytes.substr(1);
    switch (data[0] % 10) {
        case 0: trip<wire::CliAssets>(rest, cli_assets_from_proto, cli_assets_to_proto); break;
        case 1: trip<wire::RunCommandAction>(rest, run_command_action_from_proto, run_command_action_to_proto); break;
        case 2: trip<wire::OpenFilePayload>(rest, open_file_from_proto, open_file_to_proto); break;
        case 3: trip<wire::NewPanePlacement>(rest, placement_from_proto, placement_to_proto); break;
        case 4: trip<wire::MouseEvent>(rest, mouse_event_from_proto, mouse_event_to_proto); break;
        case 5: trip<wire::TiledPaneLayout>(rest, tiled_layout_from_proto, tiled_layout_to_proto); break;
        case 6: trip<wire::SwapFloatingLayout>(rest, swap_floating_layout_from_proto, swap_floating_layout_to_proto); break;
        case 7: trip<wire::RunPluginOrAlias>(rest, run_plugin_or_alias_from_proto, run_plugin_or_alias_to_proto); break;
        case 8: trip<wire::CommandOrPlugin>(rest, command_or_plugin_from_proto, command_or_plugin_to_proto); break;
        default: new_tab(rest); break;
    }
    return 0;
}
