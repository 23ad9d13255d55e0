// `hy-loom action <subcommand>` into the actions the session receives. One
// small handler per subcommand; the shared rules are the helpers above them.
#include "input/action_cli.hpp"
#include "input/action_ids.hpp"

#include <cstdlib>

#include "input/action_cli_layout.hpp"
#include "input/layout_lookup.hpp"
#include "input/template_adoption.hpp"

#include "text_util.hpp"

namespace korrin {

namespace {

namespace fs = std::filesystem;
using Out = Result<std::vector<Action>, std::string>;

const char* const MALFORMED_PANE_ID =
    ", expecting either a bare integer (eg. 1), a terminal pane id (eg. terminal_1) or a plugin pane id (eg. "
    "plugin_1)";
const char* const MALFORMED_PANE_LIST =
    ", expecting a space separated list of either a bare integer (eg. 1), a terminal pane id (eg. terminal_1) or a "
    "plugin pane id (eg. plugin_1)";

Out one(Action a) { return std::vector<Action>{std::move(a)}; }
Out fail(std::string text) { return Err(std::move(text)); }

fs::path caller_folder() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

Result<PaneId, std::string> read_pane(const std::string& text) {
    auto p = PaneId::from_str(text);
    if (!p) return Err("Malformed pane id: " + text + MALFORMED_PANE_ID);
    return *p;
}

// Rule A: the focused pane's action, or the given pane's.
template <class Focused, class Given>
Out focused_or_given(const std::optional<std::string>& pane_text, Focused focused, Given given) {
    if (!pane_text) return one(std::move(focused));
    auto pane = read_pane(*pane_text);
    if (!pane) return fail(pane.error());
    return one(given(*pane));
}

// Rule B: the active tab's action, or the given tab's.
template <class Active, class Given>
Out active_or_given(const std::optional<std::uint64_t>& tab_id, Active active, Given given) {
    if (!tab_id) return one(std::move(active));
    return one(given(*tab_id));
}

// Rule D.
std::optional<UnblockCondition> unblock_condition(bool success, bool failure, bool any) {
    using U = UnblockCondition;
    if (success) return U::OnExitSuccess;
    if (failure) return U::OnExitFailure;
    if (any) return U::OnAnyExit;
    return std::nullopt;
}

template <class C>
std::optional<FloatingPaneCoordinates> coordinates_of(const C& c) {
    return FloatingPaneCoordinates::make(c.x, c.y, c.width, c.height, c.pinned, c.borderless);
}

std::string key_hint(const std::string& key) {
    if (key.find('-') != std::string::npos) return "  Hint: Use spaces instead of hyphens (e.g., \"Ctrl a\" not \"Ctrl-a\")";
    std::vector<std::string> words;
    std::string word;
    for (char c : key) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    if (words.empty()) return "  Hint: Key string cannot be empty";
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string lower = ascii_lower(words[i]);
        if (lower == "ctrl" || lower == "alt" || lower == "shift" || lower == "super") continue;
        if (lower.starts_with("ctr")) return "  Hint: Did you mean \"Ctrl\" instead of \"" + words[i] + "\"?";
        return "  Hint: Valid modifiers are: Ctrl, Alt, Shift, Super";
    }
    return "  Hint: Use format like \"Ctrl a\", \"Alt Shift F1\", or \"Enter\"";
}

// A pane's plugin: a location when the text reads as one, else an alias name
// that remembers where the caller stood.
RunPluginOrAlias pane_plugin(const std::string& text,
                             const std::optional<std::map<std::string, std::string>>& configuration,
                             const fs::path& pane_folder, const std::optional<fs::path>& alias_folder,
                             const fs::path& caller_folder) {
    auto location = RunPluginLocation::parse(text, pane_folder);
    if (location) {
        return RunPluginOrAlias{RunPlugin{false, std::move(location.value()),
                                          PluginUserConfiguration{configuration.value_or(std::map<std::string, std::string>{})},
                                          pane_folder}};
    }
    PluginAlias alias = PluginAlias::make(text, configuration, alias_folder);
    alias.set_caller_cwd_if_not_set(caller_folder);
    return RunPluginOrAlias{std::move(alias)};
}

struct Converter {
    const std::optional<Config>& config;
    fs::path c = caller_folder();

