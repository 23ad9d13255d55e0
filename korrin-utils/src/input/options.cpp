#include "input/options.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"
#include "kdl/writer.hpp"
#include "text_util.hpp"

namespace korrin {

namespace fs = std::filesystem;
using hy::kdl::Node;
using hy::kdl::Value;

Result<Clipboard, std::string> clipboard_from_str(std::string_view text) {
    if (text == "system" || text == "System") return Clipboard::System;
    if (text == "primary" || text == "Primary") return Clipboard::Primary;
    return Err("No such clipboard: " + std::string(text));
}

std::optional<IpAddr> IpAddr::parse(std::string_view text) {
    const std::string s(text);
    if (s.find('\0') != std::string::npos) return std::nullopt;
    IpAddr a;
    // inet_pton accepts exactly dotted decimal for IPv4; leading zeros are
    // refused separately since some C libraries take them.
    if (s.find(':') == std::string::npos) {
        std::size_t start = 0;
        int parts = 0;
        while (true) {
            auto dot = s.find('.', start);
            std::string part = s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
            for (char c : part) {
                if (c < '0' || c > '9') return std::nullopt;
            }
            if (std::stoi(part) > 255) return std::nullopt;
            a.bytes[static_cast<std::size_t>(parts)] = static_cast<std::uint8_t>(std::stoi(part));
            ++parts;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        if (parts != 4) return std::nullopt;
        return a;
    }
    in6_addr addr{};
    if (::inet_pton(AF_INET6, s.c_str(), &addr) != 1) return std::nullopt;
    a.v6 = true;
    std::memcpy(a.bytes.data(), &addr, 16);
    return a;
}

std::string IpAddr::to_string() const {
    if (!v6) {
        return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
               std::to_string(bytes[3]);
    }
    char buf[INET6_ADDRSTRLEN];
    in6_addr addr{};
    std::memcpy(&addr, bytes.data(), 16);
    ::inet_ntop(AF_INET6, &addr, buf, sizeof buf);
    return buf;
}

bool IpAddr::is_loopback() const {
    if (!v6) return bytes[0] == 127;
    for (std::size_t i = 0; i < 15; ++i) {
        if (bytes[i] != 0) return false;
    }
    return bytes[15] == 1;
}

const std::array<OptionDescriptor, 48>& option_descriptors() {
    static const std::array<OptionDescriptor, 48> table = {{
        {"simplified_ui", &Options::simplified_ui},
        {"theme", &Options::theme},
        {"theme_dark", &Options::theme_dark},
        {"theme_light", &Options::theme_light},
        {"default_mode", &Options::default_mode},
        {"default_shell", &Options::default_shell},
        {"default_cwd", &Options::default_cwd},
        {"default_layout", &Options::default_layout},
        {"layout_dir", &Options::layout_dir},
        {"theme_dir", &Options::theme_dir},
        {"mouse_mode", &Options::mouse_mode},
        {"pane_frames", &Options::pane_frames},
        {"mirror_session", &Options::mirror_session},
        {"on_force_close", &Options::on_force_close},
        {"scroll_buffer_size", &Options::scroll_buffer_size},
        {"auto_lock_after_seconds", &Options::auto_lock_after_seconds},
        {"copy_command", &Options::copy_command},
        {"copy_clipboard", &Options::copy_clipboard},
        {"copy_on_select", &Options::copy_on_select},
        {"osc8_hyperlinks", &Options::osc8_hyperlinks},
        {"scrollback_editor", &Options::scrollback_editor},
        {"session_name", &Options::session_name},
        {"attach_to_session", &Options::attach_to_session},
        {"auto_layout", &Options::auto_layout},
        {"session_serialization", &Options::session_serialization},
        {"serialize_pane_viewport", &Options::serialize_pane_viewport},
        {"scrollback_lines_to_serialize", &Options::scrollback_lines_to_serialize},
        {"styled_underlines", &Options::styled_underlines},
        {"serialization_interval", &Options::serialization_interval},
        {"disable_session_metadata", &Options::disable_session_metadata},
        {"support_kitty_keyboard_protocol", &Options::support_kitty_keyboard_protocol},
        {"web_server", &Options::web_server},
        {"web_sharing", &Options::web_sharing},
        {"stacked_resize", &Options::stacked_resize},
        {"show_startup_tips", &Options::show_startup_tips},
        {"show_release_notes", &Options::show_release_notes},
        {"advanced_mouse_actions", &Options::advanced_mouse_actions},
        {"mouse_hover_effects", &Options::mouse_hover_effects},
        {"visual_bell", &Options::visual_bell},
        {"focus_follows_mouse", &Options::focus_follows_mouse},
        {"mouse_click_through", &Options::mouse_click_through},
        {"web_server_ip", &Options::web_server_ip},
        {"web_server_port", &Options::web_server_port},
        {"web_server_cert", &Options::web_server_cert},
        {"web_server_key", &Options::web_server_key},
        {"enforce_https_for_localhost", &Options::enforce_https_for_localhost},
        {"post_command_discovery_hook", &Options::post_command_discovery_hook},
        {"client_async_worker_tasks", &Options::client_async_worker_tasks},
    }};
    return table;
}

const OptionDescriptor* find_option(std::string_view key) {
    for (const auto& d : option_descriptors()) {
        if (d.key == key) return &d;
    }
    return nullptr;
}

namespace {

constexpr std::array<std::string_view, 48> READING_ORDER = {
    "on_force_close", "simplified_ui", "default_shell", "default_cwd", "pane_frames", "auto_layout", "theme",
    "theme_dark", "theme_light", "default_mode", "default_layout", "layout_dir", "theme_dir", "mouse_mode",
    "scroll_buffer_size", "auto_lock_after_seconds", "copy_command", "copy_clipboard", "copy_on_select",
    "osc8_hyperlinks", "scrollback_editor", "mirror_session", "session_name", "attach_to_session",
    "session_serialization", "serialize_pane_viewport", "scrollback_lines_to_serialize", "styled_underlines",
    "serialization_interval", "disable_session_metadata", "support_kitty_keyboard_protocol", "web_server",
    "web_sharing", "stacked_resize", "show_startup_tips", "show_release_notes", "advanced_mouse_actions",
    "mouse_hover_effects", "web_server_ip", "web_server_port", "web_server_cert", "web_server_key",
    "enforce_https_for_localhost", "post_command_discovery_hook", "client_async_worker_tasks", "visual_bell",
    "focus_follows_mouse", "mouse_click_through",
};

std::string written(const Value& v) { return hy::kdl::write_value(v); }

// Reads one option node into its field.
struct OptionReader {
    const Node& node;
    const Value& value;
    std::string key;

    ConfigError node_error(const std::string& message) const { return kdl_error_at(message, node); }
    ConfigError value_error(const std::string& message) const { return kdl_error_at(message, value.span); }

    ConfigResult<std::string> string_value() const {
        const auto* s = value.as_string();
        if (s == nullptr) return Err(node_error("Property " + key + " must be a string, found: " + written(value)));
        return *s;
    }
    ConfigResult<std::int64_t> integer_value() const {
        auto n = value.is_integer() ? kdlu::int_bits(value) : std::nullopt;
        if (!n) return Err(node_error("Property " + key + " must be numeric, found " + written(value)));
        return *n;
    }

    ConfigResult<bool> read(std::optional<bool>& out) const {
        auto b = value.as_bool();
        if (!b) return Err(node_error("Property " + key + " must be true or false, found " + written(value)));
        out = *b;
        return true;
    }
    ConfigResult<bool> read(std::optional<std::string>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        out = *s;
        return true;
    }
    ConfigResult<bool> read(std::optional<fs::path>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        out = fs::path(*s);
        return true;
    }
    ConfigResult<bool> read(std::optional<std::uint64_t>& out) const {
        auto n = integer_value();
        if (!n) return Err(n.error());
        if (key == "client_async_worker_tasks" && *n < 0) {
            return Err(value_error("Number of client async worker tasks must be greater than 0, found '" +
                                   std::to_string(*n) + "'"));
        }
        // A negative count would wrap to an enormous one.
        if (*n < 0) {
            return Err(value_error("Property " + key + " must be a non-negative integer, found '" +
                                   std::to_string(*n) + "'"));
        }
        out = static_cast<std::uint64_t>(*n);
        return true;
    }
    ConfigResult<bool> read(std::optional<std::uint16_t>& out) const {
        auto n = integer_value();
        if (!n) return Err(n.error());
        // Narrowing would silently pick another port.
        if (*n < 0 || *n > 0xffff) {
            return Err(value_error("Property " + key + " must be between 0 and 65535, found '" +
                                   std::to_string(*n) + "'"));
        }
        out = static_cast<std::uint16_t>(*n);
        return true;
    }
    ConfigResult<bool> read(std::optional<InputMode>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        auto m = input_mode_from_str(*s);
        if (!m) return Err(value_error("Invalid input mode: '" + *s + "'"));
        out = *m;
        return true;
    }
    ConfigResult<bool> read(std::optional<OnForceClose>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        if (*s == "quit") {
            out = OnForceClose::Quit;
        } else if (*s == "detach") {
            out = OnForceClose::Detach;
        } else {
            return Err(value_error("Invalid value for on_force_close: '" + *s + "'"));
        }
        return true;
    }
    ConfigResult<bool> read(std::optional<Clipboard>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        auto c = clipboard_from_str(*s);
        if (!c) return Err(value_error("Invalid value for copy_clipboard: '" + *s + "'"));
        out = *c;
        return true;
    }
    ConfigResult<bool> read(std::optional<WebSharing>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        auto w = web_sharing_from_str(*s);
        if (!w) return Err(value_error("Invalid value for web_sharing: '" + *s + "'"));
        out = *w;
        return true;
    }
    ConfigResult<bool> read(std::optional<IpAddr>& out) const {
        auto s = string_value();
        if (!s) return Err(s.error());
        auto a = IpAddr::parse(*s);
        if (!a) return Err(value_error("Invalid value for web_server_ip: '" + *s + "'"));
        out = *a;
        return true;
    }
};

}  // namespace

ConfigResult<Options> Options::from_kdl(const std::vector<Node>& nodes) {
    Options out;
    for (auto key : READING_ORDER) {
        const Node* node = kdlu::first_named(nodes, key);
        if (node == nullptr) continue;
        if (node->entries.empty()) {
            return Err(kdl_error_at("Property " + std::string(key) + " must have a value", *node));
        }
        OptionReader reader{*node, node->entries.front().value, std::string(key)};
        auto ok = std::visit([&](auto field) { return reader.read(out.*field); }, find_option(key)->field);
        if (!ok) return Err(ok.error());
    }
    return out;
}

Options Options::merge(Options other) const {
    Options out = *this;
    for (const auto& d : option_descriptors()) {
        std::visit(
            [&](auto field) {
                if (other.*field) out.*field = std::move(other.*field);
            },
            d.field);
    }
    return out;
}

Options Options::merge_from_cli(Options other) const { return merge(std::move(other)); }

std::string web_server_base_url_from_config(Options options) {
    IpAddr ip = options.web_server_ip.value_or(*IpAddr::parse("127.0.0.1"));
    std::uint16_t port = options.web_server_port.value_or(8082);
    const bool plain = (!options.web_server_cert || !options.web_server_key) && ip.is_loopback() &&
                       options.enforce_https_for_localhost != true;
    std::string host = ip.v6 ? "[" + ip.to_string() + "]" : ip.to_string();
    return std::string(plain ? "http" : "https") + "://" + host + ":" + std::to_string(port);
}

}  // namespace korrin
