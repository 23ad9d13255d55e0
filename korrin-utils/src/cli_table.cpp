#include "cli_table.hpp"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include "input/layout.hpp"

namespace korrin::cli {

std::optional<std::string> Parsed::last(const std::string& id) const {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Parsed::all(const std::string& id) const {
    auto it = values.find(id);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

namespace {

std::string option_name(const ArgSpec& entry) {
    using K = ArgSpec::Kind;
    if (entry.kind == K::Positional || entry.kind == K::PositionalList || entry.kind == K::Trailing) return entry.id;
    std::string name = "--" + entry.id;
    if (entry.short_name) name += std::string(",-") + entry.short_name;
    return name;
}

}  // namespace

void DeclaredArgs::declare(CLI::App& app, const std::vector<ArgSpec>& entries) {
    using K = ArgSpec::Kind;
    std::map<std::string, CLI::Option*> by_id;
    for (const ArgSpec& entry : entries) {
        CLI::Option* opt = nullptr;
        if (entry.kind == K::Flag) {
            opt = app.add_flag(option_name(entry), entry.help);
            opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            opt = app.add_option(option_name(entry), entry.help);
            switch (entry.kind) {
                case K::Value: opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast); break;
                case K::ValueOnce: opt->multi_option_policy(CLI::MultiOptionPolicy::Throw); break;
                case K::List: opt->multi_option_policy(CLI::MultiOptionPolicy::TakeAll); break;
                case K::OptionalValue: opt->expected(0, 1); break;
                case K::Positional: break;
                case K::PositionalList:
                case K::Trailing:
                    opt->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
                    opt->expected(0, -1);
                    opt->allow_extra_args(true);
                    break;
                case K::Flag: break;
            }
            if (!entry.value_name.empty()) opt->type_name(entry.value_name);
        }
        // Words after "--" are handed over after the parse.
        if (entry.required && entry.kind != K::Trailing) opt->required();
        if (entry.hidden) opt->group("");
        if (entry.check) {
            auto check = entry.check;
            opt->check(CLI::Validator(
                [check](std::string& value) -> std::string { return check(value).value_or(std::string()); }, "",
                ""));
        }
        by_id[entry.id] = opt;
        options_.emplace_back(entry, opt);
    }
    for (const auto& [entry, opt] : options_) {
        for (const auto& other : entry.conflicts) {
            if (other == entry.id) continue;
            if (auto it = by_id.find(other); it != by_id.end()) opt->excludes(it->second);
        }
        for (const auto& other : entry.requires_) {
            if (auto it = by_id.find(other); it != by_id.end()) opt->needs(it->second);
        }
    }
}

CliResult<void> DeclaredArgs::collect(Parsed& into, std::vector<std::string>* trailing) const {
    for (const auto& [entry, opt] : options_) {
        if (entry.kind == ArgSpec::Kind::Trailing && opt->count() != 0) {
            // These words belong after "--" only.
            return Err(UsageError{UsageError::Kind::UnexpectedArgument,
                                  "Found argument '" + opt->results().front() +
                                      "' which wasn't expected, or isn't valid in this context"});
        }
        if (opt->count() != 0) {
            into.given.insert(entry.id);
            if (entry.kind != ArgSpec::Kind::Flag) into.values[entry.id] = opt->results();
        }
        const bool takes_rest = entry.kind == ArgSpec::Kind::Trailing || entry.kind == ArgSpec::Kind::PositionalList;
        if (takes_rest && trailing != nullptr && !trailing->empty()) {
            auto& values = into.values[entry.id];
            for (auto& w : *trailing) {
                if (entry.check) {
                    if (auto reason = entry.check(w)) {
                        return Err(UsageError{UsageError::Kind::ValueValidation,
                                              "Invalid value \"" + w + "\" for '" + entry.id + "': " + *reason});
                    }
                }
                values.push_back(std::move(w));
            }
            trailing->clear();
            into.given.insert(entry.id);
        }
        if (entry.required && entry.kind == ArgSpec::Kind::Trailing && into.all(entry.id).empty()) {
            return Err(missing_argument(entry.id));
        }
    }
    return {};
}

std::optional<std::string> check_unsigned(const std::string& v, std::uint64_t max) {
    auto r = parse_unsigned(v, max);
    if (!r) return r.error();
    return std::nullopt;
}

std::optional<std::string> check_bool_text(const std::string& v) {
    auto r = parse_bool_text(v);
    if (!r) return r.error();
    return std::nullopt;
}

std::optional<std::string> check_direction(const std::string& v) {
    auto r = direction_from_str(v);
    if (!r) return r.error();
    return std::nullopt;
}

UsageError missing_argument(const std::string& id) {
    return UsageError{UsageError::Kind::MissingRequiredArgument,
                      "The following required argument was not provided: " + id};
}

CliResult<std::optional<bool>> pinned_of(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return std::optional<bool>{};
    auto b = parse_bool_text(*v);
    if (!b) {
        return Err(UsageError{UsageError::Kind::ValueValidation, fmt::format("Invalid value for {}: {}", id, b.error())});
    }
    return std::optional<bool>{*b};
}

std::optional<std::map<std::string, std::string>> plugin_config_of(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return std::nullopt;
    auto parsed = PluginUserConfiguration::from_str(*v);
    if (!parsed) return std::map<std::string, std::string>{};
    return parsed->inner;
}

}  // namespace korrin::cli
