// The plugin side of the boundary: framing on the standard streams, the
// commands, event decoding and the exports the host calls.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "korrin_tile/tile.hpp"

extern "C" __attribute__((import_module("korrin"), import_name("host_run_plugin_command"))) void
host_run_plugin_command();

namespace korrin_tile {

using wire::Field;
using wire::Reader;
using wire::Writer;

namespace {

Plugin* g_plugin = nullptr;
std::string g_pending;  // bytes read from standard input after the last line

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::optional<std::string> read_line() {
    for (;;) {
        const auto eol = g_pending.find('\n');
        if (eol != std::string::npos) {
            std::string line = g_pending.substr(0, eol);
            g_pending.erase(0, eol + 1);
            return line;
        }
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of input: a refused command's reply never comes, so the
            // plugin must not wait for it.
            if (g_pending.empty()) return std::nullopt;
            std::string line = std::move(g_pending);
            g_pending.clear();
            return line;
        }
        g_pending.append(buf, static_cast<std::size_t>(n));
    }
}

TabInfo decode_tab(std::span<const std::uint8_t> bytes) {
    TabInfo t;
    Reader r(bytes);
    while (auto f = r.next()) {
        switch (f->number) {
            case 1: t.position = static_cast<std::uint32_t>(f->value); break;
            case 2: t.name = std::string(f->text()); break;
            case 3: t.active = f->value != 0; break;
            case 4: t.panes_to_hide = static_cast<std::uint32_t>(f->value); break;
            case 5: t.is_fullscreen_active = f->value != 0; break;
            case 6: t.is_sync_panes_active = f->value != 0; break;
            case 7: t.are_floating_panes_visible = f->value != 0; break;
            case 8:
                for (auto v : Reader::unpack(*f)) t.other_focused_clients.push_back(static_cast<std::uint32_t>(v));
                break;
            case 9: t.active_swap_layout_name = std::string(f->text()); break;
            case 10: t.is_swap_layout_dirty = f->value != 0; break;
            case 17: t.tab_id = static_cast<std::uint32_t>(f->value); break;
            case 18: t.has_bell_notification = f->value != 0; break;
            default: break;
        }
    }
    return t;
}

bool decode_key(std::span<const std::uint8_t> bytes, Key& key, std::string& error) {
    Reader r(bytes);
    const auto add_modifier = [&](std::uint64_t m) {
        switch (m) {
            case 0: key.ctrl = true; return true;
            case 1: key.alt = true; return true;
            case 2: key.shift = true; return true;
            case 3: key.super = true; return true;
            default: return false;
        }
    };
    while (auto f = r.next()) {
        if (f->number == 1) {
            if (!add_modifier(f->value)) {
                error = "invalid key modifier";
                return false;
            }
        } else if (f->number == 2) {
            if (f->value > 31) {
                error = "invalid_key";
                return false;
            }
            key.named = static_cast<std::uint32_t>(f->value);
            key.character.reset();
        } else if (f->number == 3) {
            key.character = static_cast<char32_t>(f->value);
            key.named.reset();
        } else if (f->number == 4) {
            for (auto m : Reader::unpack(*f)) {
                if (!add_modifier(m)) {
                    error = "invalid key modifier";
                    return false;
                }
            }
        }
    }
    if (!key.named && !key.character) {
        error = "Key must have main_key";
        return false;
    }
    return !r.failed();
}

}  // namespace

std::string_view mode_name(InputMode mode) {
    static constexpr std::string_view NAMES[] = {"NORMAL", "LOCKED", "RESIZE", "PANE",   "TAB",
                                                 "SCROLL", "ENTER-SEARCH", "SEARCH", "RENAME-TAB",
                                                 "RENAME-PANE", "SESSION", "MOVE", "PROMPT", "TMUX"};
    const auto i = static_cast<std::size_t>(mode);
    return i < std::size(NAMES) ? NAMES[i] : "UNKNOWN";
}

