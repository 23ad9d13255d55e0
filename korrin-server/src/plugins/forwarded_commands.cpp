#include "plugins/forwarded_commands.hpp"

#include <spdlog/spdlog.h>

#include "action_routing.hpp"
#include "input/action.hpp"

namespace korrin::plugins {

using korrin_tile::wire::Field;
using korrin_tile::wire::Reader;
using Payload = std::optional<Field>;

namespace {

template <class A>
std::function<Result<Action>(const Payload&)> fixed(A action) {
    return [action](const Payload&) -> Result<Action> { return Action{action}; };
}

std::string text_of(const Payload& p) { return p ? std::string(p->text()) : std::string(); }

}  // namespace

const std::vector<ForwardedCommand>& forwarded_commands() {
    using P = PermissionType;
    constexpr auto C = P::ChangeApplicationState;
    static const std::vector<ForwardedCommand> table = {
        {18, "SwitchToMode", C, 17,
         [](const Payload& p) -> Result<Action> {
             std::uint64_t mode = 0;
             if (p) {
                 Reader r(p->bytes);
                 while (auto f = r.next()) {
                     if (f->number == 1) mode = f->value;
                 }
             }
             if (mode > static_cast<std::uint64_t>(InputMode::Tmux)) return Err(Error::msg("invalid input mode"));
             return Action{act::SwitchToMode{static_cast<InputMode>(mode)}};
         },
         "failed to switch to mode in plugin {}"},
        {21, "GoToNextTab", C, 0, fixed(act::GoToNextTab{}), "Failed to go to next tab"},
        {22, "GoToPreviousTab", C, 0, fixed(act::GoToPreviousTab{}), "Failed to go to previous tab"},
        {25, "FocusNextPane", C, 0, fixed(act::FocusNextPane{}), "Failed to focus next pane"},
        {26, "FocusPreviousPane", std::nullopt, 0, fixed(act::FocusPreviousPane{}), "Failed to focus previous pane"},
        {29, "Detach", C, 0, fixed(act::Detach{}), "Failed to detach"},
        {30, "EditScrollback", C, 0, fixed(act::EditScrollback{false}), "Failed to edit scrollback"},
        {31, "Write", P::WriteToStdin, 23,
         [](const Payload& p) -> Result<Action> {
             act::Write w;
             if (p) w.bytes.assign(p->bytes.begin(), p->bytes.end());
             return Action{std::move(w)};
         },
         "failed to write in plugin {}"},
        {32, "WriteChars", P::WriteToStdin, 24,
         [](const Payload& p) -> Result<Action> { return Action{act::WriteChars{text_of(p)}}; },
         "failed to write in plugin {}"},
        {33, "ToggleTab", C, 0, fixed(act::ToggleTab{}), "Failed to toggle tab"},
        {34, "MovePane", C, 0, fixed(act::MovePane{}), "failed to move pane in plugin {}"},
        {36, "ClearScreen", C, 0, fixed(act::ClearScreen{}), "failed to clear screen in plugin {}"},
        {37, "ScrollUp", C, 0, fixed(act::ScrollUp{}), "failed to scroll up in plugin {}"},
        {38, "ScrollDown", C, 0, fixed(act::ScrollDown{}), "failed to scroll down in plugin {}"},
        {39, "ScrollToTop", C, 0, fixed(act::ScrollToTop{}), "failed to scroll in plugin {}"},
        {40, "ScrollToBottom", C, 0, fixed(act::ScrollToBottom{}), "failed to scroll in plugin {}"},
        {41, "PageScrollUp", C, 0, fixed(act::PageScrollUp{}), "failed to scroll in plugin {}"},
        {42, "PageScrollDown", C, 0, fixed(act::PageScrollDown{}), "failed to scroll in plugin {}"},
        {43, "ToggleFocusFullscreen", C, 0, fixed(act::ToggleFocusFullscreen{}),
         "failed to toggle full screen in plugin {}"},
        {44, "TogglePaneFrames", C, 0, fixed(act::TogglePaneFrames{}), "failed to toggle pane frames in plugin {}"},
        {45, "TogglePaneEmbedOrEject", C, 0, fixed(act::TogglePaneEmbedOrFloating{}),
         "failed to toggle pane embed or eject in plugin {}"},
        {46, "UndoRenamePane", C, 0, fixed(act::UndoRenamePane{}), "failed to undo rename pane in plugin {}"},
        {47, "CloseFocus", C, 0, fixed(act::CloseFocus{}), "failed to close focused pane in plugin {}"},
        {48, "ToggleActiveTabSync", C, 0, fixed(act::ToggleActiveSyncTab{}),
         "failed to toggle active tab sync in plugin {}"},
        {49, "CloseFocusedTab", C, 0, fixed(act::CloseTab{}), "failed to close active tab in plugin {}"},
        {50, "UndoRenameTab", C, 0, fixed(act::UndoRenameTab{}), "failed to undo rename tab in plugin {}"},
        {51, "QuitKorrin", C, 0, fixed(act::Quit{}), "failed to quit hy-loom in plugin {}"},
        {52, "PreviousSwapLayout", C, 0, fixed(act::PreviousSwapLayout{}), "failed to switch swap layout in plugin {}"},
        {53, "NextSwapLayout", C, 0, fixed(act::NextSwapLayout{}), "failed to switch swap layout in plugin {}"},
        {54, "GoToTabName", C, 26,
         [](const Payload& p) -> Result<Action> {
             act::GoToTabName go;
             go.name = text_of(p);
             go.create = false;
             return Action{std::move(go)};
         },
         "failed to change tab in plugin {}"},
        {56, "GoToTab", C, 28,
         [](const Payload& p) -> Result<Action> {
             const auto position = p ? static_cast<std::uint32_t>(p->value) : 0u;
             return Action{act::GoToTab{position + 1}};
         },
         "failed to change tab focus in plugin {}"},
    };
    return table;
}

void forward_action(PluginEnv& env, Action action, const char* failure) {
    if (!env.senders) {
        spdlog::error("{}: no session to route the action in", failure);
        return;
    }
    RouteActionRequest request;
    request.senders = *env.senders;
    request.action = std::move(action);
    request.pane_id = PaneId::plugin(env.plugin_id);
    request.caller = "plugin";
    request.client_id = env.client_id;
    request.default_mode = env.default_mode;
    auto routed = route_action(std::move(request));
    if (!routed) {
        std::string message = failure;
        if (auto at = message.find("{}"); at != std::string::npos) {
            message.replace(at, 2, env.plugin_config.path.string() + " (ID " + std::to_string(env.plugin_id) + ")");
        }
        spdlog::error("{}: {}", message, routed.error().debug());
    }
}

}  // namespace korrin::plugins
