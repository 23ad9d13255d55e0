// The hand-written readers of the `subscribe` and `web` command lines: only a
// few global options before the command word, then the command's own
// options by fixed rules.
#include <fmt/format.h>
#include <functional>

#include "cli.hpp"
#include "input/utf8_check.hpp"

namespace korrin::cli {

namespace {

using K = UsageError::Kind;

UsageError usage(K kind, std::string message) { return UsageError{kind, std::move(message)}; }

CliResult<std::string> text_of(const std::string& arg, std::string_view label) {
    if (!is_valid_utf8(arg)) return Err(usage(K::InvalidUtf8, fmt::format("Invalid UTF-8 in {}", label)));
    return arg;
}

// The rest of `arg` after every leading repetition of `prefix`, when `arg`
// starts with it.
std::optional<std::string> strip_repeated(std::string_view arg, std::string_view prefix) {
    if (!arg.starts_with(prefix)) return std::nullopt;
    while (arg.starts_with(prefix)) arg.remove_prefix(prefix.size());
    return std::string(arg);
}

CliResult<std::string> accept_session(const std::string& value) {
    auto checked = validate_session(value);
    if (!checked) return Err(usage(K::ValueValidation, fmt::format("Invalid session: {}", checked.error())));
    return *checked;
}

// Reads the leading options up to `word`; returns the index of the word.
CliResult<std::size_t> read_leading(const std::vector<std::string>& args, std::string_view word, CliArgs& out) {
    std::size_t i = 1;
    auto next = [&](std::string_view name) -> CliResult<std::string> {
        if (i + 1 >= args.size()) return Err(usage(K::MissingRequiredArgument, fmt::format("Expected value for {}", name)));
        ++i;
        return args[i];
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!is_valid_utf8(arg)) return Err(usage(K::InvalidUtf8, "Invalid UTF-8 in argument"));
        if (arg == word) return i;
        if (arg == "-s" || arg == "--session") {
            auto v = next("--session");
            if (!v) return Err(v.error());
            auto t = text_of(*v, "--session");
            if (!t) return Err(t.error());
            auto s = accept_session(*t);
            if (!s) return Err(s.error());
            out.session = *s;
        } else if (auto v = strip_repeated(arg, "--session=")) {
            auto s = accept_session(*v);
            if (!s) return Err(s.error());
            out.session = *s;
        } else if (arg == "-c" || arg == "--config") {
            auto v = next("--config");
            if (!v) return Err(v.error());
            out.config = fs::path(*v);
        } else if (auto v = strip_repeated(arg, "--config=")) {
            out.config = fs::path(*v);
        } else if (arg == "--config-dir") {
            auto v = next("--config-dir");
            if (!v) return Err(v.error());
            out.config_dir = fs::path(*v);
        } else if (auto v = strip_repeated(arg, "--config-dir=")) {
            out.config_dir = fs::path(*v);
        } else if (arg == "-d" || arg == "--debug") {
            out.debug = true;
        } else {
            return Err(usage(K::UnexpectedArgument, fmt::format("Unexpected argument before {}: {}", word, arg)));
        }
    }
    return Err(usage(K::MissingSubcommand, fmt::format("Expected {} subcommand", word)));
}

}  // namespace

