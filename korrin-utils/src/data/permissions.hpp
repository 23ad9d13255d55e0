// Plugin permissions, pipe messages, pane render reports and the other small
// plugin-facing values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "data/pane_id.hpp"
#include "data/plugin_names.hpp"
#include "position.hpp"

namespace korrin {

enum class PermissionType : std::uint8_t {
    ReadApplicationState, ChangeApplicationState, OpenFiles, RunCommands, OpenTerminalsOrPlugins,
    WriteToStdin, WebAccess, ReadCliPipes, MessageAndLaunchOtherPlugins, Reconfigure, FullHdAccess,
    StartWebServer, InterceptInput, ReadPaneContents, RunActionsAsUser, WriteToClipboard,
    ReadSessionEnvironmentVariables,
};

inline constexpr std::array<std::string_view, 17> PERMISSION_NAMES = {
    "ReadApplicationState", "ChangeApplicationState", "OpenFiles", "RunCommands", "OpenTerminalsOrPlugins",
    "WriteToStdin", "WebAccess", "ReadCliPipes", "MessageAndLaunchOtherPlugins", "Reconfigure", "FullHdAccess",
    "StartWebServer", "InterceptInput", "ReadPaneContents", "RunActionsAsUser", "WriteToClipboard",
    "ReadSessionEnvironmentVariables",
};

inline std::string_view to_string(PermissionType p) { return PERMISSION_NAMES[static_cast<std::size_t>(p)]; }
std::optional<PermissionType> permission_from_str(std::string_view name);
// Numbers 0 to 16 kept in order, every other number skipped.
std::vector<PermissionType> permissions_from_numbers(const std::vector<std::int32_t>& numbers);

enum class PermissionStatus : std::uint8_t { Granted, Denied };
enum class HttpVerb : std::uint8_t { Get, Post, Put, Delete };
enum class HostTerminalThemeMode : std::uint8_t { Dark, Light };

struct PipeSource {
    struct Cli {
        std::string pipe_id;
        friend bool operator==(const Cli&, const Cli&) = default;
    };
    struct Plugin {
        std::uint32_t plugin_id;
        friend bool operator==(const Plugin&, const Plugin&) = default;
    };
    struct Keybind {
        friend bool operator==(const Keybind&, const Keybind&) = default;
    };
    std::variant<Cli, Plugin, Keybind> value;
    friend bool operator==(const PipeSource&, const PipeSource&) = default;
};

struct PipeRouting {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t c = 0;
    friend bool operator==(const PipeRouting&, const PipeRouting&) = default;
};

struct PipeMessage {
    PipeSource source;
    std::string name;
    std::optional<std::string> payload;
    std::map<std::string, std::string> args;
    bool is_private = false;
    // Room for the plugin thread's routing; absent when built by `make`.
    std::optional<PipeRouting> routing;

    static PipeMessage make(PipeSource source, std::string name, std::optional<std::string> payload,
                            std::optional<std::map<std::string, std::string>> args, bool is_private) {
        return PipeMessage{std::move(source), std::move(name), std::move(payload), args ? std::move(*args) : std::map<std::string, std::string>{}, is_private, {}};
    }
    friend bool operator==(const PipeMessage&, const PipeMessage&) = default;
};

struct SelectedText {
    Position start;
    Position end;
    friend bool operator==(const SelectedText&, const SelectedText&) = default;
};

struct PaneContents {
    std::vector<std::string> lines_above_viewport;
    std::vector<std::string> lines_below_viewport;
    std::vector<std::string> viewport;
    std::optional<SelectedText> selected_text;
    friend bool operator==(const PaneContents&, const PaneContents&) = default;
};

struct PaneRenderReport {
    std::unordered_map<std::uint16_t, std::unordered_map<PaneId, PaneContents>> all_pane_contents;
    std::unordered_map<std::uint16_t, std::unordered_map<PaneId, PaneContents>> all_pane_contents_with_ansi;

    void add_pane_contents(const std::vector<std::uint16_t>& client_ids, PaneId pane_id, const PaneContents& contents);
    void add_pane_contents_with_ansi(const std::vector<std::uint16_t>& client_ids, PaneId pane_id,
                                     const PaneContents& contents);
};

}  // namespace korrin
