#include "main/cli.hpp"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "http/message.hpp"

namespace hy::web::hub {

namespace asio = boost::asio;

namespace {

// Two spaces, the left part, then spaces so that what follows starts at the
// given (0-based) column.
std::string padded(std::string_view left, std::size_t column) {
    std::string line = "  ";
    line += left;
    line.push_back(' ');
    while (line.size() < column) line.push_back(' ');
    return line;
}

bool is_nonce(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::string help_text() {
    std::string t;
    t += "hy-server \xE2\x80\x94 Halcyra control-plane viewer (SSR)\n\n";
    t += "Usage:\n  hy-server [--addr <host:port>]\n\n";
    t += "Options:\n";
    t += padded("--addr <host:port>", 24) + "Bind address (default: " + std::string(DEFAULT_ADDR) + ")\n";
    t += padded("--help, -h", 24) + "Show this help and exit\n";
    t += padded("--version, -V", 24) + "Show version and exit\n";
    t += "\nEnvironment:\n";
    t += padded("HY_SERVER_ADDR", 24) + "Same as --addr\n";
    t += padded("HY_SERVER_SITE_ROOT", 24) + "Static site root override\n";
    t += padded(LEGACY_ADDR_VAR, 24) + "Legacy bind address fallback\n";
    t += padded("HALCYRA_HOME", 24) + "Control-plane root (~/.halcyra)\n";
    t += "\nExamples:\n  hy-server\n  hy-server --addr 127.0.0.1:3024\n";
    t += padded("build/bin/hy-server", 32) + "# foreground development run on " + std::string(DEFAULT_ADDR) + "\n";
    t += padded("web/install-user.sh", 32) + "# installs ~/.local/bin/hy-server\n";
    t += "\n";
    return t;
}

std::string version_line() { return "hy-server " + std::string(VERSION) + " (halcyra-hub)\n"; }

ArgCheck check_args(const std::vector<std::string>& args) {
    auto usage_error = [](std::string line) {
        return ArgCheck{true, 2, "", line + "\nTry `hy-server --help` for usage.\n"};
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help" || a == "help") return {true, 0, help_text(), ""};
        if (a == "-V" || a == "--version" || a == "version") return {true, 0, version_line(), ""};
        if (a == "--addr") {
            ++i;  // the value, whatever it is
            continue;
        }
        if (starts_with(a, "--addr=")) continue;
        if (a == "--lifecycle-nonce") {
            if (i + 1 >= args.size()) return {true, 2, "", "hy-server: --lifecycle-nonce requires a value\n"};
            if (!is_nonce(args[++i])) return {true, 2, "", "hy-server: invalid lifecycle nonce\n"};
            continue;
        }
        if (starts_with(a, "--lifecycle-nonce=")) {
            if (!is_nonce(std::string_view(a).substr(18))) return {true, 2, "", "hy-server: invalid lifecycle nonce\n"};
            continue;
        }
        if (!a.empty() && a[0] == '-') return usage_error("hy-server: unknown option `" + a + "`");
        return usage_error("hy-server: unexpected argument `" + a + "`");
    }
    return {};
}

std::string address_text(const std::vector<std::string>& args, const platform::EnvLookup& env) {
    for (const auto& a : args)
        if (starts_with(a, "--addr=")) return a.substr(7);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--addr") {
            if (i + 1 < args.size()) return args[i + 1];
            break;
        }
    }
    for (std::string_view var : {std::string_view("HY_SERVER_ADDR"), LEGACY_ADDR_VAR}) {
        if (auto v = env(var); v && http::valid_utf8(*v)) return *v;
    }
    return std::string(DEFAULT_ADDR);
}

namespace {

std::optional<unsigned> parse_dec(std::string_view s, unsigned max) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    if (s.size() > 1 && s[0] == '0') return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

std::optional<unsigned short> parse_port(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 65535) return std::nullopt;
    return static_cast<unsigned short>(v);
}

}  // namespace

std::optional<asio::ip::tcp::endpoint> parse_socket_addr(std::string_view text) {
    if (!text.empty() && text[0] == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        auto port = parse_port(text.substr(close + 2));
        if (!port) return std::nullopt;
        std::string inner(text.substr(1, close - 1));
        if (inner.find('%') != std::string::npos) return std::nullopt;
        boost::system::error_code ec;
        auto v6 = asio::ip::make_address_v6(inner, ec);
        if (ec) return std::nullopt;
        return asio::ip::tcp::endpoint(v6, *port);
    }
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    asio::ip::address_v4::bytes_type bytes{};
    for (int part = 0; part < 4; ++part) {
        auto dot = host.find('.');
        if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = parse_dec(host.substr(0, dot), 255);
        if (!n) return std::nullopt;
        bytes[static_cast<std::size_t>(part)] = static_cast<unsigned char>(*n);
        host = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
    }
    return asio::ip::tcp::endpoint(asio::ip::address_v4(bytes), *port);
}

BindChoice choose_bind(const std::vector<std::string>& args, const platform::EnvLookup& env) {
    std::string text = address_text(args, env);
    if (auto ep = parse_socket_addr(text)) return {*ep, std::nullopt};
    return {*parse_socket_addr(DEFAULT_ADDR),
            "hy-server: invalid address `" + text + "` (invalid socket address syntax); falling back to " +
                std::string(DEFAULT_ADDR) + "\n"};
}

std::string endpoint_text(const asio::ip::tcp::endpoint& ep) {
    if (ep.address().is_v6()) return "[" + ep.address().to_string() + "]:" + std::to_string(ep.port());
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

std::string choose_site_root(const platform::EnvLookup& env, const std::optional<std::filesystem::path>& exe_dir) {
    namespace fs = std::filesystem;
    if (auto v = env("HY_SERVER_SITE_ROOT"); v && !v->empty()) return http::lossy_utf8(*v);
    std::vector<fs::path> candidates;
    if (exe_dir && !exe_dir->empty()) {
        candidates.push_back(*exe_dir / "hy-server-site");
        candidates.push_back(*exe_dir / "site");
    }
    if (auto home = env("HOME")) candidates.push_back(fs::path(*home) / ".local/share/halcyra/server/site");
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::exists(c, ec)) return http::lossy_utf8(c.string());
    }
    return "target/site";
}

std::optional<std::uint64_t> parse_u64_plus(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::uint64_t collect_interval_seconds(const platform::EnvLookup& env) {
    auto v = env("HALCYRA_USAGE_COLLECT_INTERVAL_S");
    if (!v || !http::valid_utf8(*v)) return 300;
    std::string_view s = *v;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    auto n = parse_u64_plus(s);
    return n ? *n : 300;
}

std::pair<std::uint64_t, std::uint64_t> sse_pace_ms(const platform::EnvLookup& env) {
    std::uint64_t poll = std::clamp<std::uint64_t>(env_ms(env, "HY_CONTROL_SSE_POLL_MS", 500), 10, 60000);
    std::uint64_t keepalive = std::clamp<std::uint64_t>(env_ms(env, "HY_CONTROL_SSE_KEEPALIVE_MS", 15000), 10, 3600000);
    return {poll, keepalive};
}

std::uint64_t env_ms(const platform::EnvLookup& env, std::string_view name, std::uint64_t fallback) {
    auto v = env(name);
    if (!v || !http::valid_utf8(*v)) return fallback;
    auto n = parse_u64_plus(*v);
    return n && *n > 0 ? *n : fallback;
}

}  // namespace hy::web::hub