CliResult<CliArgs> try_parse_subscribe_from(const std::vector<std::string>& args) {
    CliArgs out;
    auto at = read_leading(args, "subscribe", out);
    if (!at) return Err(at.error());
    SubscribeCli sub;
    for (std::size_t i = *at + 1; i < args.size(); ++i) {
        auto arg = text_of(args[i], "subscribe argument");
        if (!arg) return Err(arg.error());
        auto next_text = [&](std::string_view name) -> CliResult<std::string> {
            if (i + 1 >= args.size())
                return Err(usage(K::MissingRequiredArgument, fmt::format("Expected value for {}", name)));
            ++i;
            return text_of(args[i], name);
        };
        auto set_format = [&](const std::string& v) -> CliResult<void> {
            if (v == "json") {
                sub.format = SubscribeFormat::Json;
            } else if (v == "raw") {
                sub.format = SubscribeFormat::Raw;
            } else {
                return Err(usage(K::InvalidValue, fmt::format("Invalid value for format: {}", v)));
            }
            return {};
        };
        if (*arg == "-p" || *arg == "--pane-id") {
            auto v = next_text("--pane-id");
            if (!v) return Err(v.error());
            sub.pane_id.push_back(*v);
        } else if (auto v = strip_repeated(*arg, "--pane-id=")) {
            sub.pane_id.push_back(*v);
        } else if (*arg == "--scrollback") {
            bool take = i + 1 < args.size() && (args[i + 1].empty() || args[i + 1].front() != '-');
            if (take && !args[i + 1].empty()) {
                ++i;
                auto t = text_of(args[i], "--scrollback");
                if (!t) return Err(t.error());
                auto n = parse_usize(*t);
                if (!n) return Err(n.error());
                sub.scrollback = *n;
            } else {
                if (take) ++i;  // an empty value counts as given and reads as nothing
                sub.scrollback = 0;
            }
        } else if (auto v = strip_repeated(*arg, "--scrollback=")) {
            auto n = parse_usize(*v);
            if (!n) return Err(n.error());
            sub.scrollback = *n;
        } else if (*arg == "-f" || *arg == "--format") {
            auto v = next_text("--format");
            if (!v) return Err(v.error());
            if (auto r = set_format(*v); !r) return Err(r.error());
        } else if (auto v = strip_repeated(*arg, "--format=")) {
            if (auto r = set_format(*v); !r) return Err(r.error());
        } else if (*arg == "--ansi") {
            sub.ansi = true;
        } else {
            return Err(usage(K::UnexpectedArgument, fmt::format("Unexpected subscribe argument: {}", *arg)));
        }
    }
    if (sub.pane_id.empty()) {
        return Err(usage(K::MissingRequiredArgument, "The following required argument was not provided: pane_id"));
    }
    out.command = Command{std::move(sub)};
    return out;
}

