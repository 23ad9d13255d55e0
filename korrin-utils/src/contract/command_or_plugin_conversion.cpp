#include "contract/command_or_plugin_conversion.hpp"

#include "contract/command_conversion.hpp"
#include "contract/list_conversion.hpp"
#include "contract/overload.hpp"
#include "contract/plugin_conversion.hpp"
#include "fs_util.hpp"

namespace korrin::contract {

Result<CommandOrPlugin> command_or_plugin_from_proto(const wire::CommandOrPlugin& msg) {
    using W = wire::CommandOrPlugin;
    switch (msg.command_or_plugin_type_case()) {
        case W::kCommandEntry: {
            auto command = run_command_action_from_proto(msg.command_entry());
            if (!command) return Err(std::move(command).error());
            return CommandOrPlugin{std::move(*command)};
        }
        case W::kPluginEntry: {
            auto plugin = run_plugin_or_alias_from_proto(msg.plugin_entry());
            if (!plugin) return Err(std::move(plugin).error());
            return CommandOrPlugin{std::move(*plugin)};
        }
        case W::kFileEntry: {
            const auto& f = msg.file_entry();
            OpenFilePayload file;
            file.path = PathValue(f.path());
            if (f.has_line_number()) file.line_number = f.line_number();
            if (f.has_cwd()) file.cwd = PathValue(f.cwd());
            return CommandOrPlugin{std::move(file)};
        }
        case W::COMMAND_OR_PLUGIN_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("CommandOrPlugin missing command_or_plugin_type"));
}

Result<std::vector<CommandOrPlugin>> command_or_plugins_from_proto(const WireCommandOrPlugins& list) {
    return convert_each(list, command_or_plugin_from_proto);
}

wire::CommandOrPlugin command_or_plugin_to_proto(const CommandOrPlugin& entry) {
    wire::CommandOrPlugin out;
    std::visit(Overload{
                   [&](const RunCommandAction& c) { *out.mutable_command_entry() = run_command_action_to_proto(c); },
                   [&](const RunPluginOrAlias& p) { *out.mutable_plugin_entry() = run_plugin_or_alias_to_proto(p); },
                   [&](const OpenFilePayload& f) {
                       auto* w = out.mutable_file_entry();
                       w->set_path(lossy_path_text(f.path));
                       if (f.line_number) w->set_line_number(static_cast<std::uint32_t>(*f.line_number));
                       if (f.cwd) w->set_cwd(lossy_path_text(*f.cwd));
                   },
               },
               entry.value);
    return out;
}

}  // namespace korrin::contract
