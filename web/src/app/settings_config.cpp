#include "app/settings_config.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <platform/durable_write.hpp>
#include <toml++/toml.h>

#include "http/message.hpp"
#include "mcp/operator_config.hpp"

namespace hy::web::app::settings_config {

using mcp::unicode_trim;

namespace {

bool is_set(const std::optional<std::string>& v) { return v && !v->empty(); }

std::size_t char_len(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return std::min(n, s.size() - i);
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool token_char(char c) { return key_char(c) || c == '.'; }

// Controls and Unicode white space, as the URL and remote checks refuse them.
bool has_space_or_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= 0x20 || c == 0x7F) return true;
        if (s.substr(i, 2) >= "\xC2\x80" && s.substr(i, 2) <= "\xC2\x9F" && c == 0xC2) return true;
        if (mcp::unicode_space_at(s.substr(i))) return true;
        i += char_len(s, i);
    }
    return false;
}

}  // namespace

fs::path product_config_path(const platform::EnvLookup& env) {
    if (auto x = env("XDG_CONFIG_HOME"); is_set(x)) return fs::path(*x) / "halcyra" / "config.toml";
    auto home = env("HOME");
    return fs::path(is_set(home) ? *home : std::string(".")) / ".config" / "halcyra" / "config.toml";
}

Checked read_config_text(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT && ::lstat(path.c_str(), &st) != 0) return Checked{};
        if (errno == ENOENT) return Checked::refused("cannot inspect config.toml: the link names no file");
        return Checked::refused(std::string("cannot inspect config.toml: ") + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return Checked::refused("config.toml is not a regular file");
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    if (!in && !in.eof()) return Checked::refused("cannot read config.toml: read failed");
    std::string text = buf.str();
    if (!http::valid_utf8(text)) return Checked::refused("cannot read config.toml: stream did not contain valid UTF-8");
    return Checked{std::move(text), std::nullopt};
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    while (true) {
        auto nl = text.find('\n');
        std::string line(text.substr(0, nl));
        while (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string strip_unquoted_comment(std::string_view line) {
    enum { Out, Basic, Literal } state = Out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (state == Out) {
            if (c == '"') state = Basic;
            else if (c == '\'') state = Literal;
            else if (c == '#') return std::string(line.substr(0, i));
        } else if (state == Basic) {
            if (c == '\\') ++i;
            else if (c == '"') state = Out;
        } else if (c == '\'') {
            state = Out;
        }
    }
    return std::string(line);
}

std::optional<std::string> header_of(std::string_view line) {
    std::string stripped = strip_unquoted_comment(line);
    std::string_view t = unicode_trim(stripped);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    std::string_view inner = unicode_trim(t.substr(1, t.size() - 2));
    if (inner.empty() || inner.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    return std::string(inner);
}

std::optional<std::string> assignment_key(std::string_view line) {
    std::string stripped = strip_unquoted_comment(line);
    std::string_view t = unicode_trim(stripped);
    if (t.empty() || t.front() == '[') return std::nullopt;
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = unicode_trim(t.substr(0, eq));
    if (key.empty() || !std::all_of(key.begin(), key.end(), key_char)) return std::nullopt;
    return std::string(key);
}

std::string unescape_basic(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            std::size_t n = char_len(s, i);
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        if (i + 1 >= s.size()) {
            out.push_back('\\');
            break;
        }
        char e = s[i + 1];
        i += 2;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::size_t start = i;
                for (int k = 0; k < 4 && i < s.size(); ++k) i += char_len(s, i);
                std::string_view digits = s.substr(start, i - start);
                std::string_view hex = digits;
                if (!hex.empty() && hex[0] == '+') hex.remove_prefix(1);
                bool ok = !hex.empty() && std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
                std::uint32_t cp = ok ? static_cast<std::uint32_t>(std::stoul(std::string(hex), nullptr, 16)) : 0;
                if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                    append_utf8(out, cp);
                } else {
                    out.push_back('u');
                    out.append(digits);
                }
                break;
            }
            default: {
                // The escaped character itself, whole when it is multi-byte.
                std::size_t n = char_len(s, i - 1);
                out.append(s.substr(i - 1, n));
                i += n - 1;
            }
        }
    }
    return out;
}

