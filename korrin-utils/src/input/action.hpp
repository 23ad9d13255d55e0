// The one command vocabulary of the multiplexer: every key binding, `action`
// subcommand, plugin request and action message is one or a list of these.
// Each variant is a plain record that lists its fields once (`each_field`),
// so that the debugging text and every exhaustive walk share one source.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/pane_id.hpp"
#include "input/action_path.hpp"
#include "input/config_error.hpp"
#include "data/command_or_plugin.hpp"
#include "data/layout_info.hpp"
#include "data/unblock_condition.hpp"
#include "input/command.hpp"
#include "input/layout.hpp"
#include "input/mouse.hpp"
#include "pane_size.hpp"
#include "position.hpp"

namespace hy::kdl {
struct Node;
}

namespace korrin {

struct Action;
struct Options;

// An owned value on the heap that copies deeply and compares by value: lets
// an action hold another action.
template <class T>
class Boxed {
public:
    Boxed() : p_(std::make_unique<T>()) {}
    Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: boxing reads naturally
    Boxed(const Boxed& other) : p_(std::make_unique<T>(*other.p_)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) p_ = std::make_unique<T>(*other.p_);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    friend bool operator==(const Boxed& a, const Boxed& b) { return *a.p_ == *b.p_; }

private:
    std::unique_ptr<T> p_;
};

using Bytes = std::vector<std::uint8_t>;

enum class SearchDirection : std::uint8_t { Down, Up };
enum class SearchOption : std::uint8_t { CaseSensitivity, WholeWord, Wrap };

// How a key binding named its layout, as the user wrote it. The reader loads
// the layout when it reads the binding; this is what lets the binding be
// written back as it was, rather than as the panes it expanded to.
struct LayoutReference {
    std::optional<std::string> layout;
    std::optional<std::string> cwd;
    std::optional<std::string> name;
    std::optional<std::string> template_adoption_id;
    std::optional<std::string> expected_template_generation;
    friend bool operator==(const LayoutReference&, const LayoutReference&) = default;
};

namespace act {


struct Quit {
    static constexpr std::string_view NAME = "Quit";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const Quit&, const Quit&) = default;
};
struct Write {
    static constexpr std::string_view NAME = "Write";
    std::optional<KeyWithModifier> key_with_modifier;
    Bytes bytes;
    bool is_kitty_keyboard_protocol = false;
    template <class F>
    void each_field(F&& f) const {
        f("key_with_modifier", key_with_modifier);
        f("bytes", bytes);
        f("is_kitty_keyboard_protocol", is_kitty_keyboard_protocol);
    }
    friend bool operator==(const Write&, const Write&) = default;
};
struct WriteChars {
    static constexpr std::string_view NAME = "WriteChars";
    std::string chars;
    template <class F>
    void each_field(F&& f) const {
        f("chars", chars);
    }
    friend bool operator==(const WriteChars&, const WriteChars&) = default;
};
struct WriteToPaneId {
    static constexpr std::string_view NAME = "WriteToPaneId";
    Bytes bytes;
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("bytes", bytes);
        f("pane_id", pane_id);
    }
    friend bool operator==(const WriteToPaneId&, const WriteToPaneId&) = default;
};
struct WriteCharsToPaneId {
    static constexpr std::string_view NAME = "WriteCharsToPaneId";
    std::string chars;
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("chars", chars);
        f("pane_id", pane_id);
    }
    friend bool operator==(const WriteCharsToPaneId&, const WriteCharsToPaneId&) = default;
};
struct Paste {
    static constexpr std::string_view NAME = "Paste";
    std::string chars;
    std::optional<PaneId> pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("chars", chars);
        f("pane_id", pane_id);
    }
    friend bool operator==(const Paste&, const Paste&) = default;
};
struct SwitchToMode {
    static constexpr std::string_view NAME = "SwitchToMode";
    InputMode input_mode{};
    template <class F>
    void each_field(F&& f) const {
        f("input_mode", input_mode);
    }
    friend bool operator==(const SwitchToMode&, const SwitchToMode&) = default;
};
struct SwitchModeForAllClients {
    static constexpr std::string_view NAME = "SwitchModeForAllClients";
    InputMode input_mode{};
    template <class F>
    void each_field(F&& f) const {
        f("input_mode", input_mode);
    }
    friend bool operator==(const SwitchModeForAllClients&, const SwitchModeForAllClients&) = default;
};
struct Resize {
    static constexpr std::string_view NAME = "Resize";
    korrin::Resize resize;
    std::optional<Direction> direction;
    template <class F>
    void each_field(F&& f) const {
        f("resize", resize);
        f("direction", direction);
    }
    friend bool operator==(const Resize&, const Resize&) = default;
};
struct FocusNextPane {
    static constexpr std::string_view NAME = "FocusNextPane";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const FocusNextPane&, const FocusNextPane&) = default;
};
struct FocusPreviousPane {
    static constexpr std::string_view NAME = "FocusPreviousPane";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const FocusPreviousPane&, const FocusPreviousPane&) = default;
};
struct SwitchFocus {
    static constexpr std::string_view NAME = "SwitchFocus";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const SwitchFocus&, const SwitchFocus&) = default;
};
struct MoveFocus {
    static constexpr std::string_view NAME = "MoveFocus";
    Direction direction{};
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
    }
    friend bool operator==(const MoveFocus&, const MoveFocus&) = default;
};
struct MoveFocusOrTab {
    static constexpr std::string_view NAME = "MoveFocusOrTab";
    Direction direction{};
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
    }
    friend bool operator==(const MoveFocusOrTab&, const MoveFocusOrTab&) = default;
};
struct MovePane {
    static constexpr std::string_view NAME = "MovePane";
    std::optional<Direction> direction;
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
    }
    friend bool operator==(const MovePane&, const MovePane&) = default;
};
struct MovePaneBackwards {
    static constexpr std::string_view NAME = "MovePaneBackwards";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const MovePaneBackwards&, const MovePaneBackwards&) = default;
};
struct ClearScreen {
    static constexpr std::string_view NAME = "ClearScreen";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ClearScreen&, const ClearScreen&) = default;
};
struct DumpScreen {
    static constexpr std::string_view NAME = "DumpScreen";
    std::optional<std::string> file_path;
    bool include_scrollback = false;
    std::optional<PaneId> pane_id;
    bool ansi = false;
    std::optional<std::uint64_t> expected_tab_id;
    std::optional<std::string> expected_tab_name;
    std::optional<std::string> expected_session_incarnation;
    std::optional<std::string> expected_tab_instance_id;
    template <class F>
    void each_field(F&& f) const {
        f("file_path", file_path);
        f("include_scrollback", include_scrollback);
        f("pane_id", pane_id);
        f("ansi", ansi);
        f("expected_tab_id", expected_tab_id);
        f("expected_tab_name", expected_tab_name);
        f("expected_session_incarnation", expected_session_incarnation);
        f("expected_tab_instance_id", expected_tab_instance_id);
    }
    friend bool operator==(const DumpScreen&, const DumpScreen&) = default;
};
struct CopyPaneScrollback {
    static constexpr std::string_view NAME = "CopyPaneScrollback";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const CopyPaneScrollback&, const CopyPaneScrollback&) = default;
};
struct DumpLayout {
    static constexpr std::string_view NAME = "DumpLayout";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const DumpLayout&, const DumpLayout&) = default;
};
struct SaveSession {
    static constexpr std::string_view NAME = "SaveSession";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const SaveSession&, const SaveSession&) = default;
};
struct EditScrollback {
    static constexpr std::string_view NAME = "EditScrollback";
    bool ansi = false;
    template <class F>
    void each_field(F&& f) const {
        f("ansi", ansi);
    }
    friend bool operator==(const EditScrollback&, const EditScrollback&) = default;
};
struct ScrollUp {
    static constexpr std::string_view NAME = "ScrollUp";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ScrollUp&, const ScrollUp&) = default;
};
struct ScrollUpAt {
    static constexpr std::string_view NAME = "ScrollUpAt";
    korrin::Position position;
    template <class F>
    void each_field(F&& f) const {
        f("position", position);
    }
    friend bool operator==(const ScrollUpAt&, const ScrollUpAt&) = default;
};
struct ScrollDown {
    static constexpr std::string_view NAME = "ScrollDown";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ScrollDown&, const ScrollDown&) = default;
};
struct ScrollDownAt {
    static constexpr std::string_view NAME = "ScrollDownAt";
    korrin::Position position;
    template <class F>
    void each_field(F&& f) const {
        f("position", position);
    }
    friend bool operator==(const ScrollDownAt&, const ScrollDownAt&) = default;
};
struct ScrollToBottom {
    static constexpr std::string_view NAME = "ScrollToBottom";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ScrollToBottom&, const ScrollToBottom&) = default;
};
struct ScrollToTop {
    static constexpr std::string_view NAME = "ScrollToTop";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ScrollToTop&, const ScrollToTop&) = default;
};
struct PageScrollUp {
    static constexpr std::string_view NAME = "PageScrollUp";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const PageScrollUp&, const PageScrollUp&) = default;
};
struct PageScrollDown {
    static constexpr std::string_view NAME = "PageScrollDown";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const PageScrollDown&, const PageScrollDown&) = default;
};
struct HalfPageScrollUp {
    static constexpr std::string_view NAME = "HalfPageScrollUp";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const HalfPageScrollUp&, const HalfPageScrollUp&) = default;
};
struct HalfPageScrollDown {
    static constexpr std::string_view NAME = "HalfPageScrollDown";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const HalfPageScrollDown&, const HalfPageScrollDown&) = default;
};
struct ToggleFocusFullscreen {
    static constexpr std::string_view NAME = "ToggleFocusFullscreen";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleFocusFullscreen&, const ToggleFocusFullscreen&) = default;
};
struct TogglePaneFrames {
    static constexpr std::string_view NAME = "TogglePaneFrames";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const TogglePaneFrames&, const TogglePaneFrames&) = default;
};
struct ToggleActiveSyncTab {
    static constexpr std::string_view NAME = "ToggleActiveSyncTab";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleActiveSyncTab&, const ToggleActiveSyncTab&) = default;
};
struct NewPane {
    static constexpr std::string_view NAME = "NewPane";
    std::optional<Direction> direction;
    std::optional<std::string> pane_name;
    bool start_suppressed = false;
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
        f("pane_name", pane_name);
        f("start_suppressed", start_suppressed);
    }
    friend bool operator==(const NewPane&, const NewPane&) = default;
};
struct NewBlockingPane {
    static constexpr std::string_view NAME = "NewBlockingPane";
    NewPanePlacement placement;
    std::optional<std::string> pane_name;
    std::optional<RunCommandAction> command;
    std::optional<UnblockCondition> unblock_condition;
    bool near_current_pane = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("placement", placement);
        f("pane_name", pane_name);
        f("command", command);
        f("unblock_condition", unblock_condition);
        f("near_current_pane", near_current_pane);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewBlockingPane&, const NewBlockingPane&) = default;
};
struct EditFile {
    static constexpr std::string_view NAME = "EditFile";
    OpenFilePayload payload;
    std::optional<Direction> direction;
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    bool start_suppressed = false;
    std::optional<FloatingPaneCoordinates> coordinates;
    bool near_current_pane = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("payload", payload);
        f("direction", direction);
        f("floating", floating);
        f("in_place", in_place);
        f("close_replaced_pane", close_replaced_pane);
        f("start_suppressed", start_suppressed);
        f("coordinates", coordinates);
        f("near_current_pane", near_current_pane);
        f("tab_id", tab_id);
    }
    friend bool operator==(const EditFile&, const EditFile&) = default;
};
struct NewFloatingPane {
    static constexpr std::string_view NAME = "NewFloatingPane";
    std::optional<RunCommandAction> command;
    std::optional<std::string> pane_name;
    std::optional<FloatingPaneCoordinates> coordinates;
    bool near_current_pane = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("command", command);
        f("pane_name", pane_name);
        f("coordinates", coordinates);
        f("near_current_pane", near_current_pane);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewFloatingPane&, const NewFloatingPane&) = default;
};
struct NewTiledPane {
    static constexpr std::string_view NAME = "NewTiledPane";
    std::optional<Direction> direction;
    std::optional<RunCommandAction> command;
    std::optional<std::string> pane_name;
    bool near_current_pane = false;
    std::optional<bool> borderless;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
        f("command", command);
        f("pane_name", pane_name);
        f("near_current_pane", near_current_pane);
        f("borderless", borderless);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewTiledPane&, const NewTiledPane&) = default;
};
struct NewInPlacePane {
    static constexpr std::string_view NAME = "NewInPlacePane";
    std::optional<RunCommandAction> command;
    std::optional<std::string> pane_name;
    bool near_current_pane = false;
    std::optional<PaneId> pane_id_to_replace;
    bool close_replaced_pane = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("command", command);
        f("pane_name", pane_name);
        f("near_current_pane", near_current_pane);
        f("pane_id_to_replace", pane_id_to_replace);
        f("close_replaced_pane", close_replaced_pane);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewInPlacePane&, const NewInPlacePane&) = default;
};
struct NewStackedPane {
    static constexpr std::string_view NAME = "NewStackedPane";
    std::optional<RunCommandAction> command;
    std::optional<std::string> pane_name;
    bool near_current_pane = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("command", command);
        f("pane_name", pane_name);
        f("near_current_pane", near_current_pane);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewStackedPane&, const NewStackedPane&) = default;
};
struct TogglePaneEmbedOrFloating {
    static constexpr std::string_view NAME = "TogglePaneEmbedOrFloating";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const TogglePaneEmbedOrFloating&, const TogglePaneEmbedOrFloating&) = default;
};
struct ToggleFloatingPanes {
    static constexpr std::string_view NAME = "ToggleFloatingPanes";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleFloatingPanes&, const ToggleFloatingPanes&) = default;
};
struct ShowFloatingPanes {
    static constexpr std::string_view NAME = "ShowFloatingPanes";
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("tab_id", tab_id);
    }
    friend bool operator==(const ShowFloatingPanes&, const ShowFloatingPanes&) = default;
};
struct HideFloatingPanes {
    static constexpr std::string_view NAME = "HideFloatingPanes";
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("tab_id", tab_id);
    }
    friend bool operator==(const HideFloatingPanes&, const HideFloatingPanes&) = default;
};
struct AreFloatingPanesVisible {
    static constexpr std::string_view NAME = "AreFloatingPanesVisible";
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("tab_id", tab_id);
    }
    friend bool operator==(const AreFloatingPanesVisible&, const AreFloatingPanesVisible&) = default;
};
struct CloseFocus {
    static constexpr std::string_view NAME = "CloseFocus";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const CloseFocus&, const CloseFocus&) = default;
};
struct PaneNameInput {
    static constexpr std::string_view NAME = "PaneNameInput";
    Bytes input;
    template <class F>
    void each_field(F&& f) const {
        f("input", input);
    }
    friend bool operator==(const PaneNameInput&, const PaneNameInput&) = default;
};
struct UndoRenamePane {
    static constexpr std::string_view NAME = "UndoRenamePane";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const UndoRenamePane&, const UndoRenamePane&) = default;
};
struct NewTab {
    static constexpr std::string_view NAME = "NewTab";
    std::optional<TiledPaneLayout> tiled_layout;
    std::vector<FloatingPaneLayout> floating_layouts;
    std::optional<std::vector<SwapTiledLayout>> swap_tiled_layouts;
    std::optional<std::vector<SwapFloatingLayout>> swap_floating_layouts;
    std::optional<std::string> tab_name;
    bool should_change_focus_to_new_tab = false;
    std::optional<PathValue> cwd;
    std::optional<std::vector<CommandOrPlugin>> initial_panes;
    std::optional<UnblockCondition> first_pane_unblock_condition;
    TabPlacement placement = TabPlacement::Append;
    // Set when read from a key binding; left out of the debugging text.
    std::optional<LayoutReference> layout_source;
    template <class F>
    void each_field(F&& f) const {
        f("tiled_layout", tiled_layout);
        f("floating_layouts", floating_layouts);
        f("swap_tiled_layouts", swap_tiled_layouts);
        f("swap_floating_layouts", swap_floating_layouts);
        f("tab_name", tab_name);
        f("should_change_focus_to_new_tab", should_change_focus_to_new_tab);
        f("cwd", cwd);
        f("initial_panes", initial_panes);
        f("first_pane_unblock_condition", first_pane_unblock_condition);
        f("placement", placement);
    }
    friend bool operator==(const NewTab&, const NewTab&) = default;
};
struct NoOp {
    static constexpr std::string_view NAME = "NoOp";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const NoOp&, const NoOp&) = default;
};
struct GoToNextTab {
    static constexpr std::string_view NAME = "GoToNextTab";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const GoToNextTab&, const GoToNextTab&) = default;
};
struct GoToPreviousTab {
    static constexpr std::string_view NAME = "GoToPreviousTab";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const GoToPreviousTab&, const GoToPreviousTab&) = default;
};
struct CloseTab {
    static constexpr std::string_view NAME = "CloseTab";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const CloseTab&, const CloseTab&) = default;
};
struct GoToTab {
    static constexpr std::string_view NAME = "GoToTab";
    std::uint32_t index = 0;
    template <class F>
    void each_field(F&& f) const {
        f("index", index);
    }
    friend bool operator==(const GoToTab&, const GoToTab&) = default;
};
struct GoToTabName {
    static constexpr std::string_view NAME = "GoToTabName";
    std::string name;
    bool create = false;
    template <class F>
    void each_field(F&& f) const {
        f("name", name);
        f("create", create);
    }
    friend bool operator==(const GoToTabName&, const GoToTabName&) = default;
};
struct ToggleTab {
    static constexpr std::string_view NAME = "ToggleTab";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleTab&, const ToggleTab&) = default;
};
struct TabNameInput {
    static constexpr std::string_view NAME = "TabNameInput";
    Bytes input;
    template <class F>
    void each_field(F&& f) const {
        f("input", input);
    }
    friend bool operator==(const TabNameInput&, const TabNameInput&) = default;
};
struct UndoRenameTab {
    static constexpr std::string_view NAME = "UndoRenameTab";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const UndoRenameTab&, const UndoRenameTab&) = default;
};
struct MoveTab {
    static constexpr std::string_view NAME = "MoveTab";
    Direction direction{};
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
    }
    friend bool operator==(const MoveTab&, const MoveTab&) = default;
};
struct Run {
    static constexpr std::string_view NAME = "Run";
    RunCommandAction command;
    bool near_current_pane = false;
    template <class F>
    void each_field(F&& f) const {
        f("command", command);
        f("near_current_pane", near_current_pane);
    }
    friend bool operator==(const Run&, const Run&) = default;
};
struct SetPaneColor {
    static constexpr std::string_view NAME = "SetPaneColor";
    PaneId pane_id;
    std::optional<std::string> fg;
    std::optional<std::string> bg;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("fg", fg);
        f("bg", bg);
    }
    friend bool operator==(const SetPaneColor&, const SetPaneColor&) = default;
};
struct Detach {
    static constexpr std::string_view NAME = "Detach";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const Detach&, const Detach&) = default;
};
struct SetDarkTheme {
    static constexpr std::string_view NAME = "SetDarkTheme";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const SetDarkTheme&, const SetDarkTheme&) = default;
};
struct SetLightTheme {
    static constexpr std::string_view NAME = "SetLightTheme";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const SetLightTheme&, const SetLightTheme&) = default;
};
struct ToggleTheme {
    static constexpr std::string_view NAME = "ToggleTheme";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleTheme&, const ToggleTheme&) = default;
};
struct SwitchSession {
    static constexpr std::string_view NAME = "SwitchSession";
    std::string name;
    std::optional<std::uint64_t> tab_position;
    std::optional<std::pair<std::uint32_t, bool>> pane_id;
    std::optional<LayoutInfo> layout;
    std::optional<PathValue> cwd;
    template <class F>
    void each_field(F&& f) const {
        f("name", name);
        f("tab_position", tab_position);
        f("pane_id", pane_id);
        f("layout", layout);
        f("cwd", cwd);
    }
    friend bool operator==(const SwitchSession&, const SwitchSession&) = default;
};
struct LaunchOrFocusPlugin {
    static constexpr std::string_view NAME = "LaunchOrFocusPlugin";
    RunPluginOrAlias plugin;
    bool should_float = false;
    bool move_to_focused_tab = false;
    bool should_open_in_place = false;
    bool close_replaced_pane = false;
    bool skip_cache = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("plugin", plugin);
        f("should_float", should_float);
        f("move_to_focused_tab", move_to_focused_tab);
        f("should_open_in_place", should_open_in_place);
        f("close_replaced_pane", close_replaced_pane);
        f("skip_cache", skip_cache);
        f("tab_id", tab_id);
    }
    friend bool operator==(const LaunchOrFocusPlugin&, const LaunchOrFocusPlugin&) = default;
};
struct LaunchPlugin {
    static constexpr std::string_view NAME = "LaunchPlugin";
    RunPluginOrAlias plugin;
    bool should_float = false;
    bool should_open_in_place = false;
    bool close_replaced_pane = false;
    bool skip_cache = false;
    std::optional<PathValue> cwd;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("plugin", plugin);
        f("should_float", should_float);
        f("should_open_in_place", should_open_in_place);
        f("close_replaced_pane", close_replaced_pane);
        f("skip_cache", skip_cache);
        f("cwd", cwd);
        f("tab_id", tab_id);
    }
    friend bool operator==(const LaunchPlugin&, const LaunchPlugin&) = default;
};
struct MouseEvent {
    static constexpr std::string_view NAME = "MouseEvent";
    korrin::MouseEvent event;
    template <class F>
    void each_field(F&& f) const {
        f("event", event);
    }
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};
struct Copy {
    static constexpr std::string_view NAME = "Copy";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const Copy&, const Copy&) = default;
};
struct Confirm {
    static constexpr std::string_view NAME = "Confirm";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct Deny {
    static constexpr std::string_view NAME = "Deny";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const Deny&, const Deny&) = default;
};
struct SkipConfirm {
    static constexpr std::string_view NAME = "SkipConfirm";
    Boxed<Action> action;
    template <class F>
    void each_field(F&& f) const {
        f("action", action);
    }
    friend bool operator==(const SkipConfirm&, const SkipConfirm&) = default;
};
struct SearchInput {
    static constexpr std::string_view NAME = "SearchInput";
    Bytes input;
    template <class F>
    void each_field(F&& f) const {
        f("input", input);
    }
    friend bool operator==(const SearchInput&, const SearchInput&) = default;
};
struct Search {
    static constexpr std::string_view NAME = "Search";
    SearchDirection direction{};
    template <class F>
    void each_field(F&& f) const {
        f("direction", direction);
    }
    friend bool operator==(const Search&, const Search&) = default;
};
struct SearchToggleOption {
    static constexpr std::string_view NAME = "SearchToggleOption";
    SearchOption option{};
    template <class F>
    void each_field(F&& f) const {
        f("option", option);
    }
    friend bool operator==(const SearchToggleOption&, const SearchToggleOption&) = default;
};
struct ToggleMouseMode {
    static constexpr std::string_view NAME = "ToggleMouseMode";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleMouseMode&, const ToggleMouseMode&) = default;
};
struct PreviousSwapLayout {
    static constexpr std::string_view NAME = "PreviousSwapLayout";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const PreviousSwapLayout&, const PreviousSwapLayout&) = default;
};
struct NextSwapLayout {
    static constexpr std::string_view NAME = "NextSwapLayout";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const NextSwapLayout&, const NextSwapLayout&) = default;
};
struct OverrideLayout {
    static constexpr std::string_view NAME = "OverrideLayout";
    std::vector<TabLayoutInfo> tabs;
    std::optional<std::string> template_adoption;
    bool retain_existing_terminal_panes = false;
    bool retain_existing_plugin_panes = false;
    bool apply_only_to_active_tab = false;
    // Set when read from a key binding; left out of the debugging text.
    std::optional<LayoutReference> layout_source;
    template <class F>
    void each_field(F&& f) const {
        f("tabs", tabs);
        f("template_adoption", template_adoption);
        f("retain_existing_terminal_panes", retain_existing_terminal_panes);
        f("retain_existing_plugin_panes", retain_existing_plugin_panes);
        f("apply_only_to_active_tab", apply_only_to_active_tab);
    }
    friend bool operator==(const OverrideLayout&, const OverrideLayout&) = default;
};
struct QueryTabNames {
    static constexpr std::string_view NAME = "QueryTabNames";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const QueryTabNames&, const QueryTabNames&) = default;
};
struct NewTiledPluginPane {
    static constexpr std::string_view NAME = "NewTiledPluginPane";
    RunPluginOrAlias plugin;
    std::optional<std::string> pane_name;
    bool skip_cache = false;
    std::optional<PathValue> cwd;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("plugin", plugin);
        f("pane_name", pane_name);
        f("skip_cache", skip_cache);
        f("cwd", cwd);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewTiledPluginPane&, const NewTiledPluginPane&) = default;
};
struct NewFloatingPluginPane {
    static constexpr std::string_view NAME = "NewFloatingPluginPane";
    RunPluginOrAlias plugin;
    std::optional<std::string> pane_name;
    bool skip_cache = false;
    std::optional<PathValue> cwd;
    std::optional<FloatingPaneCoordinates> coordinates;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("plugin", plugin);
        f("pane_name", pane_name);
        f("skip_cache", skip_cache);
        f("cwd", cwd);
        f("coordinates", coordinates);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewFloatingPluginPane&, const NewFloatingPluginPane&) = default;
};
struct NewInPlacePluginPane {
    static constexpr std::string_view NAME = "NewInPlacePluginPane";
    RunPluginOrAlias plugin;
    std::optional<std::string> pane_name;
    bool skip_cache = false;
    bool close_replaced_pane = false;
    std::optional<std::uint64_t> tab_id;
    template <class F>
    void each_field(F&& f) const {
        f("plugin", plugin);
        f("pane_name", pane_name);
        f("skip_cache", skip_cache);
        f("close_replaced_pane", close_replaced_pane);
        f("tab_id", tab_id);
    }
    friend bool operator==(const NewInPlacePluginPane&, const NewInPlacePluginPane&) = default;
};
struct StartOrReloadPlugin {
    static constexpr std::string_view NAME = "StartOrReloadPlugin";
    RunPluginOrAlias plugin;
    template <class F>
    void each_field(F&& f) const {
        f("plugin", plugin);
    }
    friend bool operator==(const StartOrReloadPlugin&, const StartOrReloadPlugin&) = default;
};
struct CloseTerminalPane {
    static constexpr std::string_view NAME = "CloseTerminalPane";
    std::uint32_t pane_id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const CloseTerminalPane&, const CloseTerminalPane&) = default;
};
struct ClosePluginPane {
    static constexpr std::string_view NAME = "ClosePluginPane";
    std::uint32_t pane_id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ClosePluginPane&, const ClosePluginPane&) = default;
};
struct FocusTerminalPaneWithId {
    static constexpr std::string_view NAME = "FocusTerminalPaneWithId";
    std::uint32_t pane_id = 0;
    bool should_float_if_hidden = false;
    bool should_be_in_place_if_hidden = false;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("should_float_if_hidden", should_float_if_hidden);
        f("should_be_in_place_if_hidden", should_be_in_place_if_hidden);
    }
    friend bool operator==(const FocusTerminalPaneWithId&, const FocusTerminalPaneWithId&) = default;
};
struct FocusPluginPaneWithId {
    static constexpr std::string_view NAME = "FocusPluginPaneWithId";
    std::uint32_t pane_id = 0;
    bool should_float_if_hidden = false;
    bool should_be_in_place_if_hidden = false;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("should_float_if_hidden", should_float_if_hidden);
        f("should_be_in_place_if_hidden", should_be_in_place_if_hidden);
    }
    friend bool operator==(const FocusPluginPaneWithId&, const FocusPluginPaneWithId&) = default;
};
struct RenameTerminalPane {
    static constexpr std::string_view NAME = "RenameTerminalPane";
    std::uint32_t pane_id = 0;
    Bytes name;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("name", name);
    }
    friend bool operator==(const RenameTerminalPane&, const RenameTerminalPane&) = default;
};
struct RenamePluginPane {
    static constexpr std::string_view NAME = "RenamePluginPane";
    std::uint32_t pane_id = 0;
    Bytes name;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("name", name);
    }
    friend bool operator==(const RenamePluginPane&, const RenamePluginPane&) = default;
};
struct RenameTab {
    static constexpr std::string_view NAME = "RenameTab";
    std::uint32_t tab_index = 0;
    Bytes name;
    template <class F>
    void each_field(F&& f) const {
        f("tab_index", tab_index);
        f("name", name);
    }
    friend bool operator==(const RenameTab&, const RenameTab&) = default;
};
struct GoToTabById {
    static constexpr std::string_view NAME = "GoToTabById";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const GoToTabById&, const GoToTabById&) = default;
};
struct CloseTabById {
    static constexpr std::string_view NAME = "CloseTabById";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const CloseTabById&, const CloseTabById&) = default;
};
struct CloseTabByIdIfName {
    static constexpr std::string_view NAME = "CloseTabByIdIfName";
    std::uint64_t id = 0;
    std::string expected_name;
    std::string expected_session_incarnation;
    std::string expected_tab_instance_id;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
        f("expected_name", expected_name);
        f("expected_session_incarnation", expected_session_incarnation);
        f("expected_tab_instance_id", expected_tab_instance_id);
    }
    friend bool operator==(const CloseTabByIdIfName&, const CloseTabByIdIfName&) = default;
};
struct CloseTabByIdIfNameIfQuiescent {
    static constexpr std::string_view NAME = "CloseTabByIdIfNameIfQuiescent";
    std::uint64_t id = 0;
    std::string expected_name;
    std::string expected_session_incarnation;
    std::string expected_tab_instance_id;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
        f("expected_name", expected_name);
        f("expected_session_incarnation", expected_session_incarnation);
        f("expected_tab_instance_id", expected_tab_instance_id);
    }
    friend bool operator==(const CloseTabByIdIfNameIfQuiescent&, const CloseTabByIdIfNameIfQuiescent&) = default;
};
struct RenameTabById {
    static constexpr std::string_view NAME = "RenameTabById";
    std::uint64_t id = 0;
    std::string name;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
        f("name", name);
    }
    friend bool operator==(const RenameTabById&, const RenameTabById&) = default;
};
struct BreakPane {
    static constexpr std::string_view NAME = "BreakPane";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const BreakPane&, const BreakPane&) = default;
};
struct BreakPaneRight {
    static constexpr std::string_view NAME = "BreakPaneRight";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const BreakPaneRight&, const BreakPaneRight&) = default;
};
struct BreakPaneLeft {
    static constexpr std::string_view NAME = "BreakPaneLeft";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const BreakPaneLeft&, const BreakPaneLeft&) = default;
};
struct RenameSession {
    static constexpr std::string_view NAME = "RenameSession";
    std::string name;
    template <class F>
    void each_field(F&& f) const {
        f("name", name);
    }
    friend bool operator==(const RenameSession&, const RenameSession&) = default;
};
struct CliPipe {
    static constexpr std::string_view NAME = "CliPipe";
    std::string pipe_id;
    std::optional<std::string> name;
    std::optional<std::string> payload;
    std::optional<std::map<std::string, std::string>> args;
    std::optional<std::string> plugin;
    std::optional<std::map<std::string, std::string>> configuration;
    bool launch_new = false;
    bool skip_cache = false;
    std::optional<bool> floating;
    std::optional<bool> in_place;
    std::optional<PathValue> cwd;
    std::optional<std::string> pane_title;
    template <class F>
    void each_field(F&& f) const {
        f("pipe_id", pipe_id);
        f("name", name);
        f("payload", payload);
        f("args", args);
        f("plugin", plugin);
        f("configuration", configuration);
        f("launch_new", launch_new);
        f("skip_cache", skip_cache);
        f("floating", floating);
        f("in_place", in_place);
        f("cwd", cwd);
        f("pane_title", pane_title);
    }
    friend bool operator==(const CliPipe&, const CliPipe&) = default;
};
struct KeybindPipe {
    static constexpr std::string_view NAME = "KeybindPipe";
    std::optional<std::string> name;
    std::optional<std::string> payload;
    std::optional<std::map<std::string, std::string>> args;
    std::optional<std::string> plugin;
    std::optional<std::uint32_t> plugin_id;
    std::optional<std::map<std::string, std::string>> configuration;
    bool launch_new = false;
    bool skip_cache = false;
    std::optional<bool> floating;
    std::optional<bool> in_place;
    std::optional<PathValue> cwd;
    std::optional<std::string> pane_title;
    template <class F>
    void each_field(F&& f) const {
        f("name", name);
        f("payload", payload);
        f("args", args);
        f("plugin", plugin);
        f("plugin_id", plugin_id);
        f("configuration", configuration);
        f("launch_new", launch_new);
        f("skip_cache", skip_cache);
        f("floating", floating);
        f("in_place", in_place);
        f("cwd", cwd);
        f("pane_title", pane_title);
    }
    friend bool operator==(const KeybindPipe&, const KeybindPipe&) = default;
};
struct ListClients {
    static constexpr std::string_view NAME = "ListClients";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ListClients&, const ListClients&) = default;
};
struct ListPanes {
    static constexpr std::string_view NAME = "ListPanes";
    bool show_tab = false;
    bool show_command = false;
    bool show_state = false;
    bool show_geometry = false;
    bool show_all = false;
    bool output_json = false;
    template <class F>
    void each_field(F&& f) const {
        f("show_tab", show_tab);
        f("show_command", show_command);
        f("show_state", show_state);
        f("show_geometry", show_geometry);
        f("show_all", show_all);
        f("output_json", output_json);
    }
    friend bool operator==(const ListPanes&, const ListPanes&) = default;
};
struct ListTabs {
    static constexpr std::string_view NAME = "ListTabs";
    bool show_state = false;
    bool show_dimensions = false;
    bool show_panes = false;
    bool show_layout = false;
    bool show_all = false;
    bool output_json = false;
    template <class F>
    void each_field(F&& f) const {
        f("show_state", show_state);
        f("show_dimensions", show_dimensions);
        f("show_panes", show_panes);
        f("show_layout", show_layout);
        f("show_all", show_all);
        f("output_json", output_json);
    }
    friend bool operator==(const ListTabs&, const ListTabs&) = default;
};
struct CurrentTabInfo {
    static constexpr std::string_view NAME = "CurrentTabInfo";
    bool output_json = false;
    template <class F>
    void each_field(F&& f) const {
        f("output_json", output_json);
    }
    friend bool operator==(const CurrentTabInfo&, const CurrentTabInfo&) = default;
};
struct TogglePanePinned {
    static constexpr std::string_view NAME = "TogglePanePinned";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const TogglePanePinned&, const TogglePanePinned&) = default;
};
struct StackPanes {
    static constexpr std::string_view NAME = "StackPanes";
    std::vector<PaneId> pane_ids;
    template <class F>
    void each_field(F&& f) const {
        f("pane_ids", pane_ids);
    }
    friend bool operator==(const StackPanes&, const StackPanes&) = default;
};
struct ChangeFloatingPaneCoordinates {
    static constexpr std::string_view NAME = "ChangeFloatingPaneCoordinates";
    PaneId pane_id;
    FloatingPaneCoordinates coordinates;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("coordinates", coordinates);
    }
    friend bool operator==(const ChangeFloatingPaneCoordinates&, const ChangeFloatingPaneCoordinates&) = default;
};
struct TogglePaneBorderless {
    static constexpr std::string_view NAME = "TogglePaneBorderless";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const TogglePaneBorderless&, const TogglePaneBorderless&) = default;
};
struct SetPaneBorderless {
    static constexpr std::string_view NAME = "SetPaneBorderless";
    PaneId pane_id;
    bool borderless = false;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("borderless", borderless);
    }
    friend bool operator==(const SetPaneBorderless&, const SetPaneBorderless&) = default;
};
struct TogglePaneInGroup {
    static constexpr std::string_view NAME = "TogglePaneInGroup";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const TogglePaneInGroup&, const TogglePaneInGroup&) = default;
};
struct ToggleGroupMarking {
    static constexpr std::string_view NAME = "ToggleGroupMarking";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const ToggleGroupMarking&, const ToggleGroupMarking&) = default;
};
struct ScrollUpByPaneId {
    static constexpr std::string_view NAME = "ScrollUpByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ScrollUpByPaneId&, const ScrollUpByPaneId&) = default;
};
struct ScrollDownByPaneId {
    static constexpr std::string_view NAME = "ScrollDownByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ScrollDownByPaneId&, const ScrollDownByPaneId&) = default;
};
struct ScrollToTopByPaneId {
    static constexpr std::string_view NAME = "ScrollToTopByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ScrollToTopByPaneId&, const ScrollToTopByPaneId&) = default;
};
struct ScrollToBottomByPaneId {
    static constexpr std::string_view NAME = "ScrollToBottomByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ScrollToBottomByPaneId&, const ScrollToBottomByPaneId&) = default;
};
struct PageScrollUpByPaneId {
    static constexpr std::string_view NAME = "PageScrollUpByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const PageScrollUpByPaneId&, const PageScrollUpByPaneId&) = default;
};
struct PageScrollDownByPaneId {
    static constexpr std::string_view NAME = "PageScrollDownByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const PageScrollDownByPaneId&, const PageScrollDownByPaneId&) = default;
};
struct HalfPageScrollUpByPaneId {
    static constexpr std::string_view NAME = "HalfPageScrollUpByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const HalfPageScrollUpByPaneId&, const HalfPageScrollUpByPaneId&) = default;
};
struct HalfPageScrollDownByPaneId {
    static constexpr std::string_view NAME = "HalfPageScrollDownByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const HalfPageScrollDownByPaneId&, const HalfPageScrollDownByPaneId&) = default;
};
struct ResizeByPaneId {
    static constexpr std::string_view NAME = "ResizeByPaneId";
    PaneId pane_id;
    korrin::Resize resize;
    std::optional<Direction> direction;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("resize", resize);
        f("direction", direction);
    }
    friend bool operator==(const ResizeByPaneId&, const ResizeByPaneId&) = default;
};
struct MovePaneByPaneId {
    static constexpr std::string_view NAME = "MovePaneByPaneId";
    PaneId pane_id;
    std::optional<Direction> direction;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("direction", direction);
    }
    friend bool operator==(const MovePaneByPaneId&, const MovePaneByPaneId&) = default;
};
struct MovePaneBackwardsByPaneId {
    static constexpr std::string_view NAME = "MovePaneBackwardsByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const MovePaneBackwardsByPaneId&, const MovePaneBackwardsByPaneId&) = default;
};
struct ClearScreenByPaneId {
    static constexpr std::string_view NAME = "ClearScreenByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ClearScreenByPaneId&, const ClearScreenByPaneId&) = default;
};
struct EditScrollbackByPaneId {
    static constexpr std::string_view NAME = "EditScrollbackByPaneId";
    PaneId pane_id;
    bool ansi = false;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("ansi", ansi);
    }
    friend bool operator==(const EditScrollbackByPaneId&, const EditScrollbackByPaneId&) = default;
};
struct ToggleFocusFullscreenByPaneId {
    static constexpr std::string_view NAME = "ToggleFocusFullscreenByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const ToggleFocusFullscreenByPaneId&, const ToggleFocusFullscreenByPaneId&) = default;
};
struct TogglePaneEmbedOrFloatingByPaneId {
    static constexpr std::string_view NAME = "TogglePaneEmbedOrFloatingByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const TogglePaneEmbedOrFloatingByPaneId&, const TogglePaneEmbedOrFloatingByPaneId&) = default;
};
struct CloseFocusByPaneId {
    static constexpr std::string_view NAME = "CloseFocusByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const CloseFocusByPaneId&, const CloseFocusByPaneId&) = default;
};
struct RenamePaneByPaneId {
    static constexpr std::string_view NAME = "RenamePaneByPaneId";
    std::optional<PaneId> pane_id;
    Bytes name;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
        f("name", name);
    }
    friend bool operator==(const RenamePaneByPaneId&, const RenamePaneByPaneId&) = default;
};
struct UndoRenamePaneByPaneId {
    static constexpr std::string_view NAME = "UndoRenamePaneByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const UndoRenamePaneByPaneId&, const UndoRenamePaneByPaneId&) = default;
};
struct TogglePanePinnedByPaneId {
    static constexpr std::string_view NAME = "TogglePanePinnedByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const TogglePanePinnedByPaneId&, const TogglePanePinnedByPaneId&) = default;
};
struct FocusPaneByPaneId {
    static constexpr std::string_view NAME = "FocusPaneByPaneId";
    PaneId pane_id;
    template <class F>
    void each_field(F&& f) const {
        f("pane_id", pane_id);
    }
    friend bool operator==(const FocusPaneByPaneId&, const FocusPaneByPaneId&) = default;
};
struct UndoRenameTabByTabId {
    static constexpr std::string_view NAME = "UndoRenameTabByTabId";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const UndoRenameTabByTabId&, const UndoRenameTabByTabId&) = default;
};
struct ToggleActiveSyncTabByTabId {
    static constexpr std::string_view NAME = "ToggleActiveSyncTabByTabId";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const ToggleActiveSyncTabByTabId&, const ToggleActiveSyncTabByTabId&) = default;
};
struct ToggleFloatingPanesByTabId {
    static constexpr std::string_view NAME = "ToggleFloatingPanesByTabId";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const ToggleFloatingPanesByTabId&, const ToggleFloatingPanesByTabId&) = default;
};
struct PreviousSwapLayoutByTabId {
    static constexpr std::string_view NAME = "PreviousSwapLayoutByTabId";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const PreviousSwapLayoutByTabId&, const PreviousSwapLayoutByTabId&) = default;
};
struct NextSwapLayoutByTabId {
    static constexpr std::string_view NAME = "NextSwapLayoutByTabId";
    std::uint64_t id = 0;
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
    }
    friend bool operator==(const NextSwapLayoutByTabId&, const NextSwapLayoutByTabId&) = default;
};
struct MoveTabByTabId {
    static constexpr std::string_view NAME = "MoveTabByTabId";
    std::uint64_t id = 0;
    Direction direction{};
    template <class F>
    void each_field(F&& f) const {
        f("id", id);
        f("direction", direction);
    }
    friend bool operator==(const MoveTabByTabId&, const MoveTabByTabId&) = default;
};
struct PanelsNext {
    static constexpr std::string_view NAME = "PanelsNext";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const PanelsNext&, const PanelsNext&) = default;
};
struct PanelsPrevious {
    static constexpr std::string_view NAME = "PanelsPrevious";
    template <class F>
    void each_field(F&&) const {}
    friend bool operator==(const PanelsPrevious&, const PanelsPrevious&) = default;
};
struct PanelsSetScope {
    static constexpr std::string_view NAME = "PanelsSetScope";
    PanelScopeKind scope;
    template <class F>
    void each_field(F&& f) const {
        f("scope", scope);
    }
    friend bool operator==(const PanelsSetScope&, const PanelsSetScope&) = default;
};

}  // namespace act

