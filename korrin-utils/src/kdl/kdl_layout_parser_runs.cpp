#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace fs = std::filesystem;
namespace kdl = hy::kdl;

ParseResult<std::optional<Run>> KdlLayoutParser::parse_command_plugin_or_edit_block(const Node& node, bool for_template) {
    HY_TRY(run, parse_pane_command(node, for_template));
    if (const Node* plugin = first_child(node, "plugin")) {
        if (run && !run->is_cwd()) {
            return Err(
                layout_error("Cannot have both a command/edit and a plugin block for a single pane", plugin->span));
        }
        HY_TRY(plugin_run, parse_plugin_block(*plugin));
        return std::optional<Run>(std::move(plugin_run));
    }
    return run;
}

ParseResult<std::optional<Run>> KdlLayoutParser::parse_pane_command(const Node& node, bool template_flag) {
    HY_TRY(command, parse_path(node, "command"));
    HY_TRY(edit, parse_path(node, "edit"));
    HY_TRY(cwd, parse_path(node, "cwd"));
    HY_TRY(args, parse_args(node));
    HY_TRY(close_on_exit, bool_setting(node, "close_on_exit"));
    HY_TRY(start_suspended, bool_setting(node, "start_suspended"));
    if (!template_flag && !command) {
        const char* message = close_on_exit     ? "close_on_exit can only be set if a command was specified"
                              : start_suspended ? "start_suspended can only be set if a command was specified"
                              : args            ? "args can only be set if a command was specified"
                                                : nullptr;
        if (message) return Err(layout_error(message, node.span));
    }
    if (command && edit) {
        return Err(
            layout_error("cannot have both a command and an edit instruction for the same pane", node.span));
    }
    if (command) {
        RunCommand c;
        c.command = *command;
        c.args = args.value_or(std::vector<std::string>{});
        c.cwd = cwd;
        c.hold_on_close = !close_on_exit.value_or(false);
        c.hold_on_start = start_suspended.value_or(false);
        return std::optional<Run>(Run{c});
    }
    if (edit) {
        if (cwd) return std::optional<Run>(Run{EditFile{*cwd / *edit, std::nullopt, *cwd}});
        return std::optional<Run>(Run{EditFile{*edit, std::nullopt, std::nullopt}});
    }
    if (cwd) return std::optional<Run>(Run{RunCwd{*cwd}});
    return std::optional<Run>{};
}

ParseResult<std::optional<std::vector<std::string>>> KdlLayoutParser::parse_args(const Node& node) {
    const Node* args = first_child(node, "args");
    if (!args) return std::optional<std::vector<std::string>>{};
    if (args->entries.empty()) {
        return Err(plain_error(
            "args cannot be empty and should contain one or more command arguments (eg. args \"-h\" \"-v\")", args->span));
    }
    std::vector<std::string> out;
    for (const auto& e : args->entries) {
        const auto* s = e.value.as_string();
        if (!s) return Err(plain_error("Not a string", e.span));
        out.push_back(*s);
    }
    return std::optional<std::vector<std::string>>(std::move(out));
}

std::optional<fs::path> KdlLayoutParser::layout_folder(const std::optional<fs::path>& layout_cwd) const {
    // When the layout's own cwd became the global folder, it is that folder:
    // joining it to itself would name a folder inside it.
    if (global_cwd_from_layout_) return global_cwd_;
    return cwd_prefix(layout_cwd);
}

std::optional<fs::path> KdlLayoutParser::cwd_prefix(const std::optional<fs::path>& path) const {
    if (global_cwd_ && path) return *global_cwd_ / *path;
    if (global_cwd_) return global_cwd_;
    return path;
}

ParseResult<Run> KdlLayoutParser::parse_plugin_block(const Node& plugin) {
    HY_CHECK(bool_setting(plugin, "_allow_exec_host_cmd"));
    HY_TRY(location, text_setting(plugin, "location"));
    if (!location) return Err(layout_error("Plugins must have a location", plugin.span));
    HY_TRY(configuration, parse_plugin_user_configuration(plugin, source_));
    std::optional<fs::path> own_cwd;
    if (const auto text = lenient_text(plugin, "cwd")) own_cwd = fs::path(*text);
    const auto folder = cwd_prefix(own_cwd);
    auto parsed = RunPluginOrAlias::from_url(*location, configuration.inner, std::nullopt, folder);
    if (!parsed) {
        kdl::Span at = plugin.span;
        if (const auto* e = last_property(plugin, "location")) {
            at = e->span;
        } else if (const Node* child = first_child(plugin, "location"); child && first_argument(*child)) {
            at = first_argument(*child)->span;
        }
        return Err(plain_error("Failed to parse plugin: " + parsed.error(), at));
    }
    return Run{parsed.value().with_initial_cwd(folder)};
}

}  // namespace korrin
