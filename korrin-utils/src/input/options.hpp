// The 48 top-level settings of the configuration, each optional and without
// defaults of its own; their KDL reader, writer and merging.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/input_mode.hpp"
#include "input/config_error.hpp"
#include "kdl/document.hpp"
#include "result.hpp"

namespace korrin {

enum class OnForceClose : std::uint8_t { Quit, Detach };
enum class Clipboard : std::uint8_t { System, Primary };

// Fails with "No such clipboard: {}".
Result<Clipboard, std::string> clipboard_from_str(std::string_view text);

// An IPv4 or IPv6 address.
struct IpAddr {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};

    // Dotted decimal (no leading zeros) or the standard IPv6 text form.
    static std::optional<IpAddr> parse(std::string_view text);
    // Dotted decimal, or the compressed IPv6 form.
    std::string to_string() const;
    bool is_loopback() const;
    friend bool operator==(const IpAddr&, const IpAddr&) = default;
};

struct Options {
    std::optional<bool> simplified_ui;
    std::optional<std::string> theme;
    std::optional<std::string> theme_dark;
    std::optional<std::string> theme_light;
    std::optional<InputMode> default_mode;
    std::optional<std::filesystem::path> default_shell;
    std::optional<std::filesystem::path> default_cwd;
    std::optional<std::filesystem::path> default_layout;
    std::optional<std::filesystem::path> layout_dir;
    std::optional<std::filesystem::path> theme_dir;
    std::optional<bool> mouse_mode;
    std::optional<bool> pane_frames;
    std::optional<bool> mirror_session;
    std::optional<OnForceClose> on_force_close;
    std::optional<std::uint64_t> scroll_buffer_size;
    std::optional<std::uint64_t> auto_lock_after_seconds;
    std::optional<std::string> copy_command;
    std::optional<Clipboard> copy_clipboard;
    std::optional<bool> copy_on_select;
    std::optional<bool> osc8_hyperlinks;
    std::optional<std::filesystem::path> scrollback_editor;
    std::optional<std::string> session_name;
    std::optional<bool> attach_to_session;
    std::optional<bool> auto_layout;
    std::optional<bool> session_serialization;
    std::optional<bool> serialize_pane_viewport;
    std::optional<std::uint64_t> scrollback_lines_to_serialize;
    std::optional<bool> styled_underlines;
    std::optional<std::uint64_t> serialization_interval;
    std::optional<bool> disable_session_metadata;
    std::optional<bool> support_kitty_keyboard_protocol;
    std::optional<bool> web_server;
    std::optional<WebSharing> web_sharing;
    std::optional<bool> stacked_resize;
    std::optional<bool> show_startup_tips;
    std::optional<bool> show_release_notes;
    std::optional<bool> advanced_mouse_actions;
    std::optional<bool> mouse_hover_effects;
    std::optional<bool> visual_bell;
    std::optional<bool> focus_follows_mouse;
    std::optional<bool> mouse_click_through;
    std::optional<IpAddr> web_server_ip;
    std::optional<std::uint16_t> web_server_port;
    std::optional<std::filesystem::path> web_server_cert;
    std::optional<std::filesystem::path> web_server_key;
    std::optional<bool> enforce_https_for_localhost;
    std::optional<std::string> post_command_discovery_hook;
    std::optional<std::uint64_t> client_async_worker_tasks;

    friend bool operator==(const Options&, const Options&) = default;

    // Reads the options from the top-level nodes of one document.
    static ConfigResult<Options> from_kdl(const std::vector<hy::kdl::Node>& nodes);
    // Each field: `other`'s value when set, else this one's.
    Options merge(Options other) const;
    // Command-line options over these: every option the command line sets
    // wins, booleans included.
    Options merge_from_cli(Options other) const;
    // The 48 option nodes, each with its documentation block; unset options
    // are written as commented-out examples.
    std::vector<hy::kdl::Node> to_kdl() const;
    // "Options { simplified_ui: None, ... }", fields in declaration order.
    std::string debug() const;
};

// Pointers to the fields, one alternative per field type.
using OptionField = std::variant<std::optional<bool> Options::*, std::optional<std::string> Options::*,
                                 std::optional<std::filesystem::path> Options::*,
                                 std::optional<std::uint64_t> Options::*, std::optional<std::uint16_t> Options::*,
                                 std::optional<InputMode> Options::*, std::optional<OnForceClose> Options::*,
                                 std::optional<Clipboard> Options::*, std::optional<WebSharing> Options::*,
                                 std::optional<IpAddr> Options::*>;

struct OptionDescriptor {
    std::string_view key;
    OptionField field;
};

// The 48 options in declaration order.
const std::array<OptionDescriptor, 48>& option_descriptors();
const OptionDescriptor* find_option(std::string_view key);

// The base address of the browser-terminal server.
std::string web_server_base_url_from_config(Options options);

}  // namespace korrin