    Out operator()(cli::Write& a) const {
        return focused_or_given(a.pane_id, act::Write{std::nullopt, a.bytes, false},
                                [&](PaneId p) { return act::WriteToPaneId{a.bytes, p}; });
    }
    Out operator()(cli::WriteChars& a) const {
        return focused_or_given(a.pane_id, act::WriteChars{a.chars},
                                [&](PaneId p) { return act::WriteCharsToPaneId{a.chars, p}; });
    }
    Out operator()(cli::Paste& a) const {
        std::optional<PaneId> pane;
        if (a.pane_id) {
            auto p = read_pane(*a.pane_id);
            if (!p) return fail(p.error());
            pane = *p;
        }
        return one(act::Paste{a.chars, pane});
    }
    Out operator()(cli::SendKeys& a) const {
        std::optional<PaneId> pane;
        std::vector<Action> out;
        for (std::size_t i = 0; i < a.keys.size(); ++i) {
            const std::string& text = a.keys[i];
            auto key = KeyWithModifier::from_str(text);
            if (!key) {
                return fail("Invalid key at position " + std::to_string(i + 1) + ": \"" + text + "\"\n  Error: " +
                            key.error() + "\n" + key_hint(text));
            }
            const std::string encoded = key->serialize_kitty().value_or("");
            const Bytes bytes(encoded.begin(), encoded.end());
            if (!a.pane_id) {
                out.push_back(act::Write{*key, bytes, true});
                continue;
            }
            if (!pane) {
                auto p = read_pane(*a.pane_id);
                if (!p) return fail(p.error());
                pane = *p;
            }
            out.push_back(act::WriteToPaneId{bytes, *pane});
        }
        return out;
    }
    Out operator()(cli::Resize& a) const {
        return focused_or_given(a.pane_id, act::Resize{a.resize, a.direction},
                                [&](PaneId p) { return act::ResizeByPaneId{p, a.resize, a.direction}; });
    }
    Out operator()(cli::FocusNextPane&) const { return one(act::FocusNextPane{}); }
    Out operator()(cli::FocusPreviousPane&) const { return one(act::FocusPreviousPane{}); }
    Out operator()(cli::FocusPaneId& a) const {
        auto p = read_pane(a.pane_id);
        if (!p) return fail(p.error());
        return one(act::FocusPaneByPaneId{*p});
    }
    Out operator()(cli::MoveFocus& a) const { return one(act::MoveFocus{a.direction}); }
    Out operator()(cli::MoveFocusOrTab& a) const { return one(act::MoveFocusOrTab{a.direction}); }
    Out operator()(cli::MovePane& a) const {
        return focused_or_given(a.pane_id, act::MovePane{a.direction},
                                [&](PaneId p) { return act::MovePaneByPaneId{p, a.direction}; });
    }
    Out operator()(cli::MovePaneBackwards& a) const {
        return focused_or_given(a.pane_id, act::MovePaneBackwards{},
                                [](PaneId p) { return act::MovePaneBackwardsByPaneId{p}; });
    }
    Out operator()(cli::Clear& a) const {
        return focused_or_given(a.pane_id, act::ClearScreen{}, [](PaneId p) { return act::ClearScreenByPaneId{p}; });
    }
    Out operator()(cli::DumpScreen& a) const {
        const bool typed = a.expected_tab_id.has_value();
        const bool others = a.expected_tab_name || a.expected_session_incarnation || a.expected_tab_instance_id;
        const bool complete = a.expected_tab_name && a.expected_session_incarnation && a.expected_tab_instance_id &&
                              a.pane_id && a.path;
        if ((typed && !complete) || (!typed && others)) {
            return fail(
                "typed dump requires --path, --pane-id, --expected-tab-id, --expected-tab-name, "
                "--expected-session-incarnation and --expected-tab-instance-id together");
        }
        act::DumpScreen d;
        if (a.path) d.file_path = PathValue(*a.path).lossy();
        d.include_scrollback = a.full;
        if (a.pane_id) {
            auto p = read_pane(*a.pane_id);
            if (!p) return fail(p.error());
            d.pane_id = *p;
        }
        d.ansi = a.ansi;
        d.expected_tab_id = a.expected_tab_id;
        d.expected_tab_name = a.expected_tab_name;
        d.expected_session_incarnation = a.expected_session_incarnation;
        d.expected_tab_instance_id = a.expected_tab_instance_id;
        return one(std::move(d));
    }
    Out operator()(cli::DumpLayout&) const { return one(act::DumpLayout{}); }
    Out operator()(cli::SaveSession&) const { return one(act::SaveSession{}); }
    Out operator()(cli::DoctorRoutes&) const {
        return fail("doctor-routes is handled by the dedicated route telemetry client");
    }
    Out operator()(cli::EditScrollback& a) const {
        return focused_or_given(a.pane_id, act::EditScrollback{a.ansi},
                                [&](PaneId p) { return act::EditScrollbackByPaneId{p, a.ansi}; });
    }
    Out operator()(cli::ScrollUp& a) const { return by_pane<act::ScrollUp, act::ScrollUpByPaneId>(a.pane_id); }
    Out operator()(cli::ScrollDown& a) const { return by_pane<act::ScrollDown, act::ScrollDownByPaneId>(a.pane_id); }
    Out operator()(cli::ScrollToBottom& a) const {
        return by_pane<act::ScrollToBottom, act::ScrollToBottomByPaneId>(a.pane_id);
    }
    Out operator()(cli::ScrollToTop& a) const { return by_pane<act::ScrollToTop, act::ScrollToTopByPaneId>(a.pane_id); }
    Out operator()(cli::PageScrollUp& a) const {
        return by_pane<act::PageScrollUp, act::PageScrollUpByPaneId>(a.pane_id);
    }
    Out operator()(cli::PageScrollDown& a) const {
        return by_pane<act::PageScrollDown, act::PageScrollDownByPaneId>(a.pane_id);
    }
    Out operator()(cli::HalfPageScrollUp& a) const {
        return by_pane<act::HalfPageScrollUp, act::HalfPageScrollUpByPaneId>(a.pane_id);
    }
    Out operator()(cli::HalfPageScrollDown& a) const {
        return by_pane<act::HalfPageScrollDown, act::HalfPageScrollDownByPaneId>(a.pane_id);
    }
    Out operator()(cli::ToggleFullscreen& a) const {
        return by_pane<act::ToggleFocusFullscreen, act::ToggleFocusFullscreenByPaneId>(a.pane_id);
    }
    Out operator()(cli::TogglePaneFrames&) const { return one(act::TogglePaneFrames{}); }
    Out operator()(cli::ToggleActiveSyncTab& a) const {
        return active_or_given(a.tab_id, act::ToggleActiveSyncTab{},
                               [](std::uint64_t id) { return act::ToggleActiveSyncTabByTabId{id}; });
    }
    Out operator()(cli::NewPane& a) const;
    Out operator()(cli::Edit& a) const {
        const fs::path folder = a.cwd ? c / *a.cwd : c;
        fs::path file = a.file;
        if (!file.native().starts_with("/")) file = folder / file;
        act::EditFile e;
        e.payload = OpenFilePayload{file, a.line_number, PathValue(folder), std::nullopt};
        e.direction = a.direction;
        e.floating = a.floating;
        e.in_place = a.in_place;
        e.close_replaced_pane = a.close_replaced_pane;
        e.coordinates = coordinates_of(a);
        e.near_current_pane = a.near_current_pane;
        e.tab_id = a.tab_id;
        return one(std::move(e));
    }
    Out operator()(cli::SwitchMode& a) const { return one(act::SwitchToMode{a.input_mode}); }
    Out operator()(cli::TogglePaneEmbedOrFloating& a) const {
        return by_pane<act::TogglePaneEmbedOrFloating, act::TogglePaneEmbedOrFloatingByPaneId>(a.pane_id);
    }
    Out operator()(cli::ToggleFloatingPanes& a) const {
        return active_or_given(a.tab_id, act::ToggleFloatingPanes{},
                               [](std::uint64_t id) { return act::ToggleFloatingPanesByTabId{id}; });
    }
    Out operator()(cli::ShowFloatingPanes& a) const { return one(act::ShowFloatingPanes{a.tab_id}); }
    Out operator()(cli::HideFloatingPanes& a) const { return one(act::HideFloatingPanes{a.tab_id}); }
    Out operator()(cli::AreFloatingPanesVisible& a) const { return one(act::AreFloatingPanesVisible{a.tab_id}); }
    Out operator()(cli::ClosePane& a) const { return by_pane<act::CloseFocus, act::CloseFocusByPaneId>(a.pane_id); }
    Out operator()(cli::RenamePane& a) const {
        std::optional<PaneId> pane;
        if (a.pane_id) {
            auto p = read_pane(*a.pane_id);
            if (!p) return fail(p.error());
            pane = *p;
        }
        return one(act::RenamePaneByPaneId{pane, Bytes(a.name.begin(), a.name.end())});
    }
    Out operator()(cli::UndoRenamePane& a) const {
        return by_pane<act::UndoRenamePane, act::UndoRenamePaneByPaneId>(a.pane_id);
    }
    Out operator()(cli::GoToNextTab&) const { return one(act::GoToNextTab{}); }
    Out operator()(cli::GoToPreviousTab&) const { return one(act::GoToPreviousTab{}); }
    Out operator()(cli::CloseTab& a) const {
        const int selectors = (a.expected_name ? 1 : 0) + (a.expected_session_incarnation ? 1 : 0) +
                              (a.expected_tab_instance_id ? 1 : 0);
        if (!a.tab_id && selectors == 0 && !a.gc_if_quiescent) return one(act::CloseTab{});
        if (a.tab_id && selectors == 0 && !a.gc_if_quiescent) return one(act::CloseTabById{*a.tab_id});
        if (a.tab_id && selectors == 3) {
            if (a.gc_if_quiescent) {
                return one(act::CloseTabByIdIfNameIfQuiescent{*a.tab_id, *a.expected_name,
                                                              *a.expected_session_incarnation,
                                                              *a.expected_tab_instance_id});
            }
            return one(act::CloseTabByIdIfName{*a.tab_id, *a.expected_name, *a.expected_session_incarnation,
                                               *a.expected_tab_instance_id});
        }
        return fail(
            "--gc-if-quiescent requires --tab-id and the complete --expected-name, --expected-session-incarnation "
            "and --expected-tab-instance-id identity; the identity flags require each other");
    }
    Out operator()(cli::GoToTab& a) const { return one(act::GoToTab{a.index}); }
    Out operator()(cli::GoToTabName& a) const { return one(act::GoToTabName{a.name, a.create}); }
    Out operator()(cli::RenameTab& a) const {
        if (a.tab_id) return one(act::RenameTabById{*a.tab_id, a.name});
        // A lone zero byte clears the active tab's name; the second input
        // then types the new one.
        return std::vector<Action>{act::TabNameInput{{0}}, act::TabNameInput{Bytes(a.name.begin(), a.name.end())}};
    }
    Out operator()(cli::UndoRenameTab& a) const {
        return active_or_given(a.tab_id, act::UndoRenameTab{},
                               [](std::uint64_t id) { return act::UndoRenameTabByTabId{id}; });
    }
    Out operator()(cli::GoToTabById& a) const { return one(act::GoToTabById{a.id}); }
    Out operator()(cli::CloseTabById& a) const { return one(act::CloseTabById{a.id}); }
    Out operator()(cli::RenameTabById& a) const { return one(act::RenameTabById{a.id, a.name}); }
    Out operator()(cli::NewTab& a) const;
    Out operator()(cli::MoveTab& a) const {
        return active_or_given(a.tab_id, act::MoveTab{a.direction},
                               [&](std::uint64_t id) { return act::MoveTabByTabId{id, a.direction}; });
    }
    Out operator()(cli::PreviousSwapLayout& a) const {
        return active_or_given(a.tab_id, act::PreviousSwapLayout{},
                               [](std::uint64_t id) { return act::PreviousSwapLayoutByTabId{id}; });
    }
    Out operator()(cli::NextSwapLayout& a) const {
        return active_or_given(a.tab_id, act::NextSwapLayout{},
                               [](std::uint64_t id) { return act::NextSwapLayoutByTabId{id}; });
    }
    Out operator()(cli::OverrideLayout& a) const;
    Out operator()(cli::QueryTabNames&) const { return one(act::QueryTabNames{}); }
    Out operator()(cli::StartOrReloadPlugin& a) const {
        auto plugin = plugin_from_url(a.url, a.configuration);
        if (!plugin) return fail(plugin.error());
        return one(act::StartOrReloadPlugin{std::move(plugin.value())});
    }
    Out operator()(cli::LaunchOrFocusPlugin& a) const {
        auto plugin = plugin_from_url(a.url, a.configuration);
        if (!plugin) return fail(plugin.error());
        return one(act::LaunchOrFocusPlugin{std::move(plugin.value()), a.floating,
                                            a.move_to_focused_tab, a.in_place, a.close_replaced_pane,
                                            a.skip_plugin_cache, a.tab_id});
    }
    Out operator()(cli::LaunchPlugin& a) const {
        auto plugin = plugin_from_url(a.url, a.configuration);
        if (!plugin) return fail(plugin.error());
        return one(act::LaunchPlugin{std::move(plugin.value()), a.floating, a.in_place,
                   a.close_replaced_pane, a.skip_plugin_cache, PathValue(c), a.tab_id});
    }
    Out operator()(cli::RenameSession& a) const { return one(act::RenameSession{a.name}); }
    Out operator()(cli::Pipe& a) const {
        act::CliPipe p;
        p.pipe_id = new_pipe_uuid();
        p.name = a.name;
        p.payload = a.payload;
        p.args = a.args;
        p.plugin = a.plugin;
        p.configuration = a.plugin_configuration;
        p.launch_new = a.force_launch_plugin;
        p.skip_cache = a.skip_plugin_cache;
        p.floating = a.floating_plugin;
        p.in_place = a.in_place_plugin;
        p.cwd = PathValue(a.plugin_cwd ? c / *a.plugin_cwd : c);
        p.pane_title = a.plugin_title;
        return one(std::move(p));
    }
    Out operator()(cli::ListClients&) const { return one(act::ListClients{}); }
    Out operator()(cli::ListPanes& a) const {
        return one(act::ListPanes{a.tab, a.command, a.state, a.geometry, a.all, a.json});
    }
    Out operator()(cli::ListTabs& a) const {
        return one(act::ListTabs{a.state, a.dimensions, a.panes, a.layout, a.all, a.json});
    }
    Out operator()(cli::CurrentTabInfo& a) const { return one(act::CurrentTabInfo{a.json}); }
    Out operator()(cli::TogglePanePinned& a) const {
        return by_pane<act::TogglePanePinned, act::TogglePanePinnedByPaneId>(a.pane_id);
    }
    Out operator()(cli::StackPanes& a) const {
        auto list = pane_ids_from_strs(a.pane_ids);
        if (!list.malformed.empty()) {
            std::string joined;
            for (std::size_t i = 0; i < list.malformed.size(); ++i) joined += (i ? ", " : "") + list.malformed[i];
            return fail("Malformed pane ids: " + joined + MALFORMED_PANE_LIST);
        }
        return one(act::StackPanes{std::move(list.ids)});
    }
    Out operator()(cli::ChangeFloatingPaneCoordinates& a) const {
        auto coordinates = coordinates_of(a);
        if (!coordinates) return fail("Failed to parse floating pane coordinates");
        auto p = PaneId::from_str(a.pane_id);
        if (!p) return fail("Malformed pane id: " + a.pane_id + MALFORMED_PANE_LIST);
        return one(act::ChangeFloatingPaneCoordinates{*p, *coordinates});
    }
    Out operator()(cli::TogglePaneBorderless& a) const {
        auto p = read_pane(a.pane_id);
        if (!p) return fail(p.error());
        return one(act::TogglePaneBorderless{*p});
    }
    Out operator()(cli::SetPaneBorderless& a) const {
        auto p = read_pane(a.pane_id);
        if (!p) return fail(p.error());
        return one(act::SetPaneBorderless{*p, a.borderless});
    }
    Out operator()(cli::Detach&) const { return one(act::Detach{}); }
    Out operator()(cli::SetDarkTheme&) const { return one(act::SetDarkTheme{}); }
    Out operator()(cli::SetLightTheme&) const { return one(act::SetLightTheme{}); }
    Out operator()(cli::ToggleTheme&) const { return one(act::ToggleTheme{}); }
    Out operator()(cli::SwitchSession& a) const;
    Out operator()(cli::SetPaneColor& a) const {
        std::optional<std::string> text = a.pane_id;
        if (!text) {
            for (const char* name : {"HY_LOOM_PANE_ID", "KORRIN_PANE_ID"}) {
                const char* v = std::getenv(name);
                if (v != nullptr && is_valid_utf8(v)) {
                    text = v;
                    break;
                }
            }
        }
        if (!text) return fail("No --pane-id provided and neither HY_LOOM_PANE_ID nor KORRIN_PANE_ID is set");
        auto p = read_pane(*text);
        if (!p) return fail(p.error());
        if (a.reset) return one(act::SetPaneColor{*p, std::nullopt, std::nullopt});
        return one(act::SetPaneColor{*p, a.fg, a.bg});
    }
    Out operator()(cli::PanelsNext&) const { return one(act::PanelsNext{}); }
    Out operator()(cli::PanelsPrevious&) const { return one(act::PanelsPrevious{}); }
    Out operator()(cli::PanelsSetScope& a) const { return one(act::PanelsSetScope{a.scope}); }

private:
    template <class Focused, class Given>
    static Out by_pane(const std::optional<std::string>& pane_text) {
        return focused_or_given(pane_text, Focused{}, [](PaneId p) { return Given{p}; });
    }
    Result<RunPluginOrAlias, std::string> plugin_from_url(
        const std::string& url, const std::optional<std::map<std::string, std::string>>& configuration) const {
        return RunPluginOrAlias::from_url(url, configuration, std::nullopt, c);
    }
};

Out Converter::operator()(cli::NewPane& a) const {
    const std::optional<fs::path> explicit_cwd = a.cwd ? std::optional<fs::path>(c / *a.cwd) : std::nullopt;
    const fs::path p = explicit_cwd.value_or(c);
    std::optional<RunCommandAction> run;
    if (!a.command.empty()) {
        run = RunCommandAction{a.command.front(), {a.command.begin() + 1, a.command.end()},
                               PathValue(p),      a.direction,
                               !a.close_on_exit,  a.start_suspended,
                               std::nullopt,      false};
    } else if (explicit_cwd) {
        run = RunCommandAction{PathValue(), {}, PathValue(*explicit_cwd), std::nullopt, false, false, std::nullopt,
                               true};
    }
    auto condition = unblock_condition(a.block_until_exit_success, a.block_until_exit_failure, a.block_until_exit);
    const bool blocking = condition.has_value() || a.blocking;
    if (blocking) {
        if (a.plugin) return fail("Blocking panes do not support plugin variants");
        NewPanePlacement placement;
        if (a.floating) placement.value = NewPanePlacement::Floating{coordinates_of(a)};
        else if (a.in_place) placement.value = NewPanePlacement::InPlace{std::nullopt, a.close_replaced_pane, a.borderless};
        else if (a.stacked) placement.value = NewPanePlacement::Stacked{std::nullopt, a.borderless};
        else placement.value = NewPanePlacement::Tiled{a.direction, a.borderless};
        return one(act::NewBlockingPane{std::move(placement), a.name, run, condition, a.near_current_pane, a.tab_id});
    }
    if (a.plugin) {
        RunPluginOrAlias plugin = pane_plugin(*a.plugin, a.configuration, p, explicit_cwd, c);
        if (a.floating) {
            return one(act::NewFloatingPluginPane{std::move(plugin), a.name, a.skip_plugin_cache, PathValue(p),
                                                  coordinates_of(a), a.tab_id});
        }
        if (a.in_place) {
            return one(act::NewInPlacePluginPane{std::move(plugin), a.name, a.skip_plugin_cache,
                                                 a.close_replaced_pane, a.tab_id});
        }
        return one(act::NewTiledPluginPane{std::move(plugin), a.name, a.skip_plugin_cache, PathValue(p), a.tab_id});
    }
    if (a.floating) return one(act::NewFloatingPane{run, a.name, coordinates_of(a), a.near_current_pane, a.tab_id});
    if (a.in_place) {
        return one(act::NewInPlacePane{run, a.name, a.near_current_pane, std::nullopt, a.close_replaced_pane, a.tab_id});
    }
    if (a.stacked) return one(act::NewStackedPane{run, a.name, a.near_current_pane, a.tab_id});
    return one(act::NewTiledPane{a.direction, run, a.name, a.near_current_pane, a.borderless, a.tab_id});
}

Out Converter::operator()(cli::NewTab& a) const {
    const fs::path p = a.cwd ? c / *a.cwd : c;
    std::optional<std::vector<CommandOrPlugin>> initial;
    if (a.initial_plugin) {
        auto plugin = pane_plugin(*a.initial_plugin, std::nullopt, p, p, c);
        initial = std::vector<CommandOrPlugin>{{std::move(plugin)}};
    } else if (!a.initial_command.empty()) {
        RunCommandAction run{a.initial_command.front(),
                             {a.initial_command.begin() + 1, a.initial_command.end()},
                             PathValue(p),
                             std::nullopt,
                             !a.close_on_exit,
                             a.start_suspended,
                             std::nullopt,
                             false};
        initial = std::vector<CommandOrPlugin>{{std::move(run)}};
    }
    act::NewTab t;
    t.tab_name = a.name;
    t.should_change_focus_to_new_tab = !a.no_focus;
    t.initial_panes = std::move(initial);
    t.first_pane_unblock_condition =
        unblock_condition(a.block_until_exit_success, a.block_until_exit_failure, a.block_until_exit);
    t.placement = a.after_base ? TabPlacement::AfterBase : TabPlacement::Append;
    if (!a.layout && !a.layout_string) {
        t.cwd = PathValue(p);
        return one(std::move(t));
    }

    cli_layout::LayoutRequest request;
    request.layout = a.layout;
    request.layout_string = a.layout_string;
    request.folder = cli_layout::layout_folder(a.layout_dir, config);
    request.cwd = p;
    auto layout = cli_layout::load_layout(request);
    if (!layout) return fail(layout.error());
    t.swap_tiled_layouts = layout->swap_tiled_layouts;
    t.swap_floating_layouts = layout->swap_floating_layouts;

    auto tabs = layout->workspace_tabs_for_shared_canvas();
    if (tabs.empty()) {
        auto fresh = layout->new_tab();
        t.tiled_layout = std::move(fresh.tiled);
        t.floating_layouts = std::move(fresh.floating);
        return one(std::move(t));
    }
    const auto focus = cli_layout::new_tab_focus(tabs, a.no_focus);
    std::vector<Action> out;
    out.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        act::NewTab tab = t;
        tab.tiled_layout = std::move(tabs[i].tiled);
        tab.floating_layouts = std::move(tabs[i].floating);
        if (tabs[i].name) tab.tab_name = std::move(tabs[i].name);
        tab.should_change_focus_to_new_tab = focus[i];
        out.emplace_back(std::move(tab));
    }
    return out;
}