std::string decode_toml_value(std::string_view raw) {
    std::string stripped = strip_unquoted_comment(raw);
    std::string_view v = unicode_trim(stripped);
    if (v.empty()) return {};
    if (v.size() >= 2 && v.front() == '[' && v.back() == ']') {
        std::string_view body = v.substr(1, v.size() - 2);
        std::vector<std::string> pieces;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\'') {
                auto close = body.find('\'', i + 1);
                pieces.emplace_back(body.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
                i = close == std::string_view::npos ? body.size() : close;
            } else if (body[i] == '"') {
                std::string piece;
                std::size_t j = i + 1;
                for (; j < body.size() && body[j] != '"'; ++j) {
                    if (body[j] != '\\') {
                        piece.push_back(body[j]);
                        continue;
                    }
                    if (j + 1 >= body.size()) break;  // a last backslash is dropped
                    char e = body[++j];
                    piece.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
                }
                pieces.push_back(std::move(piece));
                i = j;
            }
        }
        std::string out;
        for (std::size_t k = 0; k < pieces.size(); ++k) out += (k ? ", " : "") + pieces[k];
        return out;
    }
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return unescape_basic(v.substr(1, v.size() - 2));
    return std::string(v);
}

std::optional<std::string> table_value(std::string_view text, std::string_view table, std::string_view key) {
    auto lines = split_lines(text);
    std::size_t i = 0;
    for (; i < lines.size(); ++i)
        if (header_of(lines[i]) == table) break;
    if (i == lines.size()) return std::nullopt;
    for (++i; i < lines.size() && !header_of(lines[i]); ++i) {
        if (assignment_key(lines[i]) == key) return decode_toml_value(std::string_view(lines[i]).substr(lines[i].find('=') + 1));
    }
    return std::nullopt;
}

Checked optional_token(std::string_view label, std::string_view value) {
    std::string_view t = unicode_trim(value);
    if (t.empty() || (t.size() <= 64 && std::all_of(t.begin(), t.end(), token_char))) return Checked{std::string(t), std::nullopt};
    return Checked::refused(std::string(label) + " must be a short token");
}

namespace {
bool identity_token(std::string_view part) {
    if (part.empty() || !std::isalnum(static_cast<unsigned char>(part[0]))) return false;
    return std::all_of(part.begin(), part.end(), token_char);
}
}  // namespace

std::optional<std::string> identity_rejected(std::string_view identity) {
    auto slash = identity.find('/');
    if (slash == std::string_view::npos || identity.find('/', slash + 1) != std::string_view::npos ||
        !identity_token(identity.substr(0, slash)) || !identity_token(identity.substr(slash + 1)))
        return "repository identity must be org/name";
    return std::nullopt;
}

std::optional<std::string> tool_url_rejected(std::string_view url) {
    if (url.empty()) return std::nullopt;
    if (has_space_or_control(url)) return "tool url contains whitespace or control characters";
    auto sep = url.find("://");
    if (sep == std::string_view::npos || (url.substr(0, sep) != "http" && url.substr(0, sep) != "https"))
        return "tool url must be http or https";
    std::string_view rest = url.substr(sep + 3);
    if (rest.empty()) return "tool url must include a host";
    if (rest.find_first_of("?#@") != std::string_view::npos) return "tool url must not contain credentials, a query, or a fragment";
    if (rest.front() == '/') return "tool url must include a host";
    return std::nullopt;
}

std::optional<std::string> remote_rejected(std::string_view remote) {
    if (remote.empty()) return "git remote is empty";
    if (remote.front() == '-' || has_space_or_control(remote))
        return "git remote contains whitespace, control characters, or starts with -";
    if (remote.find_first_of("?#") != std::string_view::npos) return "git remote must not contain a query or fragment";
    auto sep = remote.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    std::string_view scheme = remote.substr(0, sep);
    if (scheme != "ssh" && scheme != "http" && scheme != "https" && scheme != "file") return "unsupported Git remote transport";
    std::string_view rest = remote.substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view user = authority.substr(0, at);
    if (user.find(':') != std::string_view::npos || (!user.empty() && (scheme == "http" || scheme == "https")))
        return "git remote must not contain credentials";
    return std::nullopt;
}

