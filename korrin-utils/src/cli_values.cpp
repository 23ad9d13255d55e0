#include <arpa/inet.h>

#include <fmt/format.h>
#include <limits>
#include <string>

#include "cli.hpp"
#include "consts.hpp"

namespace korrin::cli {

Result<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return Err(std::string("cannot parse integer from empty string"));
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return Err(std::string("invalid digit found in string"));
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return Err(std::string("invalid digit found in string"));
        unsigned d = static_cast<unsigned>(c - '0');
        if (!overflow && (value > (max - d) / 10)) overflow = true;
        if (!overflow) value = value * 10 + d;
    }
    if (overflow) return Err(std::string("number too large to fit in target type"));
    return value;
}

namespace {

UsageError invalid_value(std::string_view label, const std::string& reason) {
    return UsageError{UsageError::Kind::ValueValidation, fmt::format("Invalid value for {}: {}", label, reason)};
}

}  // namespace

CliResult<std::uint16_t> parse_u16(std::string_view text) {
    auto v = parse_unsigned(text, std::numeric_limits<std::uint16_t>::max());
    if (!v) return Err(invalid_value("--port", v.error()));
    return static_cast<std::uint16_t>(*v);
}

CliResult<std::uint64_t> parse_u64(std::string_view text, std::string_view label) {
    auto v = parse_unsigned(text, std::numeric_limits<std::uint64_t>::max());
    if (!v) return Err(invalid_value(label, v.error()));
    return *v;
}

CliResult<std::size_t> parse_usize(std::string_view text) {
    auto v = parse_unsigned(text, std::numeric_limits<std::size_t>::max());
    if (!v) return Err(invalid_value("--scrollback", v.error()));
    return static_cast<std::size_t>(*v);
}

Result<bool, std::string> parse_bool_text(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return Err(std::string("provided string was not `true` or `false`"));
}

bool is_ip_address(std::string_view text) {
    std::string s(text);
    unsigned char buf[16];
    if (::inet_pton(AF_INET, s.c_str(), buf) == 1) return true;
    return ::inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

namespace {

// The name as a quoted text with backslash escapes inside.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (unsigned char c : name) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

Result<std::string, std::string> validate_session_in(std::string_view name, const fs::path& socket_dir) {
    const std::string dir = socket_dir.string();
    std::string joined;
    if (!name.empty() && name.front() == '/') {
        joined = std::string(name);
    } else {
        joined = dir;
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += name;
    }
    if (joined.size() >= SOCKET_PATH_LIMIT) {
        std::size_t prefix = dir.size() + ((dir.empty() || dir.back() != '/') ? 1 : 0);
        std::size_t room = prefix >= SOCKET_PATH_LIMIT - 1 ? 0 : SOCKET_PATH_LIMIT - 1 - prefix;
        return Err(fmt::format(
            "session name {} is {} characters; Unix socket path would be {} bytes (limit {}). Socket dir {} leaves {} "
            "characters for the name. On macOS use HY_LOOM_SOCKET_DIR=/tmp/hy-loom-$UID",
            quoted(name), name.size(), joined.size(), SOCKET_PATH_LIMIT, dir, room));
    }
    return std::string(name);
}

Result<std::string, std::string> validate_session(std::string_view name) {
    return validate_session_in(name, korrin_sock_dir());
}

}  // namespace korrin::cli
