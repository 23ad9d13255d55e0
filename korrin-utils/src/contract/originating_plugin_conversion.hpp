// The plugin on whose behalf a command or a file is opened. Written once for
// every record of that shape (the action payloads and the layout runs hold
// one each).
#pragma once

#include <utility>

#include "contract.pb.h"
#include "contract/number_conversion.hpp"
#include "contract/string_map_conversion.hpp"
#include "result.hpp"

namespace korrin::contract {

template <class P>
Result<P> originating_plugin_from_proto(const wire::OriginatingPlugin& msg) {
    auto client = client_id_from_proto_u32(msg.client_id());
    if (!client) return Err(std::move(client).error());
    P out;
    out.plugin_id = msg.plugin_id();
    out.client_id = *client;
    out.context = string_map_from_proto(msg.context());
    return out;
}

template <class P>
void originating_plugin_to_proto(const P& plugin, wire::OriginatingPlugin& out) {
    out.set_plugin_id(plugin.plugin_id);
    out.set_client_id(plugin.client_id);
    string_map_to_proto(plugin.context, *out.mutable_context());
}

// Reads the optional field of `msg` into `target` when present.
template <class Msg, class Opt>
Result<void> read_originating_plugin(const Msg& msg, Opt& target) {
    if (!msg.has_originating_plugin()) return {};
    auto plugin = originating_plugin_from_proto<typename Opt::value_type>(msg.originating_plugin());
    if (!plugin) return Err(std::move(plugin).error());
    target = std::move(*plugin);
    return {};
}

}  // namespace korrin::contract