CliResult<CliArgs> try_parse_web_from(const std::vector<std::string>& args) {
    CliArgs out;
    auto at = read_leading(args, "web", out);
    if (!at) return Err(at.error());
    WebCli web;
    struct Valued {
        std::string_view name;
        bool raw;  // a path: taken as bytes
        std::function<CliResult<void>(const std::string&)> set;
    };
    const std::vector<Valued> valued = {
        {"--timeout", false,
         [&](const std::string& v) -> CliResult<void> {
             auto n = parse_u64(v, "--timeout");
             if (!n) return Err(n.error());
             web.timeout = *n;
             return {};
         }},
        {"--server-startup-timeout", false,
         [&](const std::string& v) -> CliResult<void> {
             auto n = parse_u64(v, "--server-startup-timeout");
             if (!n) return Err(n.error());
             web.server_startup_timeout = *n;
             return {};
         }},
        {"--token-name", false, [&](const std::string& v) -> CliResult<void> { web.token_name = v; return {}; }},
        {"--revoke-token", false, [&](const std::string& v) -> CliResult<void> { web.revoke_token = v; return {}; }},
        {"--ip", false,
         [&](const std::string& v) -> CliResult<void> {
             if (!is_ip_address(v)) {
                 return Err(usage(K::ValueValidation, "Invalid value for --ip: invalid IP address syntax"));
             }
             web.ip = v;
             return {};
         }},
        {"--port", false,
         [&](const std::string& v) -> CliResult<void> {
             auto n = parse_u16(v);
             if (!n) return Err(n.error());
             web.port = *n;
             return {};
         }},
        {"--cert", true, [&](const std::string& v) -> CliResult<void> { web.cert = fs::path(v); return {}; }},
        {"--key", true, [&](const std::string& v) -> CliResult<void> { web.key = fs::path(v); return {}; }},
    };
    const std::vector<std::pair<std::string_view, bool*>> flags = {
        {"--start", &web.start},
        {"--stop", &web.stop},
        {"--status", &web.status},
        {"-d", &web.daemonize},
        {"--daemonize", &web.daemonize},
        {"--create-token", &web.create_token},
        {"--create-read-only-token", &web.create_read_only_token},
        {"--revoke-all-tokens", &web.revoke_all_tokens},
        {"--list-tokens", &web.list_tokens},
    };
    for (std::size_t i = *at + 1; i < args.size(); ++i) {
        auto arg = text_of(args[i], "web argument");
        if (!arg) return Err(arg.error());
        bool matched = false;
        for (const auto& [name, field] : flags) {
            if (*arg == name) {
                *field = true;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        for (const auto& opt : valued) {
            std::optional<std::string> value;
            if (*arg == opt.name) {
                if (i + 1 >= args.size()) {
                    return Err(usage(K::MissingRequiredArgument, fmt::format("Expected value for {}", opt.name)));
                }
                ++i;
                if (opt.raw) {
                    value = args[i];
                } else {
                    auto t = text_of(args[i], opt.name);
                    if (!t) return Err(t.error());
                    value = *t;
                }
            } else if (auto rest = strip_repeated(*arg, std::string(opt.name) + "=")) {
                value = *rest;
            }
            if (value) {
                if (auto r = opt.set(*value); !r) return Err(r.error());
                matched = true;
                break;
            }
        }
        if (!matched) {
            return Err(usage(K::UnexpectedArgument, fmt::format("Unexpected web argument: {}", *arg)));
        }
    }
    if (auto r = validate_web_cli(web); !r) return Err(r.error());
    out.command = Command{std::move(web)};
    return out;
}

CliResult<void> validate_web_cli(const WebCli& w) {
    const bool timeout = w.timeout.has_value();
    const bool token_name = w.token_name.has_value();
    const bool revoke = w.revoke_token.has_value();
    const bool ip = w.ip.has_value(), port = w.port.has_value(), cert = w.cert.has_value(), key = w.key.has_value();
    const bool sst = w.server_startup_timeout.has_value();
    auto conflict = [](std::string message) { return Err(usage(K::ArgumentConflict, std::move(message))); };
    if (timeout && !w.status) {
        return Err(usage(K::MissingRequiredArgument, "--timeout requires --status"));
    }
    if (w.status && w.start) return conflict("--status conflicts with --start");
    if (w.status && w.stop) return conflict("--status conflicts with --stop");
    if (w.stop && (w.start || w.status || timeout || w.daemonize || sst || w.create_token || token_name ||
                   w.create_read_only_token || revoke || w.revoke_all_tokens || w.list_tokens || ip || port || cert ||
                   key)) {
        return conflict("--stop conflicts with other web options");
    }
    if (w.daemonize && (w.status || w.create_token || revoke || w.revoke_all_tokens)) {
        return conflict("--daemonize conflicts with the selected web option");
    }
    const bool network = ip || port || cert || key;
    if (w.create_token && (timeout || w.start || w.status || w.create_read_only_token || revoke ||
                           w.revoke_all_tokens || w.list_tokens || network)) {
        return conflict("--create-token conflicts with the selected web option");
    }
    if (w.create_read_only_token && (timeout || w.start || w.status || w.daemonize || revoke || w.revoke_all_tokens ||
                                     w.list_tokens || network)) {
        return conflict("--create-read-only-token conflicts with the selected web option");
    }
    if (revoke && (timeout || w.start || w.status || token_name || w.revoke_all_tokens || w.list_tokens || network)) {
        return conflict("--revoke-token conflicts with other web options");
    }
    if (w.revoke_all_tokens && (timeout || w.start || w.status || token_name || w.list_tokens || network)) {
        return conflict("--revoke-all-tokens conflicts with other web options");
    }
    if (w.list_tokens && (timeout || w.start || w.status || w.daemonize || token_name || network)) {
        return conflict("--list-tokens conflicts with other web options");
    }
    return {};
}

}  // namespace korrin::cli
