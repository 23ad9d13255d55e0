#include "contract/command_conversion.hpp"

#include "contract/command_fields.hpp"
#include "contract/key_conversion.hpp"
#include "fs_util.hpp"

namespace korrin::contract {

Result<OpenFilePayload> open_file_from_proto(const wire::OpenFilePayload& msg) {
    OpenFilePayload out;
    out.path = PathValue(msg.file_to_open());
    if (msg.has_line_number()) out.line_number = msg.line_number();
    if (msg.has_cwd()) out.cwd = PathValue(msg.cwd());
    if (auto plugin = read_originating_plugin(msg, out.originating_plugin); !plugin) {
        return Err(std::move(plugin).error());
    }
    return out;
}

wire::OpenFilePayload open_file_to_proto(const OpenFilePayload& payload) {
    wire::OpenFilePayload out;
    out.set_file_to_open(lossy_path_text(payload.path));
    if (payload.line_number) out.set_line_number(static_cast<std::uint32_t>(*payload.line_number));
    if (payload.cwd) out.set_cwd(lossy_path_text(*payload.cwd));
    if (payload.originating_plugin) {
        originating_plugin_to_proto(*payload.originating_plugin, *out.mutable_originating_plugin());
    }
    return out;
}

Result<RunCommandAction> run_command_action_from_proto(const wire::RunCommandAction& msg) {
    RunCommandAction out;
    if (msg.has_direction()) {
        auto direction = proto_i32_to_direction(msg.direction());
        if (!direction) return Err(std::move(direction).error());
        out.direction = *direction;
    }
    if (auto read = read_command_fields(msg, out); !read) return Err(std::move(read).error());
    return out;
}

wire::RunCommandAction run_command_action_to_proto(const RunCommandAction& action) {
    wire::RunCommandAction out;
    write_command_fields(action, out);
    if (action.direction) out.set_direction(enum_to_proto_i32(*action.direction));
    return out;
}

}  // namespace korrin::contract
