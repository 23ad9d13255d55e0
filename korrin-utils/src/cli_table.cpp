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

std::string option_name(const ArgSpec& spec) {
    using K = ArgSpec::Kind;
    if (spec.kind == K::Positional || spec.kind == K::PositionalList || spec.kind == K::Trailing) return spec.id;
    std::string name = "--" + spec.id;
    if (spec.short_name) name += std::string(",-") + spec.short_name;
    return name;
}

}  // namespace

void DeclaredArgs::declare(CLI::App& app, const std::vector<ArgSpec>& specs) {
    using K = ArgSpec::Kind;
    std::map<std::string, CLI::Option*> by_id;
    for (const ArgSpec& spec : specs) {
        CLI::Option* opt = nullptr;
        if (spec.kind == K::Flag) {
            opt = app.add_flag(option_name(spec), spec.help);
            opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            opt = app.add_option(option_name(spec), spec.help);
            switch (spec.kind) {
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
            if (!spec.value_name.empty()) opt->type_name(spec.value_name);
        }
        // Words after "--" are handed over after the parse.
        if (spec.required && spec.kind != K::Trailing) opt->required();
        if (spec.hidden) opt->group("");
        if (spec.check) {
            auto check = spec.check;
            opt->check(CLI::Validator(
                [check](std::string& value) -> std::string { return check(value).value_or(std::string()); }, "",
                ""));
        }
        by_id[spec.id] = opt;
        options_.emplace_back(spec, opt);
    }
    for (const auto& [spec, opt] : options_) {
        for (const auto& other : spec.conflicts) {
            if (other == spec.id) continue;
            if (auto it = by_id.find(other); it != by_id.end()) opt->excludes(it->second);
        }
        for (const auto& other : spec.requires_) {
            if (auto it = by_id.find(other); it != by_id.end()) opt->needs(it->second);
        }
    }
}

CliResult<void> DeclaredArgs::collect(Parsed& into, std::vector<std::string>* trailing) const {
    for (const auto& [spec, opt] : options_) {
        if (spec.kind == ArgSpec::Kind::Trailing && opt->count() != 0) {
            // These words belong after "--" only.
            return Err(UsageError{UsageError::Kind::UnexpectedArgument,
                                  "Found argument '" + opt->results().front() +
                                      "' which wasn't expected, or isn't valid in this context"});
        }
        if (opt->count() != 0) {
            into.given.insert(spec.id);
            if (spec.kind != ArgSpec::Kind::Flag) into.values[spec.id] = opt->results();
        }
        const bool takes_rest = spec.kind == ArgSpec::Kind::Trailing || spec.kind == ArgSpec::Kind::PositionalList;
        if (takes_rest && trailing != nullptr && !trailing->empty()) {
            auto& values = into.values[spec.id];
            for (auto& w : *trailing) {
                if (spec.check) {
                    if (auto reason = spec.check(w)) {
                        return Err(UsageError{UsageError::Kind::ValueValidation,
                                              "Invalid value \"" + w + "\" for '" + spec.id + "': " + *reason});
                    }
                }
                values.push_back(std::move(w));
            }
            trailing->clear();
            into.given.insert(spec.id);
        }
        if (spec.required && spec.kind == ArgSpec::Kind::Trailing && into.all(spec.id).empty()) {
            return Err(missing_argument(spec.id));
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