// In declaration order.
using ActionVariant = std::variant<
    act::Quit,
    act::Write,
    act::WriteChars,
    act::WriteToPaneId,
    act::WriteCharsToPaneId,
    act::Paste,
    act::SwitchToMode,
    act::SwitchModeForAllClients,
    act::Resize,
    act::FocusNextPane,
    act::FocusPreviousPane,
    act::SwitchFocus,
    act::MoveFocus,
    act::MoveFocusOrTab,
    act::MovePane,
    act::MovePaneBackwards,
    act::ClearScreen,
    act::DumpScreen,
    act::CopyPaneScrollback,
    act::DumpLayout,
    act::SaveSession,
    act::EditScrollback,
    act::ScrollUp,
    act::ScrollUpAt,
    act::ScrollDown,
    act::ScrollDownAt,
    act::ScrollToBottom,
    act::ScrollToTop,
    act::PageScrollUp,
    act::PageScrollDown,
    act::HalfPageScrollUp,
    act::HalfPageScrollDown,
    act::ToggleFocusFullscreen,
    act::TogglePaneFrames,
    act::ToggleActiveSyncTab,
    act::NewPane,
    act::NewBlockingPane,
    act::EditFile,
    act::NewFloatingPane,
    act::NewTiledPane,
    act::NewInPlacePane,
    act::NewStackedPane,
    act::TogglePaneEmbedOrFloating,
    act::ToggleFloatingPanes,
    act::ShowFloatingPanes,
    act::HideFloatingPanes,
    act::AreFloatingPanesVisible,
    act::CloseFocus,
    act::PaneNameInput,
    act::UndoRenamePane,
    act::NewTab,
    act::NoOp,
    act::GoToNextTab,
    act::GoToPreviousTab,
    act::CloseTab,
    act::GoToTab,
    act::GoToTabName,
    act::ToggleTab,
    act::TabNameInput,
    act::UndoRenameTab,
    act::MoveTab,
    act::Run,
    act::SetPaneColor,
    act::Detach,
    act::SetDarkTheme,
    act::SetLightTheme,
    act::ToggleTheme,
    act::SwitchSession,
    act::LaunchOrFocusPlugin,
    act::LaunchPlugin,
    act::MouseEvent,
    act::Copy,
    act::Confirm,
    act::Deny,
    act::SkipConfirm,
    act::SearchInput,
    act::Search,
    act::SearchToggleOption,
    act::ToggleMouseMode,
    act::PreviousSwapLayout,
    act::NextSwapLayout,
    act::OverrideLayout,
    act::QueryTabNames,
    act::NewTiledPluginPane,
    act::NewFloatingPluginPane,
    act::NewInPlacePluginPane,
    act::StartOrReloadPlugin,
    act::CloseTerminalPane,
    act::ClosePluginPane,
    act::FocusTerminalPaneWithId,
    act::FocusPluginPaneWithId,
    act::RenameTerminalPane,
    act::RenamePluginPane,
    act::RenameTab,
    act::GoToTabById,
    act::CloseTabById,
    act::CloseTabByIdIfName,
    act::CloseTabByIdIfNameIfQuiescent,
    act::RenameTabById,
    act::BreakPane,
    act::BreakPaneRight,
    act::BreakPaneLeft,
    act::RenameSession,
    act::CliPipe,
    act::KeybindPipe,
    act::ListClients,
    act::ListPanes,
    act::ListTabs,
    act::CurrentTabInfo,
    act::TogglePanePinned,
    act::StackPanes,
    act::ChangeFloatingPaneCoordinates,
    act::TogglePaneBorderless,
    act::SetPaneBorderless,
    act::TogglePaneInGroup,
    act::ToggleGroupMarking,
    act::ScrollUpByPaneId,
    act::ScrollDownByPaneId,
    act::ScrollToTopByPaneId,
    act::ScrollToBottomByPaneId,
    act::PageScrollUpByPaneId,
    act::PageScrollDownByPaneId,
    act::HalfPageScrollUpByPaneId,
    act::HalfPageScrollDownByPaneId,
    act::ResizeByPaneId,
    act::MovePaneByPaneId,
    act::MovePaneBackwardsByPaneId,
    act::ClearScreenByPaneId,
    act::EditScrollbackByPaneId,
    act::ToggleFocusFullscreenByPaneId,
    act::TogglePaneEmbedOrFloatingByPaneId,
    act::CloseFocusByPaneId,
    act::RenamePaneByPaneId,
    act::UndoRenamePaneByPaneId,
    act::TogglePanePinnedByPaneId,
    act::FocusPaneByPaneId,
    act::UndoRenameTabByTabId,
    act::ToggleActiveSyncTabByTabId,
    act::ToggleFloatingPanesByTabId,
    act::PreviousSwapLayoutByTabId,
    act::NextSwapLayoutByTabId,
    act::MoveTabByTabId,
    act::PanelsNext,
    act::PanelsPrevious,
    act::PanelsSetScope>;

