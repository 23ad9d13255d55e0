// Small value types that travel inside the session threads' instructions.
// Records owned by other parts of the server are only declared here and
// carried behind shared pointers, so that every server file can include the
// instruction headers without pulling in their definitions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "channels.hpp"
#include "data/pane_id.hpp"
#include "data/pane_info.hpp"
#include "result.hpp"

namespace korrin {

using Bytes = std::vector<std::uint8_t>;

// Whether T is one of the alternatives of the variant V; instructions take
// their kinds only, so nothing else ever looks constructible from them.
template <class T, class V>
struct is_variant_alternative;
template <class T, class... Ts>
struct is_variant_alternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
template <class T, class V>
inline constexpr bool is_variant_alternative_v = is_variant_alternative<T, V>::value;

// The sending end of a reply channel: the asker keeps the receiving end and
// waits for exactly one answer.
template <class T>
using ReplySender = Sender<T>;

// Records defined elsewhere in the server.
namespace panes {
struct HostQuery;
struct LoadingIndication;
}  // namespace panes
using panes::HostQuery;
using panes::LoadingIndication;
struct SessionLayoutMetadata;
struct ViewerCreationFence;
struct ReconfigureParams;
struct PaneScrollbackResponse;
struct RegexHighlight;
struct WorkspaceProjectionReady;
struct DumpSessionLayoutResponse;
struct PaneListEntry;
struct ListTabsResponse;
struct PluginRenderAsset;

// Where a spawned pane goes: a client's active tab, a tab, or beside (or in
// place of) a pane.
struct ClientTabIndexOrPaneId {
    struct ClientId {
        korrin::ClientId id = 0;
    };
    struct TabIndex {
        std::size_t index = 0;
    };
    std::variant<ClientId, TabIndex, PaneId> target;

    static ClientTabIndexOrPaneId client(korrin::ClientId id) { return {ClientId{id}}; }
    static ClientTabIndexOrPaneId tab(std::size_t index) { return {TabIndex{index}}; }
    static ClientTabIndexOrPaneId pane(PaneId id) { return {id}; }
};

// Which tab of the screen a pane of a targeted dump must still belong to.
struct DumpScreenTargetIdentity {
    std::uint64_t tab_id = 0;
    std::string tab_name;
    std::string session_incarnation;
    std::string tab_instance_id;
    friend bool operator==(const DumpScreenTargetIdentity&, const DumpScreenTargetIdentity&) = default;
};

// A plugin pane whose pane id differs from the runtime plugin it shows.
struct PluginPaneId {
    std::uint32_t pane_plugin_id = 0;
    std::uint32_t runtime_plugin_id = 0;
    friend bool operator==(const PluginPaneId&, const PluginPaneId&) = default;
};

}  // namespace korrin
