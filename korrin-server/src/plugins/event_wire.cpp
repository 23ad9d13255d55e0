#include "plugins/event_wire.hpp"

#include <array>
#include <type_traits>

#include "korrin_tile/wire.hpp"

namespace korrin::plugins {

using korrin_tile::wire::Writer;

namespace {

// The wire numbers of the event kinds, in the order of EventType.
constexpr std::array<std::int32_t, 46> WIRE_OF_TYPE = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // ModeUpdate .. PermissionRequestResult
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,  // SessionUpdate .. WebServerStatus
    34,                                                              // FailedToStartWebServer
    32,                                                              // BeforeClose
    35,                                                              // InterceptedKeyPress
    37,                                                              // UserAction
    36,                                                              // PaneRenderReport
    43,                                                              // PaneRenderReportWithAnsi
    38,                                                              // ActionComplete
    39,                                                              // CwdChanged
    45,                                                              // CommandChanged
    40,                                                              // AvailableLayoutInfo
    41,                                                              // PluginConfigurationChanged
    42,                                                              // HighlightClicked
    44,                                                              // InitialKeybinds
    46,                                                              // HostTerminalThemeChanged
};
static_assert(WIRE_OF_TYPE.size() == std::variant_size_v<decltype(Event::value)>);

Writer key_message(const KeyWithModifier& key) {
    Writer w;
    const auto mods = key.key_modifiers.list();
    if (!mods.empty()) w.optional_uint(1, static_cast<std::uint64_t>(mods.back()));
    using K = BareKey::Kind;
    const BareKey& b = key.bare_key;
    switch (b.kind) {
        case K::Char:
            w.optional_sint32(3, static_cast<std::int32_t>(b.ch));
            break;
        case K::F:
            w.optional_uint(2, 10u + b.f);
            break;
        default: {
            std::uint32_t named = 0;
            switch (b.kind) {
                case K::PageDown: named = 0; break;
                case K::PageUp: named = 1; break;
                case K::Left: named = 2; break;
                case K::Down: named = 3; break;
                case K::Up: named = 4; break;
                case K::Right: named = 5; break;
                case K::Home: named = 6; break;
                case K::End: named = 7; break;
                case K::Backspace: named = 8; break;
                case K::Delete: named = 9; break;
                case K::Insert: named = 10; break;
                case K::Tab: named = 23; break;
                case K::Esc: named = 24; break;
                case K::CapsLock: named = 25; break;
                case K::ScrollLock: named = 26; break;
                case K::NumLock: named = 27; break;
                case K::PrintScreen: named = 28; break;
                case K::Pause: named = 29; break;
                case K::Menu: named = 30; break;
                case K::Enter: named = 31; break;
                case K::F:
                case K::Char: break;
            }
            w.optional_uint(2, named);
        }
    }
    if (mods.size() > 1) {
        std::vector<std::uint64_t> rest;
        for (std::size_t i = 0; i + 1 < mods.size(); ++i) rest.push_back(static_cast<std::uint64_t>(mods[i]));
        w.packed_uints(4, rest);
    }
    return w;
}

Writer tab_info(const TabInfo& t) {
    Writer w;
    const auto u32 = [](std::uint64_t v) { return v & 0xFFFFFFFFu; };
    w.uint(1, u32(t.position));
    w.text(2, t.name);
    w.boolean(3, t.active);
    w.uint(4, u32(t.panes_to_hide));
    w.boolean(5, t.is_fullscreen_active);
    w.boolean(6, t.is_sync_panes_active);
    w.boolean(7, t.are_floating_panes_visible);
    std::vector<std::uint64_t> others(t.other_focused_clients.begin(), t.other_focused_clients.end());
    w.packed_uints(8, others);
    if (t.active_swap_layout_name) w.optional_text(9, *t.active_swap_layout_name);
    w.boolean(10, t.is_swap_layout_dirty);
    w.uint(11, u32(t.viewport_rows));
    w.uint(12, u32(t.viewport_columns));
    w.uint(13, u32(t.display_area_rows));
    w.uint(14, u32(t.display_area_columns));
    w.uint(15, u32(t.selectable_tiled_panes_count));
    w.uint(16, u32(t.selectable_floating_panes_count));
    w.uint(17, u32(t.tab_id));
    w.boolean(18, t.has_bell_notification);
    w.boolean(19, t.is_flashing_bell);
    return w;
}

Writer pane_info(const PaneInfo& p) {
    Writer w;
    const auto u32 = [](std::uint64_t v) { return v & 0xFFFFFFFFu; };
    w.uint(1, p.id);
    w.boolean(2, p.is_plugin);
    w.boolean(3, p.is_focused);
    w.boolean(4, p.is_fullscreen);
    w.boolean(5, p.is_floating);
    w.boolean(6, p.is_suppressed);
    w.text(7, p.title);
    w.boolean(8, p.exited);
    if (p.exit_status) w.optional_sint32(9, *p.exit_status);
    w.boolean(10, p.is_held);
    w.uint(11, u32(p.pane_x));
    w.uint(12, u32(p.pane_content_x));
    w.uint(13, u32(p.pane_y));
    w.uint(14, u32(p.pane_content_y));
    w.uint(15, u32(p.pane_rows));
    w.uint(16, u32(p.pane_content_rows));
    w.uint(17, u32(p.pane_columns));
    w.uint(18, u32(p.pane_content_columns));
    if (p.terminal_command) w.optional_text(20, *p.terminal_command);
    if (p.plugin_url) w.optional_text(21, *p.plugin_url);
    w.boolean(22, p.is_selectable);
    return w;
}

Writer pane_id(const PaneId& id) {
    Writer w;
    w.uint(1, id.is_plugin() ? 1 : 0);
    w.uint(2, id.id);
    return w;
}

}  // namespace

