#include "contract/run_conversion.hpp"

#include "contract/command_fields.hpp"
#include "contract/overload.hpp"
#include "contract/plugin_conversion.hpp"
#include "fs_util.hpp"

namespace korrin::contract {

Result<Run> run_from_proto(const wire::Run& msg) {
    switch (msg.run_type_case()) {
        case wire::Run::kCommandAction: {
            RunCommand command;
            if (auto read = read_command_fields(msg.command_action(), command); !read) {
                return Err(std::move(read).error());
            }
            return Run{std::move(command)};
        }
        case wire::Run::kPluginRef: {
            auto plugin = run_plugin_or_alias_from_proto(msg.plugin_ref());
            if (!plugin) return Err(std::move(plugin).error());
            return Run{std::move(*plugin)};
        }
        case wire::Run::kEditFileAction: {
            const auto& e = msg.edit_file_action();
            EditFile out;
            out.path = std::filesystem::path(e.file_path());
            if (e.has_line_number()) out.line = e.line_number();
            if (e.has_cwd()) out.cwd = std::filesystem::path(e.cwd());
            return Run{std::move(out)};
        }
        case wire::Run::kCwdPath: return Run{RunCwd{std::filesystem::path(msg.cwd_path())}};
        case wire::Run::RUN_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("Run missing run_type"));
}

wire::Run run_to_proto(const Run& run) {
    wire::Run out;
    std::visit(Overload{
                   [&](const RunPluginOrAlias& p) { *out.mutable_plugin_ref() = run_plugin_or_alias_to_proto(p); },
                   [&](const RunCommand& c) { write_command_fields(c, *out.mutable_command_action()); },
                   [&](const EditFile& e) {
                       auto* w = out.mutable_edit_file_action();
                       w->set_file_path(lossy_path_text(e.path));
                       if (e.line) w->set_line_number(static_cast<std::uint32_t>(*e.line));
                       if (e.cwd) w->set_cwd(lossy_path_text(*e.cwd));
                   },
                   [&](const RunCwd& c) { out.set_cwd_path(lossy_path_text(c.path)); },
               },
               run.value);
    return out;
}

}  // namespace korrin::contract