Out Converter::operator()(cli::OverrideLayout& a) const {
    if (a.template_status) return one(act::OverrideLayout{{}, std::string("status"), false, false, false, std::nullopt});
    if (a.template_adoption_id.has_value() != a.expected_template_generation.has_value() ||
        (a.template_adoption_id && a.apply_only_to_active_tab)) {
        return fail("template adoption requires identity, expected generation, and session-wide override");
    }
    if (!a.layout && !a.layout_string) return fail("Either layout or layout-string must be provided");

    cli_layout::LayoutRequest request;
    request.layout = a.layout;
    request.layout_string = a.layout_string;
    request.folder = cli_layout::layout_folder(a.layout_dir, config);
    request.form = cli_layout::ErrorForm::OverrideLayout;
    request.url_failure = "Failed to load layout from URL: ";
    auto layout = cli_layout::load_layout(request);
    if (!layout) return fail(layout.error());

    act::OverrideLayout o;
    o.tabs = TemplateAdoption::tabs(*layout);
    o.retain_existing_terminal_panes = a.retain_existing_terminal_panes;
    o.retain_existing_plugin_panes = a.retain_existing_plugin_panes;
    o.apply_only_to_active_tab = a.apply_only_to_active_tab;
    if (a.template_adoption_id && a.expected_template_generation) {
        TemplateAdoption adoption{*a.template_adoption_id, *a.expected_template_generation, std::move(layout.value())};
        auto encoded = TemplateAdoption::encode(adoption);
        if (!encoded) return fail(encoded.error());
        o.template_adoption = std::move(encoded.value());
    }
    return one(std::move(o));
}

