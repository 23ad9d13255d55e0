#include "fuzz_contract_payloads.hpp"

#include "contract/layout_conversion.hpp"
#include "contract/plugin_conversion.hpp"
#include "contract/run_conversion.hpp"
#include "contract/swap_layout_conversion.hpp"

using namespace korrin::contract;

void fuzz_layout_payloads(std::uint8_t selector, std::string_view bytes) {
    switch (selector % 4) {
        case 0: trip<wire::TiledPaneLayout>(bytes, tiled_layout_from_proto, tiled_layout_to_proto); break;
        case 1: trip<wire::SwapFloatingLayout>(bytes, swap_floating_layout_from_proto, swap_floating_layout_to_proto); break;
        case 2: trip<wire::RunPluginOrAlias>(bytes, run_plugin_or_alias_from_proto, run_plugin_or_alias_to_proto); break;
        default: {
            auto msg = decode<wire::NewTabAction>(bytes);
            if (!msg) return;
            fuzz_action_payloads([&] {
                wire::Action a;
                *a.mutable_new_tab_action() = *msg;
                return a;
            }());
        }
    }
}

void fuzz_action_payloads(const korrin::wire::Action& action) {
    if (action.has_new_tab_action()) {
        const auto& t = action.new_tab_action();
        if (t.has_tiled_layout()) {
            if (auto tiled = tiled_layout_from_proto(t.tiled_layout())) (void)encode(tiled_layout_to_proto(*tiled));
        }
        (void)floating_layouts_from_proto(t.floating_layouts());
        (void)swap_tiled_layouts_from_proto(t.swap_tiled_layouts());
        (void)swap_floating_layouts_from_proto(t.swap_floating_layouts());
    }
    if (action.has_override_layout_action()) {
        if (auto tabs = tab_layouts_from_proto(action.override_layout_action().tabs())) {
            google::protobuf::RepeatedPtrField<wire::TabLayoutInfo> out;
            tab_layouts_to_proto(*tabs, out);
        }
    }
}