inline constexpr std::size_t ACTION_KIND_COUNT = std::variant_size_v<ActionVariant>;

template <class T, class Variant>
struct IsAlternative;
template <class T, class... Kinds>
struct IsAlternative<T, std::variant<Kinds...>> : std::bool_constant<(std::is_same_v<T, Kinds> || ...)> {};

// Whether T is one of the action kinds.
template <class T>
inline constexpr bool IS_ACTION_KIND = IsAlternative<std::decay_t<T>, ActionVariant>::value;

struct Action {
    ActionVariant value;

    Action();
    template <class V>
        requires IS_ACTION_KIND<V>
    Action(V&& v) : value(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}  // NOLINT: every kind is an action
    explicit Action(ActionVariant v);
    // The copying, moving and comparing of this large union live in one
    // translation unit, so that users of actions stay quick to compile.
    Action(const Action& other);
    Action(Action&& other) noexcept;
    Action& operator=(const Action& other);
    Action& operator=(Action&& other) noexcept;
    ~Action();

    template <class V>
    bool is() const {
        return std::holds_alternative<V>(value);
    }
    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }
    template <class V>
    V* get_if() {
        return std::get_if<V>(&value);
    }

    // The variant's name ("GoToTab").
    std::string_view name() const;
    // "Name" without fields, "Name { field: value, ... }" otherwise. For logs.
    std::string debug() const;

    // An action from its key-binding name and one text or byte argument;
    // errors point at the span given.
    static ConfigResult<Action> new_from_string(std::string_view name, std::string value, std::size_t offset,
                                                std::size_t len);
    static ConfigResult<Action> new_from_bytes(std::string_view name, Bytes bytes, std::size_t offset,
                                               std::size_t len);
    // One action node of a "bind" block.
    static ConfigResult<Action> try_from(const hy::kdl::Node& node, const Options& options);
    // The key-binding node of this action; nothing for kinds without one.
    std::optional<hy::kdl::Node> to_kdl() const;

    friend bool operator==(const Action& a, const Action& b);

    // A default value of every kind, in declaration order.
    static std::vector<Action> one_of_each_kind();
};

// The debugging text of a list of actions: "[Quit, GoToTab { index: 3 }]".
std::string debug(const std::vector<Action>& actions);

}  // namespace korrin
