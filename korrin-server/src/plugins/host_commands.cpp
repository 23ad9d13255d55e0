#include "plugins/host_commands.hpp"

#include <spdlog/spdlog.h>

#include <functional>
#include <map>

#include "korrin_tile/wire.hpp"
#include "plugins/event_wire.hpp"
#include "plugins/message_framing.hpp"
#include "plugins/plugin_instruction.hpp"
#include "screen_instruction.hpp"
#include "thread_bus.hpp"

namespace korrin::plugins {

using korrin_tile::wire::Field;
using korrin_tile::wire::Reader;

namespace {

struct CommandCall {
    PluginEnv& env;
    std::optional<Field> payload;  // the envelope's payload member, if any
};

using Handler = std::function<Status(CommandCall&)>;

struct CommandSpec {
    const char* name;
    std::optional<PermissionType> permission;
    std::uint32_t payload_field;  // 0: the command takes none
    Handler handler;              // empty: not served by this host yet
};

// Text a plugin supplies, made safe for one log line.
std::string loggable(std::string_view text) {
    std::string out;
    for (unsigned char c : lossy_utf8(text.substr(0, 4096))) {
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\x{:02x}", c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

Status send_screen(PluginEnv& env, ScreenInstruction instruction) {
    if (!env.senders) return Err(Error::msg("no screen to send to"));
    return env.senders->send_to_screen(std::move(instruction));
}

Status change_subscriptions(CommandCall& call, bool subscribe) {
    if (!call.payload || call.payload->type != korrin_tile::wire::LEN) {
        return Err(Error::msg("malformed subscription event"));
    }
    std::set<EventType> kinds;
    Reader outer(call.payload->bytes);
    while (auto f = outer.next()) {
        if (f->number != 1 || f->type != korrin_tile::wire::LEN) continue;
        Reader list(f->bytes);
        while (auto g = list.next()) {
            if (g->number != 1) continue;
            bool ok = true;
            for (auto v : Reader::unpack(*g, &ok)) {
                if (auto t = event_type_from_wire(static_cast<std::int64_t>(v))) kinds.insert(*t);
            }
            if (!ok) return Err(Error::msg("malformed subscription event"));
        }
        if (list.failed()) return Err(Error::msg("malformed subscription event"));
    }
    if (outer.failed()) return Err(Error::msg("malformed subscription event"));
    std::lock_guard lock(call.env.subscriptions->mutex);
    for (auto k : kinds) {
        if (subscribe) call.env.subscriptions->events.insert(k);
        else call.env.subscriptions->events.erase(k);
    }
    return Ok();
}

Status set_selectable(CommandCall& call) {
    const bool selectable = call.payload && call.payload->value != 0;
    return send_screen(call.env, screen_instr::SetSelectable{PaneId::plugin(call.env.plugin_id), selectable});
}

Status switch_tab_to(CommandCall& call) {
    std::uint32_t position = 0;
    if (call.payload) {
        Reader r(call.payload->bytes);
        while (auto f = r.next()) {
            if (f->number == 1) position = static_cast<std::uint32_t>(f->value);
        }
    }
    screen_instr::GoToTab go;
    go.tab_position = position;
    go.client_id = call.env.client_id;
    return send_screen(call.env, std::move(go));
}

Status switch_to_mode(CommandCall& call) {
    std::uint64_t mode = 0;
    if (call.payload) {
        Reader r(call.payload->bytes);
        while (auto f = r.next()) {
            if (f->number == 1) mode = f->value;
        }
    }
    if (mode > static_cast<std::uint64_t>(InputMode::Tmux)) return Err(Error::msg("invalid input mode"));
    screen_instr::ChangeMode change;
    change.input_mode_1 = static_cast<InputMode>(mode);
    change.client_id = call.env.client_id;
    return send_screen(call.env, std::move(change));
}

Status report_panic(CommandCall& call) {
    const std::string text = call.payload ? std::string(call.payload->text()) : std::string();
    spdlog::error("PANIC IN PLUGIN! {} (plugin {}): {}", call.env.display_name, call.env.plugin_id, loggable(text));
    return Ok();
}

Status request_permission(CommandCall& call) {
    std::vector<PermissionType> asked;
    if (call.payload) {
        Reader r(call.payload->bytes);
        while (auto f = r.next()) {
            if (f->number != 1) continue;
            for (auto v : Reader::unpack(*f)) {
                if (v <= static_cast<std::uint64_t>(PermissionType::ReadSessionEnvironmentVariables)) {
                    asked.push_back(static_cast<PermissionType>(v));
                }
            }
        }
    }
    if (!call.env.is_builtin) {
        // Other plugins wait for the user's answer in their pane.
        return send_screen(call.env, screen_instr::RequestPluginPermissions{call.env.plugin_id, asked});
    }
    {
        std::lock_guard lock(call.env.permissions->mutex);
        call.env.permissions->granted.emplace(asked.begin(), asked.end());
    }
    if (!call.env.senders) return Ok();
    plugin_instr::Update update;
    update.events.emplace_back(call.env.plugin_id, call.env.client_id,
                               Event{ev::PermissionRequestResult{PermissionStatus::Granted}});
    return call.env.senders->send_to_plugin(PluginInstruction(std::move(update)));
}

const std::map<std::int32_t, CommandSpec>& command_table() {
    using P = PermissionType;
    static const std::map<std::int32_t, CommandSpec> table = {
        {0, {"Subscribe", std::nullopt, 2, [](CommandCall& c) { return change_subscriptions(c, true); }}},
        {1, {"Unsubscribe", std::nullopt, 3, [](CommandCall& c) { return change_subscriptions(c, false); }}},
        {2, {"SetSelectable", std::nullopt, 4, set_selectable}},
        {11, {"SwitchTabTo", P::ChangeApplicationState, 11, switch_tab_to}},
        {18, {"SwitchToMode", P::ChangeApplicationState, 17, switch_to_mode}},
        {65, {"ReportPanic", std::nullopt, 37, report_panic}},
        {66, {"RequestPluginPermissions", std::nullopt, 38, request_permission}},
    };
    return table;
}

}  // namespace

std::optional<PermissionType> required_permission(std::int32_t command) {
    auto it = command_table().find(command);
    if (it == command_table().end()) return std::nullopt;
    return it->second.permission;
}

std::optional<std::string> command_name(std::int32_t command) {
    auto it = command_table().find(command);
    if (it == command_table().end()) return std::nullopt;
    return std::string(it->second.name);
}

CommandOutcome run_plugin_command(PluginEnv& env, std::span<const std::uint8_t> bytes) {
    std::int64_t name = 0;
    std::optional<Field> payload;
    Reader r(bytes);
    while (auto f = r.next()) {
        if (f->number == 1 && f->type == korrin_tile::wire::VARINT) name = static_cast<std::int32_t>(f->value);
        else if (f->number >= 2) payload = *f;  // the oneof: the last member wins
    }
    if (r.failed()) {
        spdlog::error("plugin {} ({}) sent a command that failed to decode", env.plugin_id, env.display_name);
        return CommandOutcome::Malformed;
    }
    auto it = command_table().find(static_cast<std::int32_t>(name));
    if (it == command_table().end() || !it->second.handler) {
        spdlog::warn("plugin {} ({}) sent command {} which this host does not run", env.plugin_id,
                     env.display_name, name);
        return CommandOutcome::Unsupported;
    }
    const CommandSpec& spec = it->second;
    if (payload && payload->number != spec.payload_field) {
        spdlog::error("plugin {} ({}): Mismatched payload for {}", env.plugin_id, env.display_name, spec.name);
        return CommandOutcome::Malformed;
    }
    if (!env.is_builtin && spec.permission) {
        bool allowed = false;
        {
            std::lock_guard lock(env.permissions->mutex);
            allowed = env.permissions->granted && env.permissions->granted->count(*spec.permission) > 0;
        }
        if (!allowed) {
            spdlog::error("Plugin '{}' permission '{}' denied - Command '{}' denied", env.display_name,
                          to_string(*spec.permission), spec.name);
            return CommandOutcome::Denied;
        }
    }
    CommandCall call{env, payload};
    if (auto done = spec.handler(call); !done) {
        spdlog::error("plugin {} ({}): command {} failed: {}", env.plugin_id, env.display_name, spec.name,
                      done.error().display());
    }
    return CommandOutcome::Ran;
}

}  // namespace korrin::plugins
