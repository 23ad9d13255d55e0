#include "mcp/operator_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "http/message.hpp"
#include "http/text.hpp"

namespace hy::web::mcp {

namespace {

bool is_set(const std::optional<std::string>& v) { return v && !v->empty(); }

// Length of the white-space character at the start of `s`: ASCII white space
// and the Unicode spaces a hand-edited file may carry.
std::size_t space_at(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static const char* const wide[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                       "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                       "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                       "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                       "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const char* w : wide) {
        std::string_view ws(w);
        if (s.substr(0, ws.size()) == ws) return ws.size();
    }
    return 0;
}

std::size_t space_before(std::string_view s) {
    for (std::size_t n : {1u, 2u, 3u}) {
        if (s.size() < n) break;
        if (space_at(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

std::string_view cut_comment(std::string_view line) {
    bool dq = false, sq = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (dq) {
            if (c == '\\') ++i;
            else if (c == '"') dq = false;
        } else if (sq) {
            if (c == '\'') sq = false;
        } else if (c == '"') {
            dq = true;
        } else if (c == '\'') {
            sq = true;
        } else if (c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

bool graphic_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool valid_bearer(std::string_view s) { return !s.empty() && s.size() <= 1024 && graphic_ascii(s); }

bool valid_url(std::string_view s) {
    if (s.empty() || s.size() > 2048 || !graphic_ascii(s) || s.find('@') != std::string_view::npos) return false;
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

bool valid_upstream_name(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(s[0])) return false;
    return std::all_of(s.begin() + 1, s.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

}  // namespace

std::size_t unicode_space_at(std::string_view s) { return space_at(s); }

std::string_view unicode_trim(std::string_view s) {
    while (std::size_t n = space_at(s)) s.remove_prefix(n);
    while (std::size_t n = space_before(s)) s.remove_suffix(n);
    return s;
}

std::optional<fs::path> operator_config_path(const EnvLookup& env) {
    if (auto xdg = env("XDG_CONFIG_HOME"); is_set(xdg)) return fs::path(*xdg) / "halcyra" / "config.toml";
    if (auto home = env("HOME"); is_set(home)) return fs::path(*home) / ".config" / "halcyra" / "config.toml";
    return std::nullopt;
}

std::optional<std::string> read_operator_config(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              text::read_capped(fd, OPERATOR_CONFIG_MAX, text) == text::ReadCapped::Ok;
    ::close(fd);
    if (!ok || !http::valid_utf8(text)) return std::nullopt;
    return text;
}

std::vector<ConfigLine> config_lines(std::string_view text) {
    std::vector<ConfigLine> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = unicode_trim(cut_comment(line));
        while (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            out.push_back({true, std::string(line.substr(1, line.size() - 2)), ""});
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        out.push_back({false, std::string(unicode_trim(line.substr(0, eq))),
                       std::string(unicode_trim(line.substr(eq + 1)))});
    }
    return out;
}

std::optional<std::string> parse_quoted(std::string_view value) {
    if (value.empty() || value.substr(0, 3) == "\"\"\"" || value.substr(0, 3) == "'''") return std::nullopt;
    std::string content;
    std::size_t after = 0;
    if (value[0] == '\'') {
        auto close = value.find('\'', 1);
        if (close == std::string_view::npos) return std::nullopt;
        content = value.substr(1, close - 1);
        after = close + 1;
    } else if (value[0] == '"') {
        std::size_t i = 1;
        bool closed = false;
        for (; i < value.size(); ++i) {
            char c = value[i];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                content.push_back(c);
                continue;
            }
            if (++i >= value.size()) return std::nullopt;
            switch (value[i]) {
                case '"': content.push_back('"'); break;
                case '\\': content.push_back('\\'); break;
                case 'n': content.push_back('\n'); break;
                case 'r': content.push_back('\r'); break;
                case 't': content.push_back('\t'); break;
                default: return std::nullopt;
            }
        }
        if (!closed) return std::nullopt;
        after = i + 1;
    } else {
        return std::nullopt;
    }
    if (!unicode_trim(value.substr(after)).empty()) return std::nullopt;
    return content;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    text = unicode_trim(text);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string configured_bearer(const EnvLookup& env) {
    if (auto v = env("HY_SERVER_MCP_BEARER"); v && http::valid_utf8(*v)) {
        std::string_view t = unicode_trim(*v);
        if (!t.empty()) return valid_bearer(t) ? std::string(t) : std::string();
    }
    auto path = operator_config_path(env);
    if (!path) return {};
    auto text = read_operator_config(*path);
    if (!text) return {};
    std::string candidate;
    bool in_mcp = false;
    for (const auto& line : config_lines(*text)) {
        if (line.header) {
            in_mcp = line.name == "mcp";
            continue;
        }
        if (!in_mcp || line.name != "bearer") continue;
        auto v = parse_quoted(line.value);
        candidate = v && valid_bearer(*v) ? *v : std::string();
    }
    return candidate;
}

std::vector<UpstreamSpec> default_upstreams() {
    return {{"cartolin", "http://127.0.0.1:5174/mcp", std::chrono::milliseconds(800)},
            {"orvane", "http://127.0.0.1:8044/mcp", std::chrono::milliseconds(800)}};
}

McpUpstreamConfig upstream_config_from(const std::optional<std::string>& text) {
    McpUpstreamConfig cfg;
    struct Draft {
        std::optional<std::string> url;
        std::optional<std::chrono::milliseconds> timeout;
    };
    std::map<std::string, Draft> drafts;  // byte order of names
    if (text) {
        enum class Table { None, Mcp, Upstream } table = Table::None;
        Draft* current = nullptr;
        static constexpr std::string_view PREFIX = "mcp.upstream.";
        for (const auto& line : config_lines(*text)) {
            if (line.header) {
                table = Table::None;
                current = nullptr;
                if (line.name == "mcp") {
                    table = Table::Mcp;
                } else if (line.name.rfind(PREFIX, 0) == 0 && valid_upstream_name(line.name.substr(PREFIX.size()))) {
                    table = Table::Upstream;
                    current = &drafts[line.name.substr(PREFIX.size())];
                    cfg.declared = true;
                }
                continue;
            }
            if (table == Table::Mcp && line.name == "tools_cache_ttl_ms") {
                if (auto n = parse_u64(line.value))
                    cfg.tools_cache_ttl = std::chrono::milliseconds(std::clamp<std::uint64_t>(*n, 100, 300'000));
            } else if (table == Table::Upstream && line.name == "url") {
                if (auto v = parse_quoted(line.value); v && valid_url(*v)) current->url = *v;
            } else if (table == Table::Upstream && line.name == "timeout_ms") {
                if (auto n = parse_u64(line.value))
                    current->timeout = std::chrono::milliseconds(std::clamp<std::uint64_t>(*n, 50, 30'000));
            }
        }
    }
    if (!cfg.declared) {
        cfg.upstreams = default_upstreams();
        return cfg;
    }
    for (auto& [name, d] : drafts) {
        if (!d.url) continue;
        cfg.upstreams.push_back({name, *d.url, d.timeout.value_or(std::chrono::milliseconds(800))});
    }
    return cfg;
}

McpUpstreamConfig load_upstream_config(const EnvLookup& env) {
    auto path = operator_config_path(env);
    return upstream_config_from(path ? read_operator_config(*path) : std::nullopt);
}

std::chrono::milliseconds env_millis(const EnvLookup& env, std::string_view name, std::uint64_t default_ms) {
    auto v = env(name);
    if (!v || !http::valid_utf8(*v)) return std::chrono::milliseconds(default_ms);
    std::string_view t = unicode_trim(*v);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t[0] < '0' || t[0] > '9') return std::chrono::milliseconds(default_ms);
    auto n = parse_u64(t);
    if (!n || *n == 0 || *n > static_cast<std::uint64_t>(INT64_MAX / 1'000'000))
        return std::chrono::milliseconds(default_ms);
    return std::chrono::milliseconds(static_cast<std::int64_t>(*n));
}

std::optional<fs::path> executable_on_path(const std::optional<std::string>& path_text, std::string_view name) {
    if (!path_text || !http::valid_utf8(*path_text)) return std::nullopt;
    std::string_view rest = *path_text;
    while (true) {
        auto colon = rest.find(':');
        std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) {
            fs::path candidate = fs::path(std::string(entry)) / std::string(name);
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::optional<fs::path> find_checkout(const fs::path& start) {
    std::error_code ec;
    fs::path dir = start;
    if (fs::is_regular_file(start, ec)) {
        if (!start.has_parent_path()) return std::nullopt;
        dir = start.parent_path();
    }
    while (true) {
        if (fs::is_regular_file(dir / "halcyra-mcp" / "pyproject.toml", ec) &&
            fs::is_directory(dir / "halcyra-core", ec))
            return dir;
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
        dir = dir.parent_path();
    }
}

std::variant<std::vector<std::string>, std::string> parse_args(const std::optional<std::string>& text) {
    if (!text) return std::vector<std::string>{};
    std::string_view t = unicode_trim(*text);
    if (t.empty()) return std::vector<std::string>{};
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(t);
    } catch (const nlohmann::json::exception& e) {
        return std::string("HY_MCP_BRIDGE_ARGS is not a JSON array: ") + e.what();
    }
    static const std::string NOT_STRINGS = "HY_MCP_BRIDGE_ARGS must be a JSON array of strings";
    if (!doc.is_array()) return NOT_STRINGS;
    std::vector<std::string> out;
    for (const auto& v : doc) {
        if (!v.is_string()) return NOT_STRINGS;
        out.push_back(v.get<std::string>());
    }
    return out;
}

BridgeLaunch bridge_launch(const EnvLookup& env, const std::optional<fs::path>& cwd,
                           const std::optional<fs::path>& exe) {
    BridgeLaunch out;
    auto path = env("PATH");
    if (auto cmd = env("HY_MCP_BRIDGE_COMMAND"); cmd && http::valid_utf8(*cmd) && !unicode_trim(*cmd).empty()) {
        auto args = parse_args(env("HY_MCP_BRIDGE_ARGS"));
        if (auto* err = std::get_if<std::string>(&args)) {
            out.config_error = *err;
        } else {
            out.command = BridgeCommand{std::string(unicode_trim(*cmd)), std::get<0>(args), {}, std::nullopt};
        }
    } else if (auto launcher = executable_on_path(path, "halcyra-mcp")) {
        out.command = BridgeCommand{launcher->string(), {}, {}, std::nullopt};
    } else {
        auto checkout = find_checkout(cwd.value_or(fs::path(".")));
        if (!checkout && exe) checkout = find_checkout(*exe);
        if (!checkout) {
            out.config_error = "halcyra-mcp is not on PATH and no source checkout with halcyra-mcp/pyproject.toml was found";
        } else {
            fs::path d = *checkout;
            fs::path p = d / "halcyra-mcp";
            if (auto uv = executable_on_path(path, "uv")) {
                out.command = BridgeCommand{uv->string(), {"run", "--project", p.string(), "halcyra-mcp"}, {}, d};
            } else if (auto py = executable_on_path(path, "python3")) {
                std::string pythonpath = http::lossy_utf8(p.string()) + ":" + http::lossy_utf8((d / "halcyra-core").string());
                if (auto inherited = env("PYTHONPATH"); is_set(inherited) && http::valid_utf8(*inherited))
                    pythonpath += ":" + *inherited;
                out.command = BridgeCommand{py->string(),
                                            {"-c", "from halcyra_mcp.server import main; raise SystemExit(main())"},
                                            {{"PYTHONPATH", pythonpath}},
                                            d};
            } else {
                out.config_error = "found " + http::lossy_utf8(d.string()) + " but neither uv nor python3 is on PATH";
            }
        }
    }
    out.call_timeout = env_millis(env, "HY_MCP_BRIDGE_CALL_TIMEOUT_MS", 330'000);
    out.backoff = env_millis(env, "HY_MCP_BRIDGE_BACKOFF_MS", 200);
    out.backoff_max = std::max(out.backoff, env_millis(env, "HY_MCP_BRIDGE_BACKOFF_MAX_MS", 5'000));
    return out;
}

}  // namespace hy::web::mcp
