// The small argument grammars of the key-binding names that take one text or
// one byte string.
#include <sstream>

#include "input/action.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

ConfigResult<Action> fail(std::string message, std::size_t offset, std::size_t len) {
    return Err(ConfigError::new_kdl_error(std::move(message), offset, len));
}

std::string invalid_direction(std::string_view value) { return "Invalid direction: '" + std::string(value) + "'"; }

ConfigResult<Action> resize_from(const std::string& value, std::size_t offset, std::size_t len) {
    act::Resize r{Resize::Increase, std::nullopt};
    std::istringstream words(ascii_lower(value));
    std::string word;
    while (words >> word) {
        if (auto resize = resize_from_str(word)) {
            r.resize = *resize;
        } else if (auto dir = direction_from_str(word)) {
            r.direction = *dir;
        } else {
            return fail("failed to read either of resize type or direction from '" + word + "'", offset, len);
        }
    }
    return Action(r);
}

std::optional<SearchOption> search_option(std::string_view v) {
    if (v == "CaseSensitivity" || v == "casesensitivity" || v == "Casesensitivity") return SearchOption::CaseSensitivity;
    if (v == "WholeWord" || v == "wholeword" || v == "Wholeword") return SearchOption::WholeWord;
    if (v == "Wrap" || v == "wrap") return SearchOption::Wrap;
    return std::nullopt;
}

}  // namespace

ConfigResult<Action> Action::new_from_string(std::string_view name, std::string value, std::size_t offset,
                                             std::size_t len) {
    if (name == "Resize") return resize_from(value, offset, len);
    if (name == "Search") {
        if (value == "Down" || value == "down") return Action(act::Search{SearchDirection::Down});
        if (value == "Up" || value == "up") return Action(act::Search{SearchDirection::Up});
        return fail(invalid_direction(value), offset, len);
    }
    if (name == "SearchToggleOption") {
        if (auto o = search_option(value)) return Action(act::SearchToggleOption{*o});
        return fail("Failed to parse SearchOption. Unknown SearchOption: " + value, offset, len);
    }
    if (name == "MoveFocus" || name == "MoveFocusOrTab" || name == "MoveTab") {
        auto dir = direction_from_str(value);
        if (!dir) return fail(invalid_direction(value), offset, len);
        if (name == "MoveFocus") return Action(act::MoveFocus{*dir});
        if (name == "MoveFocusOrTab") return Action(act::MoveFocusOrTab{*dir});
        if (*dir == Direction::Up || *dir == Direction::Down) {
            return fail("Invalid horizontal direction: '" + value + "'", offset, len);
        }
        return Action(act::MoveTab{*dir});
    }
    if (name == "MovePane") {
        if (value.empty()) return Action(act::MovePane{});
        auto dir = direction_from_str(value);
        if (!dir) return fail(invalid_direction(value), offset, len);
        return Action(act::MovePane{*dir});
    }
    if (name == "NewPane") {
        if (value.empty()) return Action(act::NewPane{});
        if (value == "stacked") return Action(act::NewStackedPane{});
        auto dir = direction_from_str(value);
        if (!dir) return fail(invalid_direction(value), offset, len);
        return Action(act::NewPane{*dir, std::nullopt, false});
    }
    if (name == "SwitchToMode") {
        auto mode = input_mode_from_str(value);
        if (!mode) return fail("Unknown InputMode '" + value + "'", offset, len);
        return Action(act::SwitchToMode{*mode});
    }
    if (name == "PanelsSetScope") {
        auto scope = panel_scope_from_str(value);
        if (!scope) return fail(scope.error(), offset, len);
        return Action(act::PanelsSetScope{*scope});
    }
    if (name == "WriteChars") return Action(act::WriteChars{std::move(value)});
    if (name == "RenameSession") return Action(act::RenameSession{std::move(value)});
    if (name == "DumpScreen") {
        act::DumpScreen d;
        d.file_path = std::move(value);
        return Action(std::move(d));
    }
    if (name == "DumpLayout") return Action(act::DumpLayout{});
    if (name == "MovePaneBackwards") return Action(act::MovePaneBackwards{});
    if (name == "CopyPaneScrollback") return Action(act::CopyPaneScrollback{});
    return fail("Unsupported action: " + std::string(name), offset, len);
}

ConfigResult<Action> Action::new_from_bytes(std::string_view name, Bytes bytes, std::size_t offset,
                                            std::size_t len) {
    if (name == "Write") return Action(act::Write{std::nullopt, std::move(bytes), false});
    if (name == "GoToTab") {
        if (bytes.empty()) return fail("Missing tab index", offset, len);
        return Action(act::GoToTab{bytes.front()});
    }
    if (name == "SearchInput") return Action(act::SearchInput{std::move(bytes)});
    if (name == "TabNameInput") return Action(act::TabNameInput{std::move(bytes)});
    if (name == "PaneNameInput") return Action(act::PaneNameInput{std::move(bytes)});
    return fail("Failed to parse action", offset, len);
}

}  // namespace korrin