DecodedEvent decode_event(std::span<const std::uint8_t> bytes) {
    Event e;
    std::optional<Field> payload;
    Reader r(bytes);
    std::int64_t name = 0;
    while (auto f = r.next()) {
        if (f->number == 1) name = static_cast<std::int32_t>(f->value);
        else payload = *f;
    }
    if (r.failed()) return {std::nullopt, "malformed event"};
    if (name < 0 || name > 46 || name == 33) return {std::nullopt, "Unknown Protobuf Event"};
    e.type = static_cast<EventType>(name);
    const auto expect = [&](std::uint32_t field) { return payload && payload->number == field; };
    switch (e.type) {
        case EventType::ModeUpdate: {
            if (!expect(2)) return {std::nullopt, "Malformed payload for the ModeUpdate Event"};
            Reader m(payload->bytes);
            while (auto f = m.next()) {
                if (f->number == 1) e.mode.mode = static_cast<InputMode>(f->value);
                else if (f->number == 5) e.mode.session_name = std::string(f->text());
                else if (f->number == 6) e.mode.base_mode = static_cast<InputMode>(f->value);
            }
            break;
        }
        case EventType::TabUpdate: {
            if (!expect(3)) return {std::nullopt, "Malformed payload for the TabUpdate Event"};
            Reader m(payload->bytes);
            while (auto f = m.next()) {
                if (f->number == 1) e.tabs.push_back(decode_tab(f->bytes));
            }
            break;
        }
        case EventType::Key:
        case EventType::InterceptedKeyPress: {
            std::string error;
            if (!expect(5)) return {std::nullopt, "Malformed payload for the Key Event"};
            if (!decode_key(payload->bytes, e.key, error)) return {std::nullopt, error};
            break;
        }
        case EventType::Mouse: {
            if (!expect(6)) return {std::nullopt, "Malformed payload for the Mouse Event"};
            Reader m(payload->bytes);
            while (auto f = m.next()) {
                if (f->number == 1) e.mouse.kind = static_cast<std::uint32_t>(f->value);
                else if (f->number == 2) e.mouse.lines = static_cast<std::uint32_t>(f->value);
                else if (f->number == 3) {
                    Reader p(f->bytes);
                    while (auto g = p.next()) {
                        if (g->number == 1) e.mouse.line = static_cast<std::int64_t>(g->value);
                        else if (g->number == 2) e.mouse.column = static_cast<std::int64_t>(g->value);
                    }
                }
            }
            break;
        }
        case EventType::Timer:
            if (!expect(7)) return {std::nullopt, "Malformed payload for the Timer Event"};
            e.seconds = payload->as_float();
            break;
        case EventType::Visible:
            if (!expect(9)) return {std::nullopt, "Malformed payload for the visible Event"};
            e.flag = payload->value != 0;
            break;
        case EventType::CustomMessage: {
            if (!expect(10)) return {std::nullopt, "Malformed payload for the custom message Event"};
            Reader m(payload->bytes);
            while (auto f = m.next()) {
                if (f->number == 1) e.name = std::string(f->text());
                else if (f->number == 2) e.payload = std::string(f->text());
            }
            break;
        }
        case EventType::PermissionRequestResult: {
            if (!expect(12)) return {std::nullopt, "Malformed payload for the PermissionRequestResult Event"};
            Reader m(payload->bytes);
            while (auto f = m.next()) {
                if (f->number == 1) e.flag = f->value != 0;
            }
            break;
        }
        case EventType::PastedText: {
            if (!expect(26)) return {std::nullopt, "Malformed payload for the PastedText Event"};
            Reader m(payload->bytes);
            while (auto f = m.next()) {
                if (f->number == 1) e.payload = std::string(f->text());
            }
            break;
        }
        default:
            break;
    }
    return {e, {}};
}

