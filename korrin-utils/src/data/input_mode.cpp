#include "data/input_mode.hpp"

namespace korrin {

namespace {

struct ModeText {
    std::string_view name;
    std::string_view kdl;
    std::string_view alt;  // an extra accepted spelling, or empty
    std::string_view cli;
    std::string_view description;
};

constexpr std::array<ModeText, 14> MODE_TEXTS = {{
    {"Normal", "normal", "", "normal",
     "In `Normal` mode, input is always written to the terminal, except for the shortcuts leading to other modes"},
    {"Locked", "locked", "", "locked",
     "In `Locked` mode, input is always written to the terminal and all shortcuts are disabled except the one "
     "leading back to normal mode"},
    {"Resize", "resize", "", "resize", "`Resize` mode allows resizing the different existing panes"},
    {"Pane", "pane", "", "pane", "`Pane` mode allows creating and closing panes, as well as moving between them"},
    {"Tab", "tab", "", "tab", "`Tab` mode allows creating and closing tabs, as well as moving between them"},
    {"Scroll", "scroll", "", "scroll", "`Scroll` mode allows scrolling up and down within a pane"},
    {"EnterSearch", "entersearch", "Entersearch", "enter-search",
     "`EnterSearch` mode allows for typing in the needle for a search in the scroll buffer of a pane"},
    {"Search", "search", "", "search", "`Search` mode allows for searching a term in a pane (superset of `Scroll`)"},
    {"RenameTab", "renametab", "", "rename-tab", "`RenameTab` mode allows assigning a new name to a tab"},
    {"RenamePane", "renamepane", "", "rename-pane", "`RenamePane` mode allows assigning a new name to a pane"},
    {"Session", "session", "", "session", "`Session` mode allows detaching sessions"},
    {"Move", "move", "", "move", "`Move` mode allows moving the different existing panes within a tab"},
    {"Prompt", "prompt", "", "prompt", "`Prompt` mode allows interacting with active prompts"},
    {"Tmux", "tmux", "", "tmux", "`Tmux` mode allows for basic tmux keybindings functionality"},
}};

const ModeText& text_of(InputMode m) { return MODE_TEXTS[static_cast<std::size_t>(m)]; }

}  // namespace

std::string_view to_string(InputMode mode) { return text_of(mode).name; }
std::string_view kdl_name(InputMode mode) { return text_of(mode).kdl; }
std::string_view cli_name(InputMode mode) { return text_of(mode).cli; }
std::string_view description(InputMode mode) { return text_of(mode).description; }

Result<InputMode, ConversionError> input_mode_from_str(std::string_view text) {
    for (std::size_t i = 0; i < MODE_TEXTS.size(); ++i) {
        const auto& t = MODE_TEXTS[i];
        if (text == t.name || text == t.kdl || (!t.alt.empty() && text == t.alt)) {
            return static_cast<InputMode>(i);
        }
    }
    return Err(ConversionError{std::string(text)});
}

std::string_view to_string(WebSharing w) {
    switch (w) {
        case WebSharing::On: return "On";
        case WebSharing::Off: return "Off";
        case WebSharing::Disabled: return "Disabled";
    }
    return "";
}

Result<WebSharing, std::string> web_sharing_from_str(std::string_view text) {
    if (text == "on" || text == "On") return WebSharing::On;
    if (text == "off" || text == "Off") return WebSharing::Off;
    if (text == "disabled" || text == "Disabled") return WebSharing::Disabled;
    return Err("No such option: " + std::string(text));
}

}  // namespace korrin