Out Converter::operator()(cli::SwitchSession& a) const {
    act::SwitchSession s;
    s.name = a.name;
    s.tab_position = a.tab_position;
    if (a.pane_id) {
        auto p = read_pane(*a.pane_id);
        if (!p) return fail(p.error());
        s.pane_id = std::pair{p->id, p->is_plugin()};
    }
    if (a.cwd) s.cwd = PathValue(c / *a.cwd);
    // The layout is only checked here; the session reads it again when it
    // starts from it.
    if (a.layout_string) {
        auto checked = Layout::from_kdl(*a.layout_string, "layout-string", std::nullopt, std::nullopt);
        if (!checked) {
            return fail(cli_layout::layout_error_text(checked.error(), "layout-string", *a.layout_string,
                                                      cli_layout::ErrorForm::Annotated));
        }
        s.layout = LayoutInfo{LayoutInfo::Stringified{*a.layout_string}};
    } else if (a.layout) {
        std::optional<fs::path> given_dir;
        if (a.layout_dir) given_dir = c / *a.layout_dir;
        const auto folder = cli_layout::layout_folder(given_dir, config);
        if (cli_layout::is_layout_url(*a.layout)) {
            cli_layout::LayoutRequest request;
            request.layout = a.layout;
            auto checked = cli_layout::load_layout(request);
            if (!checked) return fail(checked.error());
        } else {
            auto checked = Layout::from_path_or_default_without_config(a.layout, folder);
            if (!checked) {
                return fail(cli_layout::layout_error_text(checked.error(), a.layout->string(), std::string(),
                                                          cli_layout::ErrorForm::Annotated));
            }
        }
        s.layout = LayoutInfo::from_config(folder, a.layout);
    }
    return one(std::move(s));
}

}  // namespace

Result<std::vector<Action>, std::string> actions_from_cli(CliAction cli_action,
                                                          std::optional<Config> config) {
    Converter converter{config};
    return std::visit(converter, cli_action.value);
}

}  // namespace korrin