std::optional<std::vector<std::uint8_t>> bytes_from_stdin() {
    auto line = read_line();
    if (!line) return std::nullopt;
    std::vector<std::uint8_t> out;
    const std::string& s = *line;
    std::size_t i = s.find('[');
    if (i == std::string::npos) return std::nullopt;
    ++i;
    unsigned value = 0;
    bool in_number = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255) return std::nullopt;
            in_number = true;
        } else if (c == ',' || c == ']') {
            if (in_number) out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            in_number = false;
            if (c == ']') return out;
        } else if (c != ' ' && c != '\r' && c != '\t') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void object_to_stdout(std::span<const std::uint8_t> bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(bytes[i]);
    }
    out += "]\n";
    write_all(1, out.data(), out.size());
}

void print(std::string_view text) { write_all(1, text.data(), text.size()); }

void run_command(std::int32_t name, const Writer* payload, std::uint32_t payload_field) {
    Writer w;
    w.sint32(1, name);
    if (payload) w.message(payload_field, *payload);
    object_to_stdout(w.data());
    host_run_plugin_command();
}

namespace {

void change_subscription(std::int32_t command, std::uint32_t field, std::initializer_list<EventType> events) {
    std::vector<std::uint64_t> values;
    for (auto e : events) values.push_back(static_cast<std::uint64_t>(e));
    Writer list;
    list.packed_uints(1, values);
    Writer payload;
    payload.message(1, list);
    run_command(command, &payload, field);
}

void run_scalar_command(const Writer& w) {
    object_to_stdout(w.data());
    host_run_plugin_command();
}

}  // namespace

void subscribe(std::initializer_list<EventType> events) { change_subscription(0, 2, events); }
void unsubscribe(std::initializer_list<EventType> events) { change_subscription(1, 3, events); }

void set_selectable(bool selectable) {
    Writer w;
    w.sint32(1, 2);
    w.optional_boolean(4, selectable);
    run_scalar_command(w);
}

void request_permission(std::initializer_list<PermissionType> permissions) {
    std::vector<std::uint64_t> values;
    for (auto p : permissions) values.push_back(static_cast<std::uint64_t>(p));
    Writer payload;
    payload.packed_uints(1, values);
    run_command(66, &payload, 38);
}

void switch_tab_to(std::uint32_t position) {
    Writer payload;
    payload.uint(1, position);
    run_command(11, &payload, 11);
}

void switch_to_mode(InputMode mode) {
    Writer payload;
    payload.sint32(1, static_cast<std::int32_t>(mode));
    run_command(18, &payload, 17);
}

void report_panic(std::string_view message) {
    Writer w;
    w.sint32(1, 65);
    w.optional_text(37, message);
    run_scalar_command(w);
}

void set_timeout(double seconds) {
    Writer payload;
    payload.optional_double(1, seconds);
    run_command(12, &payload, 12);
}

void hide_self() { run_command(16, nullptr, 0); }

void show_self(bool should_float_if_hidden) {
    Writer w;
    w.sint32(1, 17);
    w.optional_boolean(16, should_float_if_hidden);
    run_scalar_command(w);
}

void close_self() { run_command(85, nullptr, 0); }

std::optional<PluginIds> get_plugin_ids() {
    run_command(3, nullptr, 0);
    auto bytes = bytes_from_stdin();
    if (!bytes) return std::nullopt;
    PluginIds ids;
    Reader r(*bytes);
    while (auto f = r.next()) {
        if (f->number == 1) ids.plugin_id = static_cast<std::int32_t>(f->value);
        else if (f->number == 2) ids.korrin_pid = static_cast<std::int32_t>(f->value);
        else if (f->number == 3) ids.initial_cwd = std::string(f->text());
        else if (f->number == 4) ids.client_id = static_cast<std::uint32_t>(f->value);
    }
    return ids;
}

std::optional<std::string> get_korrin_version() {
    run_command(4, nullptr, 0);
    auto bytes = bytes_from_stdin();
    if (!bytes) return std::nullopt;
    Reader r(*bytes);
    while (auto f = r.next()) {
        if (f->number == 1) return std::string(f->text());
    }
    return std::string();
}