std::string toml_basic_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = c;
        if (c == 0xC2 && i + 1 < text.size()) cp = (static_cast<unsigned char>(text[i + 1]) & 0x3F) | 0x80;
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7F || (c == 0xC2 && cp >= 0x80 && cp <= 0x9F)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
            i += c == 0xC2 ? 2 : 1;
            continue;
        } else {
            std::size_t n = char_len(text, i);
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        ++i;
    }
    return out + "\"";
}

std::string toml_string_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + toml_basic_string(items[i]);
    return out + "]";
}

std::string upsert(std::string_view text, std::string_view table, std::string_view key, std::string_view value) {
    auto lines = split_lines(text);
    std::string line = std::string(key) + " = " + std::string(value);
    std::size_t h = 0;
    for (; h < lines.size(); ++h)
        if (header_of(lines[h]) == table) break;
    if (h < lines.size()) {
        bool replaced = false;
        for (std::size_t i = h + 1; i < lines.size() && !header_of(lines[i]); ++i) {
            if (assignment_key(lines[i]) == key) {
                lines[i] = line;
                replaced = true;
            }
        }
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(h + 1), line);
    } else {
        if (!lines.empty()) lines.emplace_back();
        lines.push_back("[" + std::string(table) + "]");
        lines.push_back(line);
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string upsert_tool(std::string_view text, std::string_view table, std::string_view url) {
    if (url.empty()) {
        bool exists = false;
        for (const auto& l : split_lines(text)) exists = exists || header_of(l) == table;
        if (!exists) return std::string(text);
    }
    return upsert(text, table, "url", toml_basic_string(url));
}

namespace {

void prune_empty(toml::table& t) {
    for (auto it = t.begin(); it != t.end();) {
        if (auto* sub = it->second.as_table()) {
            prune_empty(*sub);
            if (sub->empty()) {
                it = t.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void erase_path(toml::table& root, std::initializer_list<std::string_view> path) {
    toml::table* t = &root;
    auto it = path.begin();
    for (std::size_t i = 0; i + 1 < path.size(); ++i, ++it) {
        t = t->get_as<toml::table>(*it);
        if (!t) return;
    }
    t->erase(*it);
}

// Everything but the keys the form owns, with tables left empty removed.
toml::table foreign_part(toml::table t, const std::optional<std::string>& identity) {
    erase_path(t, {"tools", "hy-loom", "url"});
    erase_path(t, {"tools", "slack-console", "url"});
    erase_path(t, {"runtime", "picking", "research", "default_agents"});
    for (std::string_view k : {"permissions", "runtime", "isolation"}) erase_path(t, {"runtime", "picking", k});
    if (identity) erase_path(t, {"repositories", *identity, "remote"});
    prune_empty(t);
    return t;
}

std::optional<std::string> write_through(const fs::path& path, const std::string& text) {
    fs::path target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A linked config.toml (dotfile managers keep them so) is replaced
        // where it really lives, and the link stays a link.
        std::error_code ec;
        target = fs::canonical(path, ec);
        if (ec) return "cannot inspect config.toml: " + ec.message();
    }
    std::error_code ec;
    if (target.parent_path().empty()) return "config path has no directory";
    fs::create_directories(target.parent_path(), ec);
    if (ec) return "cannot create config directory: " + ec.message();
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "config.toml is not a regular file";
    platform::DurableWriteOptions options;
    options.mode = 0600;
    options.keep_existing_mode = true;
    auto written = platform::write_file_durably(target, text, options);
    if (!written) return "cannot replace config.toml: " + written.error().describe();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> save_settings(const fs::path& path, const SettingsWrite& form) {
    std::string hy_loom_url(unicode_trim(form.hy_loom_url));
    std::string slack_url(unicode_trim(form.slack_console_url));

    std::vector<std::string> agents;
    std::string_view rest = form.agents;
    while (!rest.empty()) {
        std::size_t n = mcp::unicode_space_at(rest);
        if (n || rest.front() == ',') {
            rest.remove_prefix(n ? n : 1);
            continue;
        }
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != ',' && !mcp::unicode_space_at(rest.substr(end))) end += char_len(rest, end);
        std::string piece(rest.substr(0, end));
        rest.remove_prefix(end);
        if (!std::all_of(piece.begin(), piece.end(), token_char)) return "agent name is not a token: " + piece;
        std::transform(piece.begin(), piece.end(), piece.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (std::find(agents.begin(), agents.end(), piece) == agents.end()) agents.push_back(piece);
    }
    auto permissions = optional_token("Default permissions", form.permissions);
    if (permissions.error) return permissions.error;
    auto runtime = optional_token("Default runtime", form.runtime);
    if (runtime.error) return runtime.error;
    std::string isolation(unicode_trim(form.isolation));
    if (isolation != "Worktrees" && isolation != "vm" && isolation != "cloud") return "isolation must be Worktrees, vm, or cloud";
    std::string identity(unicode_trim(form.git_identity)), remote(unicode_trim(form.git_remote));
    if (identity.empty() != remote.empty()) return "connect git needs both org/name and a remote";
    bool git = !identity.empty();
    if (git) {
        if (auto r = identity_rejected(identity)) return r;
        if (auto r = remote_rejected(remote)) return r;
    }
    if (auto r = tool_url_rejected(hy_loom_url)) return r;
    if (auto r = tool_url_rejected(slack_url)) return r;

    auto read = read_config_text(path);
    if (read.error) return read.error;
    std::string original = read.value;
    toml::table before;
    try {
        before = toml::parse(original);
    } catch (const toml::parse_error& e) {
        return "config.toml is not valid TOML, so it is left as it is; fix it by hand first: " + std::string(e.description());
    }
    std::string text = upsert_tool(original, "tools.hy-loom", hy_loom_url);
    text = upsert_tool(text, "tools.slack-console", slack_url);
    text = upsert(text, "runtime.picking.research", "default_agents", toml_string_array(agents));
    text = upsert(text, "runtime.picking", "permissions", toml_basic_string(permissions.value));
    text = upsert(text, "runtime.picking", "runtime", toml_basic_string(runtime.value));
    text = upsert(text, "runtime.picking", "isolation", toml_basic_string(isolation));
    if (git) text = upsert(text, "repositories." + toml_basic_string(identity), "remote", toml_basic_string(remote));

    // The line edits are only safe on lines they understand: the result must
    // still be TOML, hold exactly the values written, and differ from the old
    // file in nothing else.
    static const std::string UNSAFE =
        "config.toml holds lines this form cannot rewrite safely (a multi-line value, a quoted or dotted key, "
        "or a [[...]] table in the settings' tables); edit it by hand";
    toml::table after;
    try {
        after = toml::parse(text);
    } catch (const toml::parse_error&) {
        return UNSAFE;
    }
    std::optional<std::string> id = git ? std::optional(identity) : std::nullopt;
    if (foreign_part(before, id) != foreign_part(after, id)) return UNSAFE;
    auto str_at = [&](std::initializer_list<std::string_view> p) -> std::optional<std::string> {
        toml::node_view<toml::node> n{after};
        for (auto k : p) n = n[k];
        if (auto v = n.value<std::string>()) return *v;
        return std::nullopt;
    };
    bool values_ok = str_at({"runtime", "picking", "permissions"}) == permissions.value &&
                     str_at({"runtime", "picking", "runtime"}) == runtime.value &&
                     str_at({"runtime", "picking", "isolation"}) == isolation;
    if (auto* arr = after["runtime"]["picking"]["research"]["default_agents"].as_array()) {
        std::vector<std::string> stored;
        for (auto& e : *arr) stored.push_back(e.value<std::string>().value_or("\x01"));
        values_ok = values_ok && stored == agents;
    } else {
        values_ok = false;
    }
    if (!hy_loom_url.empty()) values_ok = values_ok && str_at({"tools", "hy-loom", "url"}) == hy_loom_url;
    if (!slack_url.empty()) values_ok = values_ok && str_at({"tools", "slack-console", "url"}) == slack_url;
    if (git) values_ok = values_ok && str_at({"repositories", identity, "remote"}) == remote;
    if (!values_ok) return UNSAFE;
    return write_through(path, text);
}

}  // namespace hy::web::app::settings_config