std::optional<std::int32_t> event_type_to_wire(EventType type) {
    const auto i = static_cast<std::size_t>(type);
    if (i >= WIRE_OF_TYPE.size()) return std::nullopt;
    return WIRE_OF_TYPE[i];
}

std::optional<EventType> event_type_from_wire(std::int64_t value) {
    for (std::size_t i = 0; i < WIRE_OF_TYPE.size(); ++i) {
        if (WIRE_OF_TYPE[i] == value) return static_cast<EventType>(i);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encode_event(const Event& event) {
    Writer out;
    out.sint32(1, *event_type_to_wire(event.type()));
    bool known = true;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            Writer p;
            if constexpr (std::is_same_v<E, ev::ModeUpdate>) {
                const ModeInfo& m = e.mode_info;
                p.sint32(1, static_cast<std::int32_t>(m.mode));
                if (m.session_name) p.optional_text(5, *m.session_name);
                if (m.base_mode) p.optional_sint32(6, static_cast<std::int32_t>(*m.base_mode));
                if (m.editor) p.optional_text(7, m.editor->string());
                if (m.shell) p.optional_text(8, m.shell->string());
                if (m.web_clients_allowed) p.optional_boolean(9, *m.web_clients_allowed);
                if (m.web_sharing) p.optional_sint32(10, static_cast<std::int32_t>(*m.web_sharing));
                if (m.currently_marking_pane_group) p.optional_boolean(11, *m.currently_marking_pane_group);
                if (m.is_web_client) p.optional_boolean(12, *m.is_web_client);
                if (m.web_server_port) p.optional_uint(14, *m.web_server_port);
                if (m.web_server_capability) p.optional_boolean(15, *m.web_server_capability);
                out.message(2, p);
            } else if constexpr (std::is_same_v<E, ev::TabUpdate>) {
                for (const auto& t : e.tabs) p.message(1, tab_info(t));
                out.message(3, p);
            } else if constexpr (std::is_same_v<E, ev::PaneUpdate>) {
                for (const auto& [tab, panes] : e.manifest.panes) {
                    Writer m;
                    m.uint(1, tab & 0xFFFFFFFFu);
                    for (const auto& pane : panes) m.message(2, pane_info(pane));
                    p.message(1, m);
                }
                out.message(4, p);
            } else if constexpr (std::is_same_v<E, ev::Key> || std::is_same_v<E, ev::InterceptedKeyPress>) {
                if (e.key.bare_key.kind == BareKey::Kind::F && (e.key.bare_key.f < 1 || e.key.bare_key.f > 12)) {
                    known = false;
                    return;
                }
                out.message(5, key_message(e.key));
            } else if constexpr (std::is_same_v<E, ev::Mouse>) {
                using K = PluginMouse::Kind;
                std::uint32_t name = 0;
                switch (e.mouse.kind) {
                    case K::ScrollUp: name = 0; break;
                    case K::ScrollDown: name = 1; break;
                    case K::LeftClick: name = 2; break;
                    case K::RightClick: name = 3; break;
                    case K::Hold: name = 4; break;
                    case K::Release: name = 5; break;
                    case K::Hover: name = 6; break;
                }
                p.uint(1, name);
                if (e.mouse.kind == K::ScrollUp || e.mouse.kind == K::ScrollDown) {
                    p.optional_uint(2, e.mouse.lines & 0xFFFFFFFFu);
                } else {
                    Writer pos;
                    pos.uint(1, static_cast<std::uint64_t>(static_cast<std::int64_t>(e.mouse.line)));
                    pos.uint(2, static_cast<std::uint64_t>(e.mouse.column));
                    p.message(3, pos);
                }
                out.message(6, p);
            } else if constexpr (std::is_same_v<E, ev::Timer>) {
                out.optional_float32(7, static_cast<float>(e.elapsed));
            } else if constexpr (std::is_same_v<E, ev::CopyToClipboard>) {
                out.optional_uint(8, static_cast<std::uint64_t>(e.destination));
            } else if constexpr (std::is_same_v<E, ev::Visible>) {
                out.optional_boolean(9, e.visible);
            } else if constexpr (std::is_same_v<E, ev::CustomMessage>) {
                p.text(1, e.name);
                p.text(2, e.payload);
                out.message(10, p);
            } else if constexpr (std::is_same_v<E, ev::PermissionRequestResult>) {
                p.boolean(1, e.status == PermissionStatus::Granted);
                out.message(12, p);
            } else if constexpr (std::is_same_v<E, ev::PaneClosed>) {
                p.message(1, pane_id(e.pane_id));
                out.message(18, p);
            } else if constexpr (std::is_same_v<E, ev::PastedText>) {
                p.text(1, e.text);
                out.message(26, p);
            } else if constexpr (std::is_same_v<E, ev::HostTerminalThemeChanged>) {
                p.uint(1, static_cast<std::uint64_t>(e.mode));
                out.message(40, p);
            } else if constexpr (std::is_same_v<E, ev::SystemClipboardFailure> || std::is_same_v<E, ev::InputReceived> ||
                                 std::is_same_v<E, ev::ConfigWasWrittenToDisk> || std::is_same_v<E, ev::BeforeClose>) {
                // The kind alone.
            } else {
                known = false;
            }
        },
        event.value);
    if (!known) return std::nullopt;
    return out.take();
}

}  // namespace korrin::plugins