std::optional<SessionList> get_session_list() {
    Writer empty;
    run_command(211, &empty, 161);
    auto bytes = bytes_from_stdin();
    if (!bytes) return std::nullopt;
    SessionList list;
    Reader r(*bytes);
    while (auto f = r.next()) {
        if (f->number == 2) list.error = std::string(f->text());
        if (f->number != 1) continue;
        Reader snapshot(f->bytes);
        while (auto g = snapshot.next()) {
            Reader entry(g->bytes);
            if (g->number == 1) {
                SessionList::Live live;
                while (auto h = entry.next()) {
                    if (h->number == 1) live.name = std::string(h->text());
                    else if (h->number == 5) live.is_current = h->value != 0;
                }
                list.live.push_back(std::move(live));
            } else if (g->number == 2) {
                SessionList::Dead dead;
                while (auto h = entry.next()) {
                    if (h->number == 1) dead.name = std::string(h->text());
                    else if (h->number == 2) dead.age_seconds = h->value;
                }
                list.resurrectable.push_back(std::move(dead));
            }
        }
    }
    return list;
}

Plugin& registered_plugin() { return *g_plugin; }
void register_plugin(Plugin* plugin) { g_plugin = plugin; }

}  // namespace korrin_tile

using namespace korrin_tile;

extern "C" {

__attribute__((export_name("_start"))) void korrin_tile_start() {}

__attribute__((export_name("plugin_version"))) void korrin_tile_plugin_version() { print("4.5.4"); }

__attribute__((export_name("load"))) void korrin_tile_load() {
    std::map<std::string, std::string> configuration;
    if (auto bytes = bytes_from_stdin()) {
        Reader r(*bytes);
        while (auto f = r.next()) {
            if (f->number != 1) continue;
            std::string name, value;
            Reader entry(f->bytes);
            while (auto g = entry.next()) {
                if (g->number == 1) name = std::string(g->text());
                else if (g->number == 2) value = std::string(g->text());
            }
            configuration[name] = value;
        }
    }
    if (g_plugin) g_plugin->load(configuration);
}

__attribute__((export_name("update"))) int korrin_tile_update() {
    auto bytes = bytes_from_stdin();
    if (!bytes || !g_plugin) return 0;
    auto decoded = decode_event(*bytes);
    if (!decoded.event) {
        std::string message = "failed to decode an event: " + decoded.error + "\n";
        write_all(2, message.data(), message.size());
        return 0;
    }
    return g_plugin->update(*decoded.event) ? 1 : 0;
}

// PipeMessage: source 1, cli_source_id 2, plugin_source_id 3, name 4,
// payload 5, args 6 (name and value), is_private 7.
__attribute__((export_name("pipe"))) int korrin_tile_pipe() {
    auto bytes = bytes_from_stdin();
    if (!bytes || !g_plugin) return 0;
    PipeMessage message;
    Reader r(*bytes);
    while (auto f = r.next()) {
        if (f->number == 4) message.name = std::string(f->text());
        else if (f->number == 5) message.payload = std::string(f->text());
        else if (f->number == 6) {
            std::string k, v;
            Reader a(f->bytes);
            while (auto g = a.next()) {
                if (g->number == 1) k = std::string(g->text());
                else if (g->number == 2) v = std::string(g->text());
            }
            message.args[k] = v;
        } else if (f->number == 7) {
            message.is_private = f->value != 0;
        }
    }
    return g_plugin->pipe(message) ? 1 : 0;
}

__attribute__((export_name("render"))) void korrin_tile_render(int rows, int columns) {
    if (g_plugin) g_plugin->render(rows < 0 ? 0 : static_cast<std::size_t>(rows),
                                   columns < 0 ? 0 : static_cast<std::size_t>(columns));
}

}
