#include "layout_transaction_types.hpp"

namespace korrin {

const char* LayoutPluginResolution::phase() const {
    switch (kind.index()) {
        case 0: return "plugin.activate";
        case 1: return "plugin.release";
        default: return "plugin.compensate";
    }
}

const std::vector<std::uint32_t>& LayoutPluginReceipt::plugin_ids() const {
    return std::visit([](const auto& r) -> const std::vector<std::uint32_t>& { return r.plugin_ids; }, kind);
}

}  // namespace korrin
