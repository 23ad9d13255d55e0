#include "plugins/host_commands.hpp"

#include <unistd.h>

#include <spdlog/spdlog.h>

#include <functional>
#include <map>

#include "consts.hpp"
#include "korrin_tile/wire.hpp"
#include "input/action.hpp"
#include "plugins/event_wire.hpp"
#include "plugins/forwarded_commands.hpp"
#include "plugins/message_framing.hpp"
#include "plugins/plugin_instruction.hpp"
#include "plugins/plugin_timers.hpp"
#include "screen_instruction.hpp"
#include "sessions.hpp"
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

// A command that answers writes its one reply to the plugin's input before
// the host function returns.
Status reply(PluginEnv& env, const korrin_tile::wire::Writer& message) {
    return wasi_write_object(*env.stdin_pipe, message.data());
}

Status get_plugin_ids(CommandCall& call) {
    korrin_tile::wire::Writer ids;
    ids.sint32(1, static_cast<std::int32_t>(call.env.plugin_id));
    ids.sint32(2, static_cast<std::int32_t>(::getpid()));
    ids.text(3, call.env.plugin_cwd.string());
    ids.uint(4, call.env.client_id);
    return reply(call.env, ids);
}

Status get_version(CommandCall& call) {
    korrin_tile::wire::Writer version;
    version.text(1, VERSION);
    return reply(call.env, version);
}

Status set_timeout(CommandCall& call) {
    double seconds = 0;
    if (call.payload) {
        Reader r(call.payload->bytes);
        while (auto f = r.next()) {
            if (f->number == 1 && f->type == korrin_tile::wire::FIXED64) seconds = f->as_double();
        }
    }
    auto senders = call.env.senders;
    const auto plugin = call.env.plugin_id;
    const auto client = call.env.client_id;
    const bool scheduled = schedule_plugin_timer(seconds, call.env.pending_timers, [senders, plugin, client](double s) {
        if (!senders) return;
        plugin_instr::Update update;
        update.events.emplace_back(plugin, client, Event{ev::Timer{s}});
        (void)senders->send_to_plugin(PluginInstruction(std::move(update)));
    });
    if (!scheduled) return Err(Error::msg("too many timers pending"));
    return Ok();
}

Status hide_self(CommandCall& call) {
    return send_screen(call.env, screen_instr::SuppressPane{PaneId::plugin(call.env.plugin_id), call.env.client_id});
}

Status show_self(CommandCall& call) {
    screen_instr::FocusPaneWithId focus;
    focus.pane_id = PaneId::plugin(call.env.plugin_id);
    focus.flag_1 = call.payload && call.payload->value != 0;
    focus.client_id = call.env.client_id;
    return send_screen(call.env, std::move(focus));
}

Status close_plugin_pane_with_id(PluginEnv& env, std::uint32_t id) {
    screen_instr::ClosePane close;
    close.pane_id = PaneId::plugin(id);
    return send_screen(env, std::move(close));
}

Status close_self(CommandCall& call) { return close_plugin_pane_with_id(call.env, call.env.plugin_id); }

Status close_plugin_pane(CommandCall& call) {
    return close_plugin_pane_with_id(call.env, call.payload ? static_cast<std::uint32_t>(call.payload->value) : 0);
}

// The live sessions (this one marked) and those that can be resurrected.
Status get_session_list(CommandCall& call) {
    korrin_tile::wire::Writer response;
    auto live = sessions::get_sessions();
    if (!live) {
        response.optional_text(2, live.error().display());
        return reply(call.env, response);
    }
    const auto current = sessions::current_session_name();
    korrin_tile::wire::Writer snapshot;
    for (const auto& entry : *live) {
        korrin_tile::wire::Writer manifest;
        manifest.text(1, entry.name);
        manifest.boolean(5, current && *current == entry.name);
        snapshot.message(1, manifest);
    }
    for (const auto& entry : sessions::get_resurrectable_sessions()) {
        korrin_tile::wire::Writer dead;
        dead.text(1, entry.name);
        dead.uint(2, static_cast<std::uint64_t>(std::max<std::int64_t>(0, entry.age.count())));
        snapshot.message(2, dead);
    }
    response.message(1, snapshot);
    return reply(call.env, response);
}

const std::map<std::int32_t, CommandSpec>& command_table() {
    using P = PermissionType;
    static const std::map<std::int32_t, CommandSpec> table = [] {
    std::map<std::int32_t, CommandSpec> own = {
        {0, {"Subscribe", std::nullopt, 2, [](CommandCall& c) { return change_subscriptions(c, true); }}},
        {1, {"Unsubscribe", std::nullopt, 3, [](CommandCall& c) { return change_subscriptions(c, false); }}},
        {2, {"SetSelectable", std::nullopt, 4, set_selectable}},
        {3, {"GetPluginIds", std::nullopt, 0, get_plugin_ids}},
        {4, {"GetKorrinVersion", std::nullopt, 0, get_version}},
        {11, {"SwitchTabTo", P::ChangeApplicationState, 11, switch_tab_to}},
        {12, {"SetTimeout", std::nullopt, 12, set_timeout}},
        {16, {"HideSelf", std::nullopt, 0, hide_self}},
        {17, {"ShowSelf", std::nullopt, 16, show_self}},
        {59, {"ClosePluginPane", P::ChangeApplicationState, 31, close_plugin_pane}},
        {65, {"ReportPanic", std::nullopt, 37, report_panic}},
        {66, {"RequestPluginPermissions", std::nullopt, 38, request_permission}},
        {85, {"CloseSelf", std::nullopt, 0, close_self}},
        {211, {"GetSessionList", P::ReadApplicationState, 161, get_session_list}},
    };
    for (const ForwardedCommand& f : forwarded_commands()) {
        own[f.number] = CommandSpec{f.name, f.permission, f.payload_field, [&f](CommandCall& call) -> Status {
                                        auto action = f.action(call.payload);
                                        if (!action) return Err(std::move(action.error()));
                                        forward_action(call.env, std::move(*action), f.failure);
                                        return Ok();
                                    }};
    }
    return own;
    }();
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
    const CommandSpec& command_entry = it->second;
    if (payload && command_entry.payload_field == 0) {
        spdlog::error("plugin {} ({}): {} should not have a payload", env.plugin_id, env.display_name, command_entry.name);
        return CommandOutcome::Malformed;
    }
    if (payload && payload->number != command_entry.payload_field) {
        spdlog::error("plugin {} ({}): Mismatched payload for {}", env.plugin_id, env.display_name, command_entry.name);
        return CommandOutcome::Malformed;
    }
    if (!env.is_builtin && command_entry.permission) {
        bool allowed = false;
        {
            std::lock_guard lock(env.permissions->mutex);
            allowed = env.permissions->granted && env.permissions->granted->count(*command_entry.permission) > 0;
        }
        if (!allowed) {
            spdlog::error("Plugin '{}' permission '{}' denied - Command '{}' denied", env.display_name,
                          to_string(*command_entry.permission), command_entry.name);
            return CommandOutcome::Denied;
        }
    }
    CommandCall call{env, payload};
    if (auto done = command_entry.handler(call); !done) {
        spdlog::error("plugin {} ({}): command {} failed: {}", env.plugin_id, env.display_name, command_entry.name,
                      done.error().display());
    }
    return CommandOutcome::Ran;
}

}  // namespace korrin::plugins
