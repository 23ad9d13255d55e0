#include "contract/plugin_conversion.hpp"

#include "contract/conversion_error.hpp"
#include "contract/overload.hpp"
#include "contract/string_map_conversion.hpp"
#include "fs_util.hpp"

namespace korrin::contract {

namespace {

constexpr std::int32_t FILE_LOCATION = 1;
constexpr std::int32_t BUILT_IN_LOCATION = 2;
constexpr std::int32_t REMOTE_LOCATION = 3;

Result<RunPluginLocation> location_from_proto(const wire::RunPluginLocationData& msg) {
    using W = wire::RunPluginLocationData;
    if (msg.location_data_case() == W::LOCATION_DATA_NOT_SET) {
        return Err(Error::msg("RunPluginLocationData missing location_data"));
    }
    switch (msg.location_type()) {
        case FILE_LOCATION:
            if (msg.location_data_case() != W::kFileLocation) {
                return Err(Error::msg("File location type but wrong data variant"));
            }
            return RunPluginLocation{RunPluginLocation::File{msg.file_location()}};
        case BUILT_IN_LOCATION:
            if (msg.location_data_case() != W::kBuiltInTag) {
                return Err(Error::msg("Korrin location type but wrong data variant"));
            }
            return RunPluginLocation{RunPluginLocation::Korrin{msg.built_in_tag().tag()}};
        case REMOTE_LOCATION:
            if (msg.location_data_case() != W::kRemoteLocation) {
                return Err(Error::msg("Remote location type but wrong data variant"));
            }
            return RunPluginLocation{RunPluginLocation::Remote{msg.remote_location()}};
        default: return Err(invalid_number("Invalid RunPluginLocation type: ", msg.location_type()));
    }
}

void location_to_proto(const RunPluginLocation& location, wire::RunPluginLocationData& out) {
    std::visit(Overload{
                   [&](const RunPluginLocation::File& f) {
                       out.set_location_type(FILE_LOCATION);
                       out.set_file_location(lossy_path_text(f.path));
                   },
                   [&](const RunPluginLocation::Korrin& k) {
                       out.set_location_type(BUILT_IN_LOCATION);
                       out.mutable_built_in_tag()->set_tag(k.tag);
                   },
                   [&](const RunPluginLocation::Remote& r) {
                       out.set_location_type(REMOTE_LOCATION);
                       out.set_remote_location(r.url);
                   },
               },
               location.value);
}

// Configurations from a peer lose the keys the multiplexer reserves for
// itself; on the way out every entry is kept.
PluginUserConfiguration configuration_from_proto(const wire::PluginUserConfiguration& msg) {
    return PluginUserConfiguration::make(string_map_from_proto(msg.configuration()));
}

void configuration_to_proto(const PluginUserConfiguration& configuration, wire::PluginUserConfiguration& out) {
    string_map_to_proto(configuration.inner, *out.mutable_configuration());
}

}  // namespace

Result<RunPlugin> run_plugin_from_proto(const wire::RunPlugin& msg) {
    if (!msg.has_location()) return Err(Error::msg("RunPlugin missing location"));
    auto location = location_from_proto(msg.location());
    if (!location) return Err(std::move(location).error());
    if (!msg.has_configuration()) return Err(Error::msg("RunPlugin missing configuration"));
    RunPlugin out;
    out.location = std::move(*location);
    out.configuration = configuration_from_proto(msg.configuration());
    if (msg.has_initial_cwd()) out.initial_cwd = std::filesystem::path(msg.initial_cwd());
    out.allow_exec_host_cmd = false;
    return out;
}

wire::RunPlugin run_plugin_to_proto(const RunPlugin& plugin) {
    wire::RunPlugin out;
    out.set_allow_exec_host_cmd(plugin.allow_exec_host_cmd);
    location_to_proto(plugin.location, *out.mutable_location());
    configuration_to_proto(plugin.configuration, *out.mutable_configuration());
    if (plugin.initial_cwd) out.set_initial_cwd(lossy_path_text(*plugin.initial_cwd));
    return out;
}

PluginAlias plugin_alias_from_proto(const wire::PluginAlias& msg) {
    PluginAlias out;
    out.name = msg.name();
    if (msg.has_configuration()) out.configuration = configuration_from_proto(msg.configuration());
    if (msg.has_initial_cwd()) out.initial_cwd = std::filesystem::path(msg.initial_cwd());
    if (msg.has_run_plugin()) {
        if (auto plugin = run_plugin_from_proto(msg.run_plugin())) out.run_plugin = std::move(*plugin);
    }
    return out;
}

wire::PluginAlias plugin_alias_to_proto(const PluginAlias& alias) {
    wire::PluginAlias out;
    out.set_name(alias.name);
    if (alias.configuration) configuration_to_proto(*alias.configuration, *out.mutable_configuration());
    if (alias.initial_cwd) out.set_initial_cwd(lossy_path_text(*alias.initial_cwd));
    if (alias.run_plugin) *out.mutable_run_plugin() = run_plugin_to_proto(*alias.run_plugin);
    return out;
}

Result<RunPluginOrAlias> run_plugin_or_alias_from_proto(const wire::RunPluginOrAlias& msg) {
    switch (msg.plugin_type_case()) {
        case wire::RunPluginOrAlias::kByLocation: {
            auto plugin = run_plugin_from_proto(msg.by_location());
            if (!plugin) return Err(std::move(plugin).error());
            return RunPluginOrAlias{std::move(*plugin)};
        }
        case wire::RunPluginOrAlias::kByAlias: return RunPluginOrAlias{plugin_alias_from_proto(msg.by_alias())};
        case wire::RunPluginOrAlias::PLUGIN_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("RunPluginOrAlias missing plugin_type"));
}

wire::RunPluginOrAlias run_plugin_or_alias_to_proto(const RunPluginOrAlias& plugin) {
    wire::RunPluginOrAlias out;
    std::visit(Overload{
                   [&](const RunPlugin& p) { *out.mutable_by_location() = run_plugin_to_proto(p); },
                   [&](const PluginAlias& a) { *out.mutable_by_alias() = plugin_alias_to_proto(a); },
               },
               plugin.value);
    return out;
}

}  // namespace korrin::contract
