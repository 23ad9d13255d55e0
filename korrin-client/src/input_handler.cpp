#include "input_handler.hpp"

#include <chrono>
#include <cstdio>

#include "log.hpp"

namespace korrin::client {

MouseEvent from_term_input(const term_input::MouseEvent& event, MouseState& state) {
    namespace MB = term_input::MouseButtons;
    const std::uint8_t b = event.mouse_buttons;
    MouseEvent out;
    out.position.line = static_cast<Line>(event.y > 0 ? event.y - 1 : 0);
    out.position.column = static_cast<Column>(event.x > 0 ? event.x - 1 : 0);
    out.wheel_up = (b & MB::VERT_WHEEL) && (b & MB::WHEEL_POSITIVE);
    out.wheel_down = (b & MB::VERT_WHEEL) && !(b & MB::WHEEL_POSITIVE);
    out.shift = event.modifiers & term_input::Modifiers::SHIFT;
    out.alt = event.modifiers & term_input::Modifiers::ALT;
    out.ctrl = event.modifiers & term_input::Modifiers::CTRL;
    const bool l = b & MB::LEFT, r = b & MB::RIGHT, m = b & MB::MIDDLE;
    if ((l && !state.left) || (r && !state.right) || (m && !state.middle) || (b & MB::VERT_WHEEL)) {
        out.event_type = MouseEventType::Press;
    } else if (b == 0 && (state.left || state.right || state.middle)) {
        out.event_type = MouseEventType::Release;
        out.left = state.left;
        out.right = state.right;
        out.middle = state.middle;
        state.left = state.right = state.middle = false;
        return out;
    } else {
        out.event_type = MouseEventType::Motion;
    }
    out.left = l;
    out.right = r;
    out.middle = m;
    state.position = out.position;
    state.kind = out.event_type;
    state.left = l;
    state.right = r;
    state.middle = m;
    return out;
}

namespace {

class InputHandler {
public:
    explicit InputHandler(InputHandlerContext ctx)
        : ctx_(std::move(ctx)), mode_(ctx_.options.default_mode.value_or(InputMode::Normal)) {}

    void run() {
        if (ctx_.options.mouse_mode != std::optional<bool>(false)) {
            if (auto r = ctx_.os_input->enable_mouse(); !r) {
                log_at(LogLevel::Error, "korrin_client::input_handler", r.error().display());
            }
            mouse_active_ = true;
        }
        last_input_ = std::chrono::steady_clock::now();
        while (!should_exit_) {
            std::optional<InputInstruction> next;
            auto waited = ctx_.from_stdin->recv_for(std::chrono::seconds(1), next);
            if (waited == Queue<InputInstruction>::Wait::Timeout) {
                auto_lock_check();
                continue;
            }
            if (waited == Queue<InputInstruction>::Wait::Closed) {
                log_at(LogLevel::Error, "korrin_client::input_handler", "Encountered read error: input channel disconnected");
                return;
            }
            handle(std::move(*next));
        }
    }

private:
    void handle(InputInstruction instruction) {
        std::visit(
            [&](auto& i) {
                using T = std::decay_t<decltype(i)>;
                if constexpr (std::is_same_v<T, InputInstruction::KeyEvent>) {
                    touched();
                    handle_event(i.event, i.raw_bytes);
                } else if constexpr (std::is_same_v<T, InputInstruction::KeyWithModifierEvent>) {
                    touched();
                    send_key(i.key, i.raw_bytes, i.is_kitty);
                } else if constexpr (std::is_same_v<T, InputInstruction::HostReplies>) {
                    handle_replies(i);
                } else {
                    should_exit_ = true;
                }
            },
            instruction.kind);
    }

    void touched() {
        last_input_ = std::chrono::steady_clock::now();
        auto_locked_ = false;
    }

    void send_key(const KeyWithModifier& key, const std::string& raw, bool kitty) {
        ClientToServerMsg::Key msg;
        msg.key = key;
        msg.raw_bytes.assign(raw.begin(), raw.end());
        msg.is_kitty_keyboard_protocol = kitty;
        ctx_.os_input->send_to_server(ClientToServerMsg{std::move(msg)});
    }

    bool ctrl_j_bound() const {
        KeyWithModifier ctrl_j(BareKey::character('j'), KeyModifiers{KeyModifier::Ctrl});
        const auto* actions = ctx_.config.keybinds.get_actions_for_key_in_mode(mode_, ctrl_j);
        return actions != nullptr && !actions->empty();
    }

