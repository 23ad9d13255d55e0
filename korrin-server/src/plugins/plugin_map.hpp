// The running plugin instances of a session, keyed by (plugin id, client id).
// Shared by the plugin thread and the executor threads; lock order: the map,
// then one instance.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "plugins/running_plugin.hpp"

namespace korrin::plugins {

struct PluginAsset {
    std::uint32_t plugin_id = 0;
    std::uint16_t client_id = 0;
    std::shared_ptr<RunningPlugin> plugin;
    std::shared_ptr<SubscriptionSet> subscriptions;
};

class PluginMap {
public:
    // Publishes every prepared instance or, when one identity already runs
    // and `replace_existing` is false, none.
    Status publish(std::vector<PluginAsset> prepared, bool replace_existing);
    // The instances that match the ids given (absent: any) and, when a kind
    // is given, are subscribed to it.
    std::vector<PluginAsset> targets(std::optional<std::uint32_t> plugin_id, std::optional<std::uint16_t> client_id,
                                     std::optional<EventType> subscribed_to = std::nullopt);
    // Removes and returns every instance of the plugin.
    std::vector<PluginAsset> remove_plugin(std::uint32_t plugin_id);
    std::vector<PluginAsset> remove_client(std::uint16_t client_id);
    std::vector<std::uint32_t> plugin_ids();
    bool has(std::uint32_t plugin_id, std::uint16_t client_id);

private:
    std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint16_t>, PluginAsset> instances_;
};

}  // namespace korrin::plugins
