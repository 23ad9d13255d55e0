#include "input/shell_expand.hpp"

#include "input/utf8_check.hpp"

#include <cctype>
#include <cstdlib>

namespace korrin {
namespace {

// Letters, digits and '_'; any non-ASCII byte counts as part of a letter.
bool is_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

}  // namespace

Result<std::string, std::string> shell_expand(std::string_view text, const EnvLookup& env,
                                              const std::optional<std::string>& home) {
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        auto v = env(name);
        if (v && !is_valid_utf8(*v)) return std::nullopt;
        return v;
    };
    const auto unset = [](const std::string& name) {
        return "error looking key '" + name + "' up: environment variable not found";
    };

    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$' || i + 1 >= text.size()) {
            out += text[i++];
            continue;
        }
        const char next = text[i + 1];
        if (next == '$') {
            out += '$';
            i += 2;
            continue;
        }
        if (next == '{') {
            const std::size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += text.substr(i);
                break;
            }
            const std::string inner(text.substr(i + 2, close - i - 2));
            const std::size_t dflt = inner.find(":-");
            if (dflt != std::string::npos && dflt > 0) {
                const std::string name = inner.substr(0, dflt);
                const auto v = lookup(name);
                out += v ? *v : inner.substr(dflt + 2);
            } else {
                const auto v = lookup(inner);
                if (!v) return Err(unset(inner));
                out += *v;
            }
            i = close + 1;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && is_name_char(text[end])) ++end;
        if (end == i + 1) {
            out += '$';
            ++i;
            continue;
        }
        const std::string name(text.substr(i + 1, end - i - 1));
        const auto v = lookup(name);
        if (!v) return Err(unset(name));
        out += *v;
        i = end;
    }

    // The tilde rule only applies to a tilde that was written, not one that a
    // variable produced.
    if (!text.empty() && text[0] == '~' && home && !out.empty() && out[0] == '~' &&
        (out.size() == 1 || out[1] == '/')) {
        out = *home + out.substr(1);
    }
    return out;
}

Result<std::string, std::string> shell_expand(std::string_view text) {
    const EnvLookup env = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const char* home = std::getenv("HOME");
    return shell_expand(text, env, home && *home ? std::optional<std::string>(home) : std::nullopt);
}

}  // namespace korrin