    void handle_event(const term_input::InputEvent& event, const std::string& raw) {
        if (auto* key = std::get_if<term_input::KeyEvent>(&event)) {
            bool bound = raw == "\n" && ctrl_j_bound();
            send_key(term_input::cast_term_input_key(*key, raw, bound), raw, false);
        } else if (auto* mouse = std::get_if<term_input::MouseEvent>(&event)) {
            dispatch_action(Action(act::MouseEvent{from_term_input(*mouse, mouse_state_)}));
        } else if (auto* paste = std::get_if<term_input::PasteEvent>(&event)) {
            if (mode_ == InputMode::Normal || mode_ == InputMode::Locked) {
                auto write = [&](std::string_view bytes) {
                    act::Write w;
                    w.bytes.assign(bytes.begin(), bytes.end());
                    dispatch_action(Action(std::move(w)));
                };
                write("\x1b[200~");
                write(paste->text);
                write("\x1b[201~");
            }
        }
    }

    // "4;h;w" (text area) or "6;h;w" (cell) in pixels.
    static std::optional<std::pair<int, SizeInPixels>> pixel_report(const std::string& params) {
        int kind = 0;
        unsigned h = 0, w = 0;
        if (std::sscanf(params.c_str(), "%d;%u;%u", &kind, &h, &w) != 3 || (kind != 4 && kind != 6)) return std::nullopt;
        return std::make_pair(kind, SizeInPixels{.width = w, .height = h});
    }

    void handle_replies(const InputInstruction::HostReplies& replies) {
        for (const auto& osc : replies.osc) {
            if (osc.rfind("11;", 0) == 0) {
                ctx_.os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::BackgroundColor{osc.substr(3)}});
            } else if (osc.rfind("10;", 0) == 0) {
                ctx_.os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::ForegroundColor{osc.substr(3)}});
            }
        }
        for (const auto& csi : replies.csi) {
            if (csi.final_byte == 't' && csi.intermediates.empty()) {
                if (auto report = pixel_report(csi.params)) {
                    PixelDimensions dims;
                    if (report->first == 4) dims.text_area_size = report->second;
                    else dims.character_cell_size = report->second;
                    ctx_.os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::TerminalPixelDimensions{dims}});
                }
                continue;
            }
            // The answer to the synchronized-output query: "?2026;N" with "$y".
            if (csi.final_byte == 'y' && csi.intermediates == "$" && csi.params.starts_with("?2026;")) {
                std::string value = csi.params.substr(6);
                std::optional<SyncOutput> mode;
                if (value == "1" || value == "2" || value == "3") mode = SyncOutput::Csi;
                (void)ctx_.to_main->send(ClientInstruction{ClientInstruction::SetSynchronisedOutput{mode}});
            } else if (csi.final_byte == 'n' && (csi.params == "?997;1" || csi.params == "?997;2")) {
                ClientToServerMsg::HostTerminalThemeChanged m;
                m.mode = csi.params == "?997;1" ? HostTerminalThemeMode::Dark : HostTerminalThemeMode::Light;
                ctx_.os_input->send_to_server(ClientToServerMsg{m});
            }
        }
    }

    void auto_lock_check() {
        auto n = ctx_.options.auto_lock_after_seconds.value_or(0);
        if (n == 0 || auto_locked_) return;
        auto idle = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - last_input_);
        if (static_cast<std::uint64_t>(idle.count()) < n) return;
        auto_locked_ = true;
        dispatch_action(Action(act::SwitchToMode{InputMode::Locked}));
    }

    void send_action(const Action& action) {
        ClientToServerMsg::Action msg;
        msg.action = action;
        ctx_.os_input->send_to_server(ClientToServerMsg{std::move(msg)});
    }

    void dispatch_action(const Action& action) {
        if (action.is<act::NoOp>()) return;
        if (action.is<act::ToggleMouseMode>()) {
            auto r = mouse_active_ ? ctx_.os_input->disable_mouse() : ctx_.os_input->enable_mouse();
            if (!r) log_at(LogLevel::Error, "korrin_client::input_handler", r.error().display());
            mouse_active_ = !mouse_active_;
            return;
        }
        if (action.is<act::SwitchToMode>()) {
            // Input waits until the server has applied the mode.
            ctx_.input_block->set();
            send_action(action);
            ctx_.input_block->wait();
            return;
        }
        send_action(action);
    }

    InputHandlerContext ctx_;
    InputMode mode_;
    bool mouse_active_ = false;
    MouseState mouse_state_;
    std::chrono::steady_clock::time_point last_input_;
    bool auto_locked_ = false;
    bool should_exit_ = false;
};

}  // namespace

void input_handler_main(InputHandlerContext ctx) {
    InputHandler handler(std::move(ctx));
    handler.run();
}

}  // namespace korrin::client
