// The `action` subcommands: one row each (name, about, arguments and the
// decoding into its `CliAction` variant), declared once from the table.
#include <CLI/CLI.hpp>

#include <fmt/format.h>
#include <limits>

#include "cli_table.hpp"
#include "input/plugin_url.hpp"

namespace korrin::cli {

namespace {

using K = ArgSpec::Kind;
using Decode = std::function<CliResult<CliActionVariant>(const Parsed&)>;

struct ActionSpec {
    std::string name;
    std::string about;
    std::vector<ArgSpec> args;
    Decode decode;
};

const char* INPUT_PANE_HELP = "The pane_id of the pane, eg. terminal_1, plugin_2 or 3 (equivalent to terminal_3)";
const char* TARGET_PANE_HELP = "Target a specific pane by ID (eg. terminal_1, plugin_2, or 3)";

std::string value_name_of(const std::string& id) {
    std::string out;
    for (char c : id) out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

ArgSpec opt(std::string id, char s, std::string help, std::function<std::optional<std::string>(const std::string&)> check = {}) {
    ArgSpec a{id, K::Value, s, value_name_of(id), std::move(help)};
    a.check = std::move(check);
    return a;
}
ArgSpec once(std::string id, char s, std::string help, std::function<std::optional<std::string>(const std::string&)> check = {}) {
    ArgSpec a = opt(std::move(id), s, std::move(help), std::move(check));
    a.kind = K::ValueOnce;
    return a;
}
ArgSpec flag(std::string id, char s, std::string help) { return ArgSpec{std::move(id), K::Flag, s, "", std::move(help)}; }
ArgSpec pos(std::string id, std::string help, bool required,
            std::function<std::optional<std::string>(const std::string&)> check = {}) {
    ArgSpec a{id, K::Positional, 0, value_name_of(id), std::move(help)};
    a.required = required;
    a.check = std::move(check);
    return a;
}
ArgSpec with(ArgSpec a, std::vector<std::string> conflicts, std::vector<std::string> requires_ = {}) {
    a.conflicts = std::move(conflicts);
    a.requires_ = std::move(requires_);
    return a;
}

ArgSpec pane(const char* help) { return opt("pane-id", 'p', help); }
std::optional<std::string> u64_check(const std::string& v) {
    return check_unsigned(v, std::numeric_limits<std::uint64_t>::max());
}
ArgSpec tab(std::string help = "Target a specific tab by ID") { return opt("tab-id", 't', std::move(help), u64_check); }

UsageError invalid(const std::string& id, const std::string& reason) {
    return UsageError{UsageError::Kind::InvalidValue, fmt::format("Invalid value for {}: {}", id, reason)};
}

std::optional<std::uint64_t> u64_of(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return std::nullopt;
    auto n = parse_unsigned(*v, std::numeric_limits<std::uint64_t>::max());
    return n ? std::optional<std::uint64_t>(*n) : std::nullopt;
}

CliResult<std::uint64_t> required_u64(const Parsed& p, const std::string& id, std::uint64_t max) {
    auto v = p.last(id);
    if (!v) return Err(missing_argument(id));
    auto n = parse_unsigned(*v, max);
    if (!n) return Err(invalid(id, n.error()));
    return *n;
}

CliResult<std::string> required_text(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return Err(missing_argument(id));
    return *v;
}

CliResult<Direction> required_direction(const Parsed& p) {
    auto v = p.last("direction");
    if (!v) return Err(missing_argument("direction"));
    auto d = direction_from_str(*v);
    if (!d) return Err(invalid("direction", d.error()));
    return *d;
}

CliResult<std::optional<Direction>> optional_direction(const Parsed& p) {
    auto v = p.last("direction");
    if (!v) return std::optional<Direction>{};
    auto d = direction_from_str(*v);
    if (!d) return Err(invalid("direction", d.error()));
    return std::optional<Direction>(*d);
}

std::optional<fs::path> path_of(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    return v ? std::optional<fs::path>(fs::path(*v)) : std::nullopt;
}

std::optional<bool> bool_of(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return std::nullopt;
    return *v == "true";
}

// A row whose variant carries only an optional pane target.
template <class V>
ActionSpec pane_only(std::string name, std::string about, const char* help = TARGET_PANE_HELP) {
    return {std::move(name), std::move(about), {pane(help)},
            [](const Parsed& p) -> CliResult<CliActionVariant> {
                V v;
                v.pane_id = p.last("pane-id");
                return CliActionVariant{std::move(v)};
            }};
}

// A row whose variant carries only an optional tab target.
template <class V>
ActionSpec tab_only(std::string name, std::string about, std::string help = "Target a specific tab by ID") {
    return {std::move(name), std::move(about), {tab(std::move(help))},
            [](const Parsed& p) -> CliResult<CliActionVariant> {
                V v;
                v.tab_id = u64_of(p, "tab-id");
                return CliActionVariant{std::move(v)};
            }};
}

template <class V>
ActionSpec bare(std::string name, std::string about) {
    return {std::move(name), std::move(about), {},
            [](const Parsed&) -> CliResult<CliActionVariant> { return CliActionVariant{V{}}; }};
}

template <class V>
ActionSpec direction_only(std::string name, std::string about) {
    return {std::move(name), std::move(about), {pos("direction", "", true, check_direction)},
            [](const Parsed& p) -> CliResult<CliActionVariant> {
                auto d = required_direction(p);
                if (!d) return Err(d.error());
                V v;
                v.direction = *d;
                return CliActionVariant{std::move(v)};
            }};
}

const char* COORD_TAIL = "if the pane is floating as a bare integer (eg. 1) or percent (eg. 10%)";

std::vector<ArgSpec> geometry(bool requires_floating) {
    std::vector<std::string> req = requires_floating ? std::vector<std::string>{"floating"} : std::vector<std::string>{};
    return {with(once("x", 'x', std::string("The x coordinates ") + COORD_TAIL), {}, req),
            with(once("y", 'y', std::string("The y coordinates ") + COORD_TAIL), {}, req),
            with(once("width", 0, std::string("The width ") + COORD_TAIL), {}, req),
            with(once("height", 0, std::string("The height ") + COORD_TAIL), {}, req),
            with(once("pinned", 0, "Whether to pin a floating pane so that it is always on top", check_bool_text), {},
                 req)};
}

const std::vector<ActionSpec>& action_specs() {
    static const std::vector<ActionSpec> entries = [] {
        std::vector<ActionSpec> s;
        ArgSpec bytes{"bytes", K::PositionalList, 0, "BYTES", ""};
        bytes.check = [](const std::string& v) { return check_unsigned(v, 255); };
        s.push_back({"write", "Write bytes to the terminal", {bytes, pane(INPUT_PANE_HELP)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::Write w;
                         for (const auto& v : p.all("bytes")) {
                             auto n = parse_unsigned(v, 255);
                             if (!n) return Err(invalid("bytes", n.error()));
                             w.bytes.push_back(static_cast<std::uint8_t>(*n));
                         }
                         w.pane_id = p.last("pane-id");
                         return CliActionVariant{std::move(w)};
                     }});
        auto chars_row = [](std::string name, std::string about, auto tag) {
            using V = decltype(tag);
            return ActionSpec{std::move(name), std::move(about), {pos("chars", "", true), pane(INPUT_PANE_HELP)},
                              [](const Parsed& p) -> CliResult<CliActionVariant> {
                                  auto chars = required_text(p, "chars");
                                  if (!chars) return Err(chars.error());
                                  V v;
                                  v.chars = *chars;
                                  v.pane_id = p.last("pane-id");
                                  return CliActionVariant{std::move(v)};
                              }};
        };
        s.push_back(chars_row("write-chars", "Write characters to the terminal", cli::WriteChars{}));
        s.push_back(chars_row("paste", "Paste text to the terminal (using bracketed paste mode)", cli::Paste{}));
        ArgSpec keys{"keys", K::PositionalList, 0, "KEYS", "Keys to send as space-separated strings"};
        keys.required = true;
        s.push_back({"send-keys", "Send one or more keys to the terminal (e.g., \"Ctrl a\", \"F1\", \"Alt Shift b\")",
                     {keys, pane(INPUT_PANE_HELP)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::SendKeys k;
                         k.keys = p.all("keys");
                         if (k.keys.empty()) return Err(missing_argument("keys"));
                         k.pane_id = p.last("pane-id");
                         return CliActionVariant{std::move(k)};
                     }});
        s.push_back({"resize",
                     "[increase|decrease] the focused panes area at the [left|down|up|right] border",
                     {pos("resize", "", true,
                          [](const std::string& v) -> std::optional<std::string> {
                              auto r = resize_from_str(v);
                              if (!r) return r.error();
                              return std::nullopt;
                          }),
                      pos("direction", "", false, check_direction), pane(TARGET_PANE_HELP)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto text = required_text(p, "resize");
                         if (!text) return Err(text.error());
                         auto r = resize_from_str(*text);
                         if (!r) return Err(invalid("resize", r.error()));
                         auto d = optional_direction(p);
                         if (!d) return Err(d.error());
                         cli::Resize v;
                         v.resize = *r;
                         v.direction = *d;
                         v.pane_id = p.last("pane-id");
                         return CliActionVariant{std::move(v)};
                     }});
        s.push_back(bare<cli::FocusNextPane>("focus-next-pane", "Change focus to the next pane"));
        s.push_back(bare<cli::FocusPreviousPane>("focus-previous-pane", "Change focus to the previous pane"));
        s.push_back({"focus-pane-id", "Focus a specific pane by its ID",
                     {pos("pane-id", "The pane_id of the pane, eg. terminal_1, plugin_2 or 3", true)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto id = required_text(p, "pane-id");
                         if (!id) return Err(id.error());
                         return CliActionVariant{cli::FocusPaneId{*id}};
                     }});
        s.push_back(direction_only<cli::MoveFocus>(
            "move-focus", "Move the focused pane in the specified direction. [right|left|up|down]"));
        s.push_back(direction_only<cli::MoveFocusOrTab>(
            "move-focus-or-tab",
            "Move focus to the pane or tab (if on screen edge) in the specified direction [right|left|up|down]"));
        s.push_back({"move-pane",
                     "Change the location of the focused pane in the specified direction or rotate forwrads "
                     "[right|left|up|down]",
                     {pos("direction", "", false, check_direction), pane(TARGET_PANE_HELP)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto d = optional_direction(p);
                         if (!d) return Err(d.error());
                         cli::MovePane v;
                         v.direction = *d;
                         v.pane_id = p.last("pane-id");
                         return CliActionVariant{std::move(v)};
                     }});
        s.push_back(pane_only<cli::MovePaneBackwards>("move-pane-backwards",
                                                      "Rotate the location of the previous pane backwards"));
        s.push_back(pane_only<cli::Clear>("clear", "Clear all buffers for a focused pane"));
        ArgSpec dump_path = opt("path", 0, "File path to dump the pane content to. If omitted, prints to STDOUT",
                                [](const std::string& v) -> std::optional<std::string> {
                                    if (v.empty()) return std::string("a value is required but none was supplied");
                                    return std::nullopt;
                                });
        s.push_back({"dump-screen",
                     "Dumps the viewport and optionally scrollback of a pane to a file or STDOUT",
                     {dump_path, flag("full", 'f', "Dump the pane with full scrollback"),
                      pane("The pane_id of the pane, eg. terminal_1, plugin_2 or 3 (equivalent to terminal_3). If not "
                           "specified, dumps the focused pane"),
                      flag("ansi", 'a', "Preserve ANSI styling in the dump output"),
                      opt("expected-tab-id", 0, "Internal safety selector: dump only from this stable tab ID", u64_check),
                      opt("expected-tab-name", 0, "Internal safety selector: dump only while the tab name still matches"),
                      opt("expected-session-incarnation", 0,
                          "Internal safety selector: dump only from this server incarnation"),
                      opt("expected-tab-instance-id", 0,
                          "Internal safety selector: dump only from this durable tab incarnation")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::DumpScreen d;
                         d.path = path_of(p, "path");
                         d.full = p.has("full");
                         d.pane_id = p.last("pane-id");
                         d.ansi = p.has("ansi");
                         d.expected_tab_id = u64_of(p, "expected-tab-id");
                         d.expected_tab_name = p.last("expected-tab-name");
                         d.expected_session_incarnation = p.last("expected-session-incarnation");
                         d.expected_tab_instance_id = p.last("expected-tab-instance-id");
                         return CliActionVariant{std::move(d)};
                     }});
        s.push_back(bare<cli::DumpLayout>("dump-layout", "Dump current layout to stdout"));
        s.push_back(bare<cli::SaveSession>("save-session", "Save the current session state to disk immediately"));
        s.push_back({"doctor-routes", "Show server route/caller counts, latency percentiles and timeout receipts",
                     {flag("json", 0, "Emit machine-readable JSON")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         return CliActionVariant{cli::DoctorRoutes{p.has("json")}};
                     }});
        s.push_back({"edit-scrollback", "Open the pane scrollback in your default editor",
                     {pane(TARGET_PANE_HELP), flag("ansi", 'a', "Preserve ANSI styling in the scrollback dump")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         return CliActionVariant{cli::EditScrollback{p.last("pane-id"), p.has("ansi")}};
                     }});
        s.push_back(pane_only<cli::ScrollUp>("scroll-up", "Scroll up in the focused pane"));
        s.push_back(pane_only<cli::ScrollDown>("scroll-down", "Scroll down in focus pane"));
        s.push_back(pane_only<cli::ScrollToBottom>("scroll-to-bottom", "Scroll down to bottom in focus pane"));
        s.push_back(pane_only<cli::ScrollToTop>("scroll-to-top", "Scroll up to top in focus pane"));
        s.push_back(pane_only<cli::PageScrollUp>("page-scroll-up", "Scroll up one page in focus pane"));
        s.push_back(pane_only<cli::PageScrollDown>("page-scroll-down", "Scroll down one page in focus pane"));
        s.push_back(pane_only<cli::HalfPageScrollUp>("half-page-scroll-up", "Scroll up half page in focus pane"));
        s.push_back(pane_only<cli::HalfPageScrollDown>("half-page-scroll-down", "Scroll down half page in focus pane"));
        s.push_back(pane_only<cli::ToggleFullscreen>("toggle-fullscreen",
                                                     "Toggle between fullscreen focus pane and normal layout"));
        s.push_back(bare<cli::TogglePaneFrames>("toggle-pane-frames", "Toggle frames around panes in the UI"));
        s.push_back(tab_only<cli::ToggleActiveSyncTab>(
            "toggle-active-sync-tab",
            "Toggle between sending text commands to all panes on the current tab and normal mode"));

        // Pane creation.
        {
            ArgSpec command{"command", K::Trailing, 0, "COMMAND", ""};
            std::vector<ArgSpec> a = {
                with(opt("direction", 'd', "Direction to open the new pane in", check_direction), {"floating", "plugin"}),
                with(opt("plugin", 'p', ""), {"command"}),
                command,
                opt("cwd", 0, "Change the working directory of the new pane"),
                flag("floating", 'f', "Open the new pane in floating mode"),
                with(flag("in-place", 'i', "Open the new pane in place of the current pane, temporarily suspending it"),
                     {"floating", "direction"}),
                with(flag("close-replaced-pane", 0,
                          "Close the replaced pane instead of suspending it (only effective with --in-place)"),
                     {}, {"in-place"}),
                opt("name", 'n', "Name of the new pane"),
                with(flag("close-on-exit", 'c', "Close the pane immediately when its command exits"), {}, {"command"}),
                with(flag("start-suspended", 's',
                          "Start the command suspended, only running after you first presses ENTER"),
                     {}, {"command"}),
                opt("configuration", 0, ""),
                flag("skip-plugin-cache", 0, ""),
            };
            for (auto& g : geometry(true)) a.push_back(g);
            a.push_back(with(flag("stacked", 0, ""), {"floating", "direction"}));
            a.push_back(with(flag("blocking", 'b', ""), {"block-until-exit-success", "block-until-exit-failure",
                                                           "block-until-exit"}));
            a.push_back(with(flag("block-until-exit-success", 0, ""), {"block-until-exit-failure", "block-until-exit"}));
            a.push_back(with(flag("block-until-exit-failure", 0, ""), {"block-until-exit"}));
            a.push_back(flag("block-until-exit", 0, ""));
            a.push_back(flag("near-current-pane", 0, ""));
            a.push_back(opt("borderless", 0, "", check_bool_text));
            a.push_back(with(tab(), {"near-current-pane", "in-place"}));
            s.push_back({"new-pane",
                         "Open a new pane in the specified direction [right|down] If no direction is specified, will "
                         "try to use the biggest available space. Returns: Created pane ID (format: terminal_<id> or "
                         "plugin_<id>)",
                         a,
                         [](const Parsed& p) -> CliResult<CliActionVariant> {
                             cli::NewPane n;
                             auto d = optional_direction(p);
                             if (!d) return Err(d.error());
                             n.direction = *d;
                             n.command = p.all("command");
                             n.plugin = p.last("plugin");
                             n.cwd = path_of(p, "cwd");
                             n.floating = p.has("floating");
                             n.in_place = p.has("in-place");
                             n.close_replaced_pane = p.has("close-replaced-pane");
                             n.name = p.last("name");
                             n.close_on_exit = p.has("close-on-exit");
                             n.start_suspended = p.has("start-suspended");
                             n.configuration = plugin_config_of(p, "configuration");
                             n.skip_plugin_cache = p.has("skip-plugin-cache");
                             if (auto g = read_floating_geometry(p, n); !g) return Err(g.error());
                             n.stacked = p.has("stacked");
                             n.blocking = p.has("blocking");
                             n.block_until_exit_success = p.has("block-until-exit-success");
                             n.block_until_exit_failure = p.has("block-until-exit-failure");
                             n.block_until_exit = p.has("block-until-exit");
                             n.near_current_pane = p.has("near-current-pane");
                             n.borderless = bool_of(p, "borderless");
                             n.tab_id = u64_of(p, "tab-id");
                             return CliActionVariant{std::move(n)};
                         }});
        }
        {
            std::vector<ArgSpec> a = {
                pos("file", "", true),
                with(opt("direction", 'd', "Direction to open the new pane in", check_direction), {"floating"}),
                opt("line-number", 'l', "Open the file in the specified line number", u64_check),
                flag("floating", 'f', "Open the new pane in floating mode"),
                with(flag("in-place", 'i', "Open the new pane in place of the current pane, temporarily suspending it"),
                     {"floating", "direction"}),
                with(flag("close-replaced-pane", 0,
                          "Close the replaced pane instead of suspending it (only effective with --in-place)"),
                     {}, {"in-place"}),
                opt("cwd", 0, "Change the working directory of the editor"),
            };
            for (auto& g : geometry(true)) a.push_back(g);
            a.push_back(flag("near-current-pane", 0, ""));
            a.push_back(opt("borderless", 'b', "", check_bool_text));
            a.push_back(with(tab(), {"near-current-pane", "in-place"}));
            s.push_back({"edit",
                         "Open the specified file in a new hy-loom pane with your default EDITOR Returns: Created pane "
                         "ID (format: terminal_<id>)",
                         a,
                         [](const Parsed& p) -> CliResult<CliActionVariant> {
                             cli::Edit e;
                             auto file = required_text(p, "file");
                             if (!file) return Err(file.error());
                             e.file = *file;
                             auto d = optional_direction(p);
                             if (!d) return Err(d.error());
                             e.direction = *d;
                             e.line_number = u64_of(p, "line-number");
                             e.floating = p.has("floating");
                             e.in_place = p.has("in-place");
                             e.close_replaced_pane = p.has("close-replaced-pane");
                             e.cwd = path_of(p, "cwd");
                             if (auto g = read_floating_geometry(p, e); !g) return Err(g.error());
                             e.near_current_pane = p.has("near-current-pane");
                             e.borderless = bool_of(p, "borderless");
                             e.tab_id = u64_of(p, "tab-id");
                             return CliActionVariant{std::move(e)};
                         }});
        }
        s.push_back({"switch-mode",
                     "Switch input mode of all connected clients [locked|pane|tab|resize|move|search|session]",
                     {pos("input-mode", "", true,
                          [](const std::string& v) -> std::optional<std::string> {
                              if (!input_mode_from_str(v)) return v;
                              return std::nullopt;
                          })},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto text = required_text(p, "input-mode");
                         if (!text) return Err(text.error());
                         auto mode = input_mode_from_str(*text);
                         if (!mode) return Err(invalid("input-mode", *text));
                         return CliActionVariant{cli::SwitchMode{*mode}};
                     }});
        s.push_back(pane_only<cli::TogglePaneEmbedOrFloating>(
            "toggle-pane-embed-or-floating", "Embed focused pane if floating or float focused pane if embedded"));
        s.push_back(tab_only<cli::ToggleFloatingPanes>(
            "toggle-floating-panes", "Toggle the visibility of all floating panes in the current Tab, open one if none exist"));
        s.push_back(tab_only<cli::ShowFloatingPanes>(
            "show-floating-panes", "Show all floating panes in the specified tab (or active tab if tab_id is not provided)", ""));
        s.push_back(tab_only<cli::HideFloatingPanes>(
            "hide-floating-panes", "Hide all floating panes in the specified tab (or active tab if tab_id is not provided)", ""));
        s.push_back(tab_only<cli::AreFloatingPanesVisible>(
            "are-floating-panes-visible", "Check if floating panes are visible in the specified tab (or active tab)", ""));
        s.push_back(pane_only<cli::ClosePane>("close-pane", "Close the focused pane"));
        s.push_back({"rename-pane", "Renames the focused pane", {pos("name", "", true), pane(TARGET_PANE_HELP)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto name = required_text(p, "name");
                         if (!name) return Err(name.error());
                         return CliActionVariant{cli::RenamePane{*name, p.last("pane-id")}};
                     }});
        s.push_back(pane_only<cli::UndoRenamePane>("undo-rename-pane", "Remove a previously set pane name"));
        s.push_back(bare<cli::GoToNextTab>("go-to-next-tab", "Go to the next tab"));
        s.push_back(bare<cli::GoToPreviousTab>("go-to-previous-tab", "Go to the previous tab"));
        s.push_back({"close-tab", "Close the current tab",
                     {tab(),
                      with(opt("expected-name", 0, "Close only if the tab's current name still matches this value"), {},
                           {"tab-id", "expected-session-incarnation"}),
                      with(opt("expected-session-incarnation", 0,
                               "Close only inside the exact server lifetime that exposed the tab ID"),
                           {}, {"tab-id", "expected-name", "expected-tab-instance-id"}),
                      with(opt("expected-tab-instance-id", 0, "Close only if the durable tab incarnation still matches"),
                           {}, {"tab-id", "expected-name", "expected-session-incarnation"}),
                      with(flag("gc-if-quiescent", 0,
                                "Garbage-collect the exact tab only if it is atomically proven inactive and quiescent"),
                           {}, {"tab-id", "expected-name", "expected-session-incarnation", "expected-tab-instance-id"})},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::CloseTab c;
                         c.tab_id = u64_of(p, "tab-id");
                         c.expected_name = p.last("expected-name");
                         c.expected_session_incarnation = p.last("expected-session-incarnation");
                         c.expected_tab_instance_id = p.last("expected-tab-instance-id");
                         c.gc_if_quiescent = p.has("gc-if-quiescent");
                         return CliActionVariant{std::move(c)};
                     }});
        s.push_back({"go-to-tab", "Go to tab with index [index]",
                     {pos("index", "", true, [](const std::string& v) { return check_unsigned(v, 4294967295ull); })},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto n = required_u64(p, "index", 4294967295ull);
                         if (!n) return Err(n.error());
                         return CliActionVariant{cli::GoToTab{static_cast<std::uint32_t>(*n)}};
                     }});
        s.push_back({"go-to-tab-name", "Go to tab with name [name]",
                     {pos("name", "", true), flag("create", 'c', "Create a tab if one does not exist")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto name = required_text(p, "name");
                         if (!name) return Err(name.error());
                         return CliActionVariant{cli::GoToTabName{*name, p.has("create")}};
                     }});
        s.push_back({"rename-tab", "Renames the focused tab", {pos("name", "", true), tab()},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto name = required_text(p, "name");
                         if (!name) return Err(name.error());
                         return CliActionVariant{cli::RenameTab{*name, u64_of(p, "tab-id")}};
                     }});
        s.push_back(tab_only<cli::UndoRenameTab>("undo-rename-tab", "Remove a previously set tab name"));
        auto id_pos = [] { return pos("id", "", true, u64_check); };
        s.push_back({"go-to-tab-by-id", "Go to tab with stable ID", {id_pos()},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto n = required_u64(p, "id", UINT64_MAX);
                         if (!n) return Err(n.error());
                         return CliActionVariant{cli::GoToTabById{*n}};
                     }});
        s.push_back({"close-tab-by-id", "Close tab with stable ID", {id_pos()},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto n = required_u64(p, "id", UINT64_MAX);
                         if (!n) return Err(n.error());
                         return CliActionVariant{cli::CloseTabById{*n}};
                     }});
        s.push_back({"rename-tab-by-id", "Rename tab by stable ID", {id_pos(), pos("name", "", true)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto n = required_u64(p, "id", UINT64_MAX);
                         if (!n) return Err(n.error());
                         auto name = required_text(p, "name");
                         if (!name) return Err(name.error());
                         return CliActionVariant{cli::RenameTabById{*n, *name}};
                     }});
        {
            ArgSpec initial{"initial-command", K::Trailing, 0, "INITIAL_COMMAND", "Initial command to run in the new tab"};
            s.push_back(
                {"new-tab",
                 "Create a new tab, optionally with a specified tab layout and name",
                 {with(opt("layout", 'l', "Layout to use for the new tab"), {"layout-string"}),
                  with(opt("layout-string", 0, "Raw KDL layout string to use directly (instead of a layout file path)"),
                       {"layout"}),
                  with(opt("layout-dir", 0, "Default folder to look for layouts"), {}, {"layout"}),
                  opt("name", 'n', "Name of the new tab"),
                  opt("cwd", 'c', "Change the working directory of the new tab"),
                  flag("after-base", 0,
                       "Insert the new tab directly right of the base (first) tab instead of appending it at the end "
                       "of the tab bar"),
                  flag("no-focus", 0,
                       "Create the tab without stealing focus \xE2\x80\x94 the operator stays on the tab they were "
                       "looking at. Worker spawns use this so run tabs land quietly beside the base card instead of "
                       "yanking the view away"),
                  initial,
                  with(opt("initial-plugin", 0, "Initial plugin to load in the new tab"), {"initial-command"}),
                  with(flag("close-on-exit", 0, "Close the pane immediately when its command exits"), {},
                       {"initial-command"}),
                  with(flag("start-suspended", 0,
                            "Start the command suspended, only running it after you first press ENTER"),
                       {}, {"initial-command"}),
                  with(flag("block-until-exit-success", 0,
                            "Block until the command exits successfully (exit status 0) OR its pane has been closed"),
                       {"block-until-exit-failure", "block-until-exit"}, {"initial-command"}),
                  with(flag("block-until-exit-failure", 0,
                            "Block until the command exits with failure (non-zero exit status) OR its pane has been "
                            "closed"),
                       {"block-until-exit"}, {"initial-command"}),
                  with(flag("block-until-exit", 0,
                            "Block until the command exits (regardless of exit status) OR its pane has been closed"),
                       {}, {"initial-command"})},
                 [](const Parsed& p) -> CliResult<CliActionVariant> {
                     cli::NewTab t;
                     t.layout = path_of(p, "layout");
                     t.layout_string = p.last("layout-string");
                     t.layout_dir = path_of(p, "layout-dir");
                     t.name = p.last("name");
                     t.cwd = path_of(p, "cwd");
                     t.after_base = p.has("after-base");
                     t.no_focus = p.has("no-focus");
                     t.initial_command = p.all("initial-command");
                     t.initial_plugin = p.last("initial-plugin");
                     t.close_on_exit = p.has("close-on-exit");
                     t.start_suspended = p.has("start-suspended");
                     t.block_until_exit_success = p.has("block-until-exit-success");
                     t.block_until_exit_failure = p.has("block-until-exit-failure");
                     t.block_until_exit = p.has("block-until-exit");
                     return CliActionVariant{std::move(t)};
                 }});
        }
        s.push_back({"move-tab", "Move the focused tab in the specified direction. [right|left]",
                     {pos("direction", "", true, check_direction), tab()},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto d = required_direction(p);
                         if (!d) return Err(d.error());
                         cli::MoveTab m;
                         m.direction = *d;
                         m.tab_id = u64_of(p, "tab-id");
                         return CliActionVariant{std::move(m)};
                     }});
        s.push_back(tab_only<cli::PreviousSwapLayout>("previous-swap-layout", ""));
        s.push_back(tab_only<cli::NextSwapLayout>("next-swap-layout", ""));
        s.push_back({"override-layout", "Override the layout of the active tab",
                     {with(opt("layout", 'l', "Layout to use"), {"layout-string"}),
                      with(opt("layout-string", 0, "Raw KDL layout string to use directly (instead of a layout file path)"),
                           {"layout"}),
                      opt("layout-dir", 0, "Default folder to look for layouts"),
                      flag("retain-existing-terminal-panes", 0,
                           "Retain existing terminal panes that do not fit in the layout (default: false)"),
                      flag("retain-existing-plugin-panes", 0,
                           "Retain existing plugin panes that do not fit with the layout default: false)"),
                      flag("apply-only-to-active-tab", 0,
                           "Only apply the layout to the active tab (uses just the first layout tab if it has multiple)"),
                      with(once("template-adoption-id", 0,
                                "Explicit idempotent adoption identity; reuse unchanged when reconciling"),
                           {"apply-only-to-active-tab"}, {"expected-template-generation"}),
                      with(once("expected-template-generation", 0,
                                "Generation returned by --template-status (scoped to this server lifetime)"),
                           {}, {"template-adoption-id"}),
                      flag("template-status", 0, "Query the current generation without changing any layout")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::OverrideLayout o;
                         o.layout = path_of(p, "layout");
                         o.layout_string = p.last("layout-string");
                         o.layout_dir = path_of(p, "layout-dir");
                         o.retain_existing_terminal_panes = p.has("retain-existing-terminal-panes");
                         o.retain_existing_plugin_panes = p.has("retain-existing-plugin-panes");
                         o.apply_only_to_active_tab = p.has("apply-only-to-active-tab");
                         o.template_adoption_id = p.last("template-adoption-id");
                         o.expected_template_generation = p.last("expected-template-generation");
                         o.template_status = p.has("template-status");
                         return CliActionVariant{std::move(o)};
                     }});
        s.push_back(bare<cli::QueryTabNames>("query-tab-names", "Query all tab names"));
        s.push_back({"start-or-reload-plugin", "",
                     {pos("url", "", true), opt("configuration", 'c', "Plugin configuration")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto url = required_text(p, "url");
                         if (!url) return Err(url.error());
                         return CliActionVariant{cli::StartOrReloadPlugin{*url, plugin_config_of(p, "configuration")}};
                     }});
        auto plugin_launch = [](bool focus, bool check_url) {
            ArgSpec url = pos("url", "", true);
            if (check_url) {
                url.check = [](const std::string& v) -> std::optional<std::string> {
                    auto parsed = parse_absolute_url(v);
                    if (!parsed) return parsed.error();
                    return std::nullopt;
                };
            }
            std::vector<ArgSpec> a = {flag("floating", 'f', ""), flag("in-place", 'i', ""),
                                      with(flag("close-replaced-pane", 0,
                                                "Close the replaced pane instead of suspending it (only effective with "
                                                "--in-place)"),
                                           {}, {"in-place"})};
            if (focus) a.push_back(flag("move-to-focused-tab", 'm', ""));
            a.push_back(url);
            a.push_back(opt("configuration", 'c', "Plugin configuration"));
            a.push_back(flag("skip-plugin-cache", 's', ""));
            a.push_back(with(opt("tab-id", 0, "Target a specific tab by ID", u64_check), {"in-place"}));
            return a;
        };
        s.push_back({"launch-or-focus-plugin", "Returns: Plugin pane ID (format: plugin_<id>) when creating or focusing plugin",
                     plugin_launch(true, false),
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::LaunchOrFocusPlugin l;
                         l.floating = p.has("floating");
                         l.in_place = p.has("in-place");
                         l.close_replaced_pane = p.has("close-replaced-pane");
                         l.move_to_focused_tab = p.has("move-to-focused-tab");
                         auto url = required_text(p, "url");
                         if (!url) return Err(url.error());
                         l.url = *url;
                         l.configuration = plugin_config_of(p, "configuration");
                         l.skip_plugin_cache = p.has("skip-plugin-cache");
                         l.tab_id = u64_of(p, "tab-id");
                         return CliActionVariant{std::move(l)};
                     }});
        s.push_back({"launch-plugin", "Returns: Plugin pane ID (format: plugin_<id>)", plugin_launch(false, true),
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::LaunchPlugin l;
                         l.floating = p.has("floating");
                         l.in_place = p.has("in-place");
                         l.close_replaced_pane = p.has("close-replaced-pane");
                         auto url = required_text(p, "url");
                         if (!url) return Err(url.error());
                         if (auto parsed = parse_absolute_url(*url); !parsed) return Err(invalid("url", parsed.error()));
                         l.url = *url;
                         l.configuration = plugin_config_of(p, "configuration");
                         l.skip_plugin_cache = p.has("skip-plugin-cache");
                         l.tab_id = u64_of(p, "tab-id");
                         return CliActionVariant{std::move(l)};
                     }});
        s.push_back({"rename-session", "", {pos("name", "", true)},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto name = required_text(p, "name");
                         if (!name) return Err(name.error());
                         return CliActionVariant{cli::RenameSession{*name}};
                     }});
        s.push_back({"pipe", "Send data to one or more plugins, launch them if they are not running",
                     {opt("name", 'n', "The name of the pipe"), pos("payload", "The data to send down this pipe (if blank, will listen to STDIN)", false),
                      opt("args", 'a', "The args of the pipe"),
                      opt("plugin", 'p',
                          "The plugin url (eg. file:/tmp/my-plugin.wasm) to direct this pipe to, if not specified, will "
                          "be sent to all plugins, if specified and is not running, the plugin will be launched"),
                      opt("plugin-configuration", 'c',
                          "The plugin configuration (note: the same plugin with different configuration is considered "
                          "a different plugin for the purposes of determining the pipe destination)"),
                      flag("force-launch-plugin", 'l', "Launch a new plugin even if one is already running"),
                      flag("skip-plugin-cache", 's', "If launching a new plugin, skip cache and force-compile the plugin"),
                      opt("floating-plugin", 'f', "If launching a plugin, should it be floating or not, defaults to floating",
                          check_bool_text),
                      with(opt("in-place-plugin", 'i', "If launching a plugin, launch it in-place (on top of the current pane)",
                               check_bool_text),
                           {"floating-plugin"}),
                      opt("plugin-cwd", 'w', "If launching a plugin, specify its working directory"),
                      opt("plugin-title", 't', "If launching a plugin, specify its pane title")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::Pipe pi;
                         pi.name = p.last("name");
                         pi.payload = p.last("payload");
                         pi.args = plugin_config_of(p, "args");
                         pi.plugin = p.last("plugin");
                         pi.plugin_configuration = plugin_config_of(p, "plugin-configuration");
                         pi.force_launch_plugin = p.has("force-launch-plugin");
                         pi.skip_plugin_cache = p.has("skip-plugin-cache");
                         pi.floating_plugin = bool_of(p, "floating-plugin");
                         pi.in_place_plugin = bool_of(p, "in-place-plugin");
                         pi.plugin_cwd = path_of(p, "plugin-cwd");
                         pi.plugin_title = p.last("plugin-title");
                         return CliActionVariant{std::move(pi)};
                     }});
        s.push_back(bare<cli::ListClients>("list-clients", ""));
        s.push_back({"list-panes", "List all panes in the current session",
                     {flag("tab", 't', "Include tab information (name, position, ID)"),
                      flag("command", 'c', "Include running command information"),
                      flag("state", 's', "Include pane state (focused, floating, exited, etc.)"),
                      flag("geometry", 'g', "Include geometry (position, size)"),
                      flag("all", 'a', "Include all available fields"), flag("json", 'j', "Output as JSON")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         return CliActionVariant{cli::ListPanes{p.has("tab"), p.has("command"), p.has("state"),
                                                                p.has("geometry"), p.has("all"), p.has("json")}};
                     }});
        s.push_back({"list-tabs", "List all tabs with their information",
                     {flag("state", 's', "Include state information (active, fullscreen, sync, floating visibility)"),
                      flag("dimensions", 'd', "Include dimension information (viewport, display area)"),
                      flag("panes", 'p', "Include pane counts"),
                      flag("layout", 'l', "Include layout information (swap layout name and dirty state)"),
                      flag("all", 'a', "Include all available fields"), flag("json", 'j', "Output as JSON")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         return CliActionVariant{cli::ListTabs{p.has("state"), p.has("dimensions"), p.has("panes"),
                                                               p.has("layout"), p.has("all"), p.has("json")}};
                     }});
        s.push_back({"current-tab-info", "Get information about the currently active tab",
                     {flag("json", 'j', "Output as JSON with full TabInfo")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         return CliActionVariant{cli::CurrentTabInfo{p.has("json")}};
                     }});
        s.push_back(pane_only<cli::TogglePanePinned>("toggle-pane-pinned", ""));
        ArgSpec pane_ids{"pane-ids", K::Trailing, 0, "PANE_IDS", ""};
        pane_ids.required = true;
        s.push_back({"stack-panes",
                     "Stack pane ids Ids are a space separated list of pane ids. They should either be in the form of "
                     "`terminal_<int>` (eg. terminal_1), `plugin_<int>` (eg. plugin_1) or bare integers in which case "
                     "they'll be considered terminals (eg. 1 is the equivalent of terminal_1)",
                     {pane_ids},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto ids = p.all("pane-ids");
                         if (ids.empty()) return Err(missing_argument("pane-ids"));
                         return CliActionVariant{cli::StackPanes{ids}};
                     }});
        {
            ArgSpec pane_req = opt("pane-id", 'p', "The pane_id of the floating pane, eg.  terminal_1, plugin_2 or 3 (equivalent to terminal_3)");
            pane_req.required = true;
            std::vector<ArgSpec> a = {pane_req};
            for (auto& g : geometry(false)) a.push_back(g);
            a.push_back(opt("borderless", 'b',
                            "change this pane to be with/without a border (warning: will make it impossible to move "
                            "with the mouse if without a border)",
                            check_bool_text));
            s.push_back({"change-floating-pane-coordinates", "", a,
                         [](const Parsed& p) -> CliResult<CliActionVariant> {
                             cli::ChangeFloatingPaneCoordinates c;
                             auto id = required_text(p, "pane-id");
                             if (!id) return Err(id.error());
                             c.pane_id = *id;
                             if (auto g = read_floating_geometry(p, c); !g) return Err(g.error());
                             c.borderless = bool_of(p, "borderless");
                             return CliActionVariant{std::move(c)};
                         }});
        }
        auto required_pane = [] {
            ArgSpec a = opt("pane-id", 'p', INPUT_PANE_HELP);
            a.required = true;
            return a;
        };
        s.push_back({"toggle-pane-borderless", "", {required_pane()},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto id = required_text(p, "pane-id");
                         if (!id) return Err(id.error());
                         return CliActionVariant{cli::TogglePaneBorderless{*id}};
                     }});
        s.push_back({"set-pane-borderless", "",
                     {required_pane(),
                      flag("borderless", 'b', "Whether the pane should be borderless (flag present) or bordered (flag absent)")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto id = required_text(p, "pane-id");
                         if (!id) return Err(id.error());
                         return CliActionVariant{cli::SetPaneBorderless{*id, p.has("borderless")}};
                     }});
        s.push_back(bare<cli::Detach>("detach", "Detach from the current session"));
        s.push_back(bare<cli::SetDarkTheme>("set-dark-theme", "Switch the theme to dark (uses configured `theme_dark`)"));
        s.push_back(bare<cli::SetLightTheme>("set-light-theme", "Switch the theme to light (uses configured `theme_light`)"));
        s.push_back(bare<cli::ToggleTheme>(
            "toggle-theme", "Toggle between dark and light themes (used configured `theme_dark` and `theme_light`)"));
        s.push_back({"switch-session", "Switch to a different session",
                     {pos("name", "", true), once("tab-position", 0, "Optional tab position to focus", u64_check),
                      once("pane-id", 0,
                           "Optional pane ID to focus (eg. \"terminal_1\" for terminal pane with id 1, or \"plugin_2\" "
                           "for plugin pane with id 2)"),
                      with(opt("layout", 'l',
                               "Layout to apply when switching to the session (relative paths start at layout-dir)"),
                           {"layout-string"}),
                      with(opt("layout-string", 0, "Raw KDL layout string to use directly"), {"layout"}),
                      with(opt("layout-dir", 0, "Default folder to look for layouts"), {}, {"layout"}),
                      opt("cwd", 'c', "Change the working directory when switching")},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         cli::SwitchSession s;
                         auto name = required_text(p, "name");
                         if (!name) return Err(name.error());
                         s.name = *name;
                         if (auto v = p.last("tab-position")) {
                             auto n = parse_unsigned(*v, UINT64_MAX);
                             if (!n) return Err(invalid("tab-position", n.error()));
                             s.tab_position = *n;
                         }
                         s.pane_id = p.last("pane-id");
                         s.layout = path_of(p, "layout");
                         s.layout_string = p.last("layout-string");
                         s.layout_dir = path_of(p, "layout-dir");
                         s.cwd = path_of(p, "cwd");
                         return CliActionVariant{std::move(s)};
                     }});
        s.push_back({"set-pane-color", "Set the default foreground/background color of a pane",
                     {opt("pane-id", 'p',
                          "The pane_id of the pane, eg. terminal_1, plugin_2 or 3 (equivalent to terminal_3). Defaults "
                          "to $HY_LOOM_PANE_ID, then $KORRIN_PANE_ID, if not provided"),
                      opt("fg", 0, "Foreground color (e.g. \"#00e000\", \"rgb:00/e0/00\")"),
                      opt("bg", 0, "Background color (e.g. \"#001a3a\", \"rgb:00/1a/3a\")"),
                      with(flag("reset", 0, "Reset pane colors to terminal defaults"), {"fg", "bg"})},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         return CliActionVariant{
                             cli::SetPaneColor{p.last("pane-id"), p.last("fg"), p.last("bg"), p.has("reset")}};
                     }});
        s.push_back(bare<cli::PanelsNext>("panels-next", "Focus the next visible panel of the active tab, wrapping N/N -> 1/N"));
        s.push_back(bare<cli::PanelsPrevious>("panels-previous",
                                              "Focus the previous visible panel of the active tab, wrapping 1/N -> N/N"));
        s.push_back({"panels-set-scope",
                     "Re-scope the focused panel: Global survives every guest visit, Project binds to current guest",
                     {pos("scope", "", true,
                          [](const std::string& v) -> std::optional<std::string> {
                              auto k = panel_scope_from_str(v);
                              if (!k) return k.error();
                              return std::nullopt;
                          })},
                     [](const Parsed& p) -> CliResult<CliActionVariant> {
                         auto text = p.last("scope");
                         if (!text) return Err(missing_argument("scope"));
                         auto k = panel_scope_from_str(*text);
                         if (!k) return Err(invalid("scope", k.error()));
                         return CliActionVariant{cli::PanelsSetScope{*k}};
                     }});
        return s;
    }();
    return entries;
}

}  // namespace

void declare_action_subcommands(CLI::App& action, std::map<std::string, DeclaredArgs>& declared) {
    for (const auto& entry : action_specs()) {
        CLI::App* sub = action.add_subcommand(entry.name, entry.about);
        declared[entry.name].declare(*sub, entry.args);
    }
}

CliResult<korrin::CliAction> cli_action_from_parsed(const Parsed& action) {
    if (!action.subcommand) {
        return Err(UsageError{UsageError::Kind::MissingSubcommand, "A subcommand is required but one was not provided."});
    }
    for (const auto& entry : action_specs()) {
        if (entry.name != *action.subcommand) continue;
        static const Parsed empty;
        auto v = entry.decode(action.sub ? *action.sub : empty);
        if (!v) return Err(v.error());
        return korrin::CliAction{std::move(*v)};
    }
    return Err(UsageError{UsageError::Kind::UnrecognizedSubcommand,
                          fmt::format("The subcommand '{}' wasn't recognized", *action.subcommand)});
}

}  // namespace korrin::cli
