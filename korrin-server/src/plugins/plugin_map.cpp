#include "plugins/plugin_map.hpp"

#include <set>

namespace korrin::plugins {

Status PluginMap::publish(std::vector<PluginAsset> prepared, bool replace_existing) {
    std::lock_guard lock(mutex_);
    if (!replace_existing) {
        for (const auto& p : prepared) {
            if (instances_.count({p.plugin_id, p.client_id})) {
                return Err(Error::msg("refusing to publish plugin " + std::to_string(p.plugin_id) + " for client " +
                                      std::to_string(p.client_id) + ": that identity is already running"));
            }
        }
    }
    for (auto& p : prepared) {
        const auto key = std::make_pair(p.plugin_id, p.client_id);
        instances_[key] = std::move(p);
    }
    return Ok();
}

std::vector<PluginAsset> PluginMap::targets(std::optional<std::uint32_t> plugin_id,
                                            std::optional<std::uint16_t> client_id,
                                            std::optional<EventType> subscribed_to) {
    std::lock_guard lock(mutex_);
    std::vector<PluginAsset> out;
    for (const auto& [key, asset] : instances_) {
        if (plugin_id && key.first != *plugin_id) continue;
        if (client_id && key.second != *client_id) continue;
        if (subscribed_to && !asset.subscriptions->contains(*subscribed_to)) continue;
        out.push_back(asset);
    }
    return out;
}

std::vector<PluginAsset> PluginMap::remove_plugin(std::uint32_t plugin_id) {
    std::lock_guard lock(mutex_);
    std::vector<PluginAsset> out;
    for (auto it = instances_.begin(); it != instances_.end();) {
        if (it->first.first == plugin_id) {
            out.push_back(std::move(it->second));
            it = instances_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::vector<PluginAsset> PluginMap::remove_client(std::uint16_t client_id) {
    std::lock_guard lock(mutex_);
    std::vector<PluginAsset> out;
    for (auto it = instances_.begin(); it != instances_.end();) {
        if (it->first.second == client_id) {
            out.push_back(std::move(it->second));
            it = instances_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::vector<std::uint32_t> PluginMap::plugin_ids() {
    std::lock_guard lock(mutex_);
    std::set<std::uint32_t> ids;
    for (const auto& [key, _] : instances_) ids.insert(key.first);
    return {ids.begin(), ids.end()};
}

bool PluginMap::has(std::uint32_t plugin_id, std::uint16_t client_id) {
    std::lock_guard lock(mutex_);
    return instances_.count({plugin_id, client_id}) > 0;
}

}  // namespace korrin::plugins
