#include "input/plugin_url.hpp"

#include <cctype>
#include <vector>


namespace korrin {
namespace {

bool is_special(std::string_view scheme) { return scheme == "http" || scheme == "https" || scheme == "file"; }

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

void append_encoded(std::string& out, char c, std::string_view extra) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || extra.find(c) != std::string_view::npos) {
        static const char* HEX = "0123456789ABCDEF";
        out += '%';
        out += HEX[u >> 4];
        out += HEX[u & 15];
    } else {
        out += c;
    }
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
    if (s.size() < 2 || s.size() > 6) return false;
    std::string lower;
    for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Path segments of a special URL: '/' and '\' separate, dot segments resolve.
std::string special_path(std::string_view raw) {
    std::vector<std::string> segments;
    std::size_t i = 0;
    if (!raw.empty() && (raw[0] == '/' || raw[0] == '\\')) i = 1;
    while (true) {
        std::size_t end = i;
        while (end < raw.size() && raw[end] != '/' && raw[end] != '\\') ++end;
        const std::string_view seg = raw.substr(i, end - i);
        const bool last = end >= raw.size();
        if (is_double_dot(seg)) {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(seg)) {
            if (last) segments.emplace_back();
        } else {
            std::string enc;
            for (char c : seg) append_encoded(enc, c, " \"#<>?`{}");
            segments.push_back(enc);
        }
        if (last) break;
        i = end + 1;
    }
    std::string out;
    for (const auto& s : segments) out += "/" + s;
    return out.empty() ? "/" : out;
}

Result<std::string, std::string> parse_host(std::string_view raw, bool special) {
    if (raw.empty()) {
        if (special) return Err(std::string("empty host"));
        return std::string();
    }
    if (!special) {
        std::string out;
        for (char c : raw) {
            if (std::string_view(" #/:<>?@[\\]^|").find(c) != std::string_view::npos) {
                return Err(std::string("invalid domain character"));
            }
            append_encoded(out, c, "");
        }
        return out;
    }
    const std::string decoded = percent_decode_lossy(raw);
    std::string out;
    for (char c : decoded) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return Err(std::string("invalid international domain name"));
        if (u <= 0x20 || u == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
            return Err(std::string("invalid domain character"));
        }
        out += static_cast<char>(std::tolower(u));
    }
    return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Replace invalid UTF-8 sequences one bad byte at a time.
    std::string out;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::size_t good = 0;
        // The longest well-formed prefix.
        while (good < rest.size()) {
            const auto b = static_cast<unsigned char>(rest[good]);
            std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
            if (len == 0 || good + len > rest.size()) break;
            bool ok = true;
            for (std::size_t k = 1; k < len; ++k) ok = ok && (static_cast<unsigned char>(rest[good + k]) & 0xC0) == 0x80;
            if (ok && len == 3) {
                const auto b1 = static_cast<unsigned char>(rest[good + 1]);
                ok = !(b == 0xE0 && b1 < 0xA0) && !(b == 0xED && b1 >= 0xA0);
            }
            if (ok && len == 4) {
                const auto b1 = static_cast<unsigned char>(rest[good + 1]);
                ok = !(b == 0xF0 && b1 < 0x90) && !(b == 0xF4 && b1 >= 0x90);
            }
            if (!ok) break;
            good += len;
        }
        out.append(rest.substr(0, good));
        rest.remove_prefix(good);
        if (!rest.empty()) {
            out += "\xEF\xBF\xBD";
            rest.remove_prefix(1);
        }
    }
    return out;
}

Result<ParsedUrl, std::string> parse_absolute_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string text;
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    }

    ParsedUrl url;
    std::size_t i = 0;
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return Err(std::string("relative URL without a base"));
    }
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
                               text[i] == '.')) {
        url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        ++i;
    }
    if (i >= text.size() || text[i] != ':') return Err(std::string("relative URL without a base"));
    ++i;
    const bool special = is_special(url.scheme);
    std::string_view rest = std::string_view(text).substr(i);

    // Query and fragment are kept as written (with unsafe bytes encoded).
    std::string suffix;
    if (const auto q = rest.find_first_of("?#"); q != std::string_view::npos) {
        for (char c : rest.substr(q)) append_encoded(suffix, c, " \"<>");
        rest = rest.substr(0, q);
    }

    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    const bool file = url.scheme == "file";
    if (special && !file) {
        while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    }
    const bool has_authority =
        (special && !file) || (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]));
    if (has_authority) {
        if (!(special && !file)) rest.remove_prefix(2);
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end])) ++end;
        std::string_view authority = rest.substr(0, end);
        rest = rest.substr(end);
        std::string userinfo;
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            for (char c : authority.substr(0, at)) append_encoded(userinfo, c, " \"#<>?`{}/:;=@[\\]^|");
            userinfo += '@';
            authority = authority.substr(at + 1);
        }
        std::string port;
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos && !file) {
            const std::string_view digits = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
            for (char c : digits) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return Err(std::string("invalid port number"));
            }
            if (!digits.empty()) {
                std::size_t trimmed = digits.find_first_not_of('0');
                const std::string_view value = trimmed == std::string_view::npos ? "0" : digits.substr(trimmed);
                if (value.size() > 5 || std::stoul(std::string(value)) > 65535) {
                    return Err(std::string("invalid port number"));
                }
                const bool default_port = (url.scheme == "http" && value == "80") || (url.scheme == "https" && value == "443");
                if (!default_port) port = ":" + std::string(value);
            }
        }
        auto host = parse_host(authority, special && !file);
        if (!host) return Err(host.error());
        if (file && host.value() == "localhost") host.value().clear();
        url.host = host.value();
        url.path = special ? special_path(rest) : std::string();
        if (!special) {
            for (char c : rest) append_encoded(url.path, c, " \"<>`{}");
        }
        url.serialized = url.scheme + "://" + userinfo + *url.host + port + url.path + suffix;
        return url;
    }
    if (special) {
        // file: without an authority.
        url.host = std::string();
        url.path = special_path(rest);
        url.serialized = url.scheme + "://" + url.path + suffix;
        return url;
    }
    // An opaque path such as "hy-loom:tab-bar".
    for (char c : rest) append_encoded(url.path, c, "");
    url.serialized = url.scheme + ":" + url.path + suffix;
    return url;
}

}  // namespace korrin
