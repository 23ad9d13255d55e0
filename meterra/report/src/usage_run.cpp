#include "meterra/report/usage_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <meterra/pricing_assembly.hpp>
#include <reader/control_plane.hpp>
#include <text/rfc3339.hpp>

namespace usage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NO_USAGE = "provider emitted no usage events";
constexpr std::string_view NO_CACHE_WRITE = "provider stream carried no cache-write field";
constexpr std::string_view MEASURE_OMITTED = "measured usage omitted this token field";
constexpr std::string_view NO_MODEL = "model not reported by provider stream";

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* object_member(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return m && m->is_object() ? m : nullptr;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

// The file whole, refused when it is a link, not a regular file or larger
// than the limit; the size is checked on the opened file.
std::optional<std::string> read_regular_file(const fs::path& path, std::uint64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // A file that grew while it was read is still held to the limit.
        if (out.size() > limit) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

Json unknown(std::string_view reason) { return Json{{"value", "unknown"}, {"reason", reason}}; }

std::string origin_hy() { return "hy"; }

bool is_count(const Json& value) { return value.is_number_unsigned(); }

std::optional<std::string> text(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (!m || !m->is_string() || m->get_ref<const std::string&>().empty()) return std::nullopt;
    return m->get<std::string>();
}

std::optional<std::int64_t> integer(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (!value->is_string()) return std::nullopt;
    const std::string& s = value->get_ref<const std::string&>();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    // Digits accumulate as a negative number so INT64_MIN fits.
    std::int64_t acc = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        int d = s[i] - '0';
        if (acc < (INT64_MIN + d) / 10) return std::nullopt;
        acc = acc * 10 - d;
    }
    if (!negative) {
        if (acc == INT64_MIN) return std::nullopt;
        return -acc;
    }
    return acc;
}

Json value_or_unknown(const Json* value, std::string_view reason) {
    if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty())) {
        return unknown(reason);
    }
    return *value;
}

bool valid_model_name(std::string_view raw) {
    std::string_view t = trim(raw);
    if (t.empty()) return false;
    std::string lower = ascii_lower(t);
    if (lower == "unknown" || lower == "pending" || lower == "none" || lower == "null") return false;
    const std::string suffix = "-cli-default";
    if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return false;
    }
    if (lower.find("_source:") != std::string::npos) return false;
    return t.find_first_of("&<>(){}") == std::string_view::npos;
}

Json recorded_model(const Json& meta) {
    for (const char* key : {"model_effective", "model_requested", "agent_model", "model"}) {
        const Json* m = member(meta, key);
        if (m && m->is_string() && valid_model_name(m->get_ref<const std::string&>())) return *m;
    }
    return unknown(NO_MODEL);
}

UsageTokens usage_from(const Json* usage) {
    UsageTokens t;
    const Json empty = Json::object();
    const Json& u = usage ? *usage : empty;
    if (auto s = text(u, "schema")) t.schema = *s;
    if (auto s = text(u, "unit")) t.unit = *s;
    if (auto s = text(u, "source")) t.source = *s;
    if (const Json* e = member(u, "events"); e && is_count(*e)) t.events = e->get<std::uint64_t>();
    auto count = [&](const char* key, std::string_view reason) {
        const Json* m = member(u, key);
        return m ? *m : unknown(reason);
    };
    t.tokens_input = count("tokens_input", NO_USAGE);
    t.tokens_cached_input = count("tokens_cached_input", NO_USAGE);
    t.tokens_cache_write = count("tokens_cache_write", NO_CACHE_WRITE);
    t.tokens_output = count("tokens_output", NO_USAGE);
    t.tokens_total = count("tokens_total", NO_USAGE);
    for (const char* key : {"counting_version", "input_semantics", "model_usage", "tokens_reasoning"}) {
        if (const Json* m = member(u, key)) t.extra.emplace_back(key, *m);
    }
    return t;
}

UsageCost cost_from(const Json* cost) {
    UsageCost c;
    const Json empty = Json::object();
    const Json& o = cost ? *cost : empty;
    const Json* amount = member(o, "amount");
    c.amount = amount ? *amount : unknown("cost not recorded");
    c.currency = text(o, "currency");
    c.unit = text(o, "unit");
    if (auto s = text(o, "source")) c.source = *s;
    return c;
}

UsageTokens tokens_from_measured(const Json& meta, const Json& measured) {
    UsageTokens t;
    if (const Json* m = object_member(meta, "usage_measurement")) {
        if (auto s = text(*m, "source")) t.source = *s;
    }
    if (const Json* e = member(measured, "messages"); e && is_count(*e)) t.events = e->get<std::uint64_t>();
    auto count = [&](const char* key) {
        const Json* m = member(measured, key);
        return m && is_count(*m) ? *m : unknown(MEASURE_OMITTED);
    };
    t.tokens_input = count("input_tokens");
    t.tokens_cached_input = count("cache_read_input_tokens");
    t.tokens_cache_write = count("cache_creation_input_tokens");
    t.tokens_output = count("output_tokens");
    t.tokens_total = count("total_tokens");
    return t;
}

UsageCost price_measured(const Json& model, const UsageTokens& tokens, std::vector<std::string>& unpriced) {
    UsageCost c;
    c.source = "estimated:meterra";
    c.unit = "USD";
    if (!model.is_string() || !valid_model_name(model.get_ref<const std::string&>())) {
        c.amount = unknown(NO_MODEL);
        return c;
    }
    for (const Json* n : {&tokens.tokens_input, &tokens.tokens_cached_input, &tokens.tokens_cache_write,
                          &tokens.tokens_output}) {
        if (!is_count(*n)) {
            c.amount = unknown("measured usage omitted a priced token field");
            return c;
        }
    }
    const std::string& name = model.get_ref<const std::string&>();
    auto price = usage_meterra::pricing_map().find(name);
    if (!price) {
        c.amount = unknown("no price for this model");
        unpriced.push_back(name);
        return c;
    }
    auto f = [](const Json& v) { return static_cast<double>(v.get<std::uint64_t>()); };
    double amount = f(tokens.tokens_input) * price->input_cost_per_token +
                    f(tokens.tokens_output) * price->output_cost_per_token +
                    f(tokens.tokens_cached_input) * price->cache_read_input_token_cost +
                    f(tokens.tokens_cache_write) * price->cache_creation_input_token_cost;
    c.amount = std::isfinite(amount) ? Json(amount) : Json(nullptr);
    c.currency = "USD";
    return c;
}

std::optional<std::string> provider_pool(std::string_view agent) {
    static const std::pair<const char*, const char*> POOLS[] = {
        {"agy", "google"},    {"claude", "anthropic"}, {"codex", "openai"}, {"copilot", "github"},
        {"cursor", "anysphere"}, {"grok", "xai"},      {"junie", "jetbrains"}, {"kimi", "moonshot"},
    };
    for (const auto& [name, pool] : POOLS) {
        if (iequals(agent, name)) return std::string(pool);
    }
    return std::nullopt;
}

namespace {

std::string text_or_unknown(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string("unknown"); }

bool wanted_all(const std::optional<std::string>& wanted) {
    if (!wanted) return true;
    std::string_view t = trim(*wanted);
    return t.empty() || iequals(t, "all");
}

}  // namespace

bool field_matches(const Json& value, const std::optional<std::string>& wanted) {
    if (wanted_all(wanted)) return true;
    return iequals(text_or_unknown(value), trim(*wanted));
}

bool matches_filter(const UsageRun& row, const UsageFilter& filter) {
    if (!wanted_all(filter.provider)) {
        std::string_view want = trim(*filter.provider);
        std::string provider = text_or_unknown(row.provider);
        std::string agent = text_or_unknown(row.agent);
        bool hit = iequals(provider, want) || iequals(agent, want);
        for (const std::string* name : {&provider, &agent}) {
            if (*name == "unknown") continue;
            if (auto pool = provider_pool(*name); pool && iequals(*pool, want)) hit = true;
        }
        if (!hit) return false;
    }
    return field_matches(row.agent, filter.agent) && field_matches(row.model, filter.model);
}

std::optional<UsageRun> read_usage_run(const fs::path& entry) {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    std::string name = entry.filename().string();
    if (!hy::control::reader::is_safe_run_id(name)) return std::nullopt;
    fs::path meta_path = entry / "meta.json";
    struct stat mst {};
    if (::lstat(meta_path.c_str(), &mst) != 0 || !S_ISREG(mst.st_mode) ||
        static_cast<std::uint64_t>(mst.st_size) > META_LIMIT) {
        return std::nullopt;
    }
    auto bytes = read_regular_file(meta_path, META_LIMIT);
    if (!bytes) return std::nullopt;
    Json meta = Json::parse(*bytes, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) return std::nullopt;

    UsageRun row;
    row.run_id = text(meta, "run_id").value_or(name);
    if (row.run_id != name || !hy::control::reader::is_safe_run_id(row.run_id)) return std::nullopt;
    auto finished = text(meta, "completed_at");
    if (!finished) finished = text(meta, "updated_at");
    if (!finished) return std::nullopt;
    auto instant = hy::control::text::parse_rfc3339(*finished);
    if (!instant) return std::nullopt;
    row.recorded_at = hy::control::text::format_rfc3339_utc(*instant);

    row.agent = value_or_unknown(member(meta, "agent"), "agent not recorded");
    const Json* provider = member(meta, "provider");
    bool has_provider = provider && !provider->is_null() &&
                        !(provider->is_string() && provider->get_ref<const std::string&>().empty());
    row.provider = has_provider ? *provider : row.agent;
    row.model = recorded_model(meta);
    row.status = text(meta, "status").value_or("unknown");
    row.exit_code = integer(member(meta, "exit_code"));
    if (const Json* failure = object_member(meta, "failure")) {
        row.failure_kind = text(*failure, "kind");
        row.failure = text(*failure, "summary");
    }
    row.provider_session_id = value_or_unknown(member(meta, "provider_session_id"), "provider emitted no session id");

    const Json* usage = object_member(meta, "usage");
    const Json* measured = object_member(meta, "measured_usage");
    const Json* cost = object_member(meta, "cost");
    std::vector<std::string> unpriced;
    if (!usage && measured) {
        row.tokens = tokens_from_measured(meta, *measured);
        row.cost = cost ? cost_from(cost) : price_measured(row.model, row.tokens, unpriced);
    } else {
        row.tokens = usage_from(usage);
        row.cost = cost_from(cost);
    }
    row.telemetry_source = usage || cost || measured ? "meta" : "meta(legacy-uninstrumented)";
    row.origin = origin_hy();
    if (const Json* listed = member(meta, "unpricedModels"); listed && listed->is_array()) {
        for (const auto& m : *listed) {
            if (m.is_string()) row.unpricedModels.push_back(m.get<std::string>());
        }
    }
    for (auto& m : unpriced) {
        if (std::find(row.unpricedModels.begin(), row.unpricedModels.end(), m) == row.unpricedModels.end()) {
            row.unpricedModels.push_back(std::move(m));
        }
    }
    return row;
}

nlohmann::ordered_json to_json(const UsageRun& row) {
    using OJ = nlohmann::ordered_json;
    auto opt = [](const std::optional<std::string>& s) { return s ? OJ(*s) : OJ(nullptr); };
    OJ tokens;
    tokens["schema"] = row.tokens.schema;
    tokens["unit"] = row.tokens.unit;
    tokens["source"] = row.tokens.source;
    tokens["events"] = row.tokens.events;
    tokens["tokens_input"] = row.tokens.tokens_input;
    tokens["tokens_cached_input"] = row.tokens.tokens_cached_input;
    tokens["tokens_cache_write"] = row.tokens.tokens_cache_write;
    tokens["tokens_output"] = row.tokens.tokens_output;
    tokens["tokens_total"] = row.tokens.tokens_total;
    for (const auto& [k, v] : row.tokens.extra) tokens[k] = v;
    OJ cost;
    cost["amount"] = row.cost.amount;
    if (row.cost.currency) cost["currency"] = *row.cost.currency;
    if (row.cost.unit) cost["unit"] = *row.cost.unit;
    cost["source"] = row.cost.source;
    OJ out;
    out["run_id"] = row.run_id;
    out["provider"] = row.provider;
    out["agent"] = row.agent;
    out["model"] = row.model;
    out["status"] = row.status;
    out["exit_code"] = row.exit_code ? OJ(*row.exit_code) : OJ(nullptr);
    out["recorded_at"] = row.recorded_at;
    out["tokens"] = std::move(tokens);
    out["cost"] = std::move(cost);
    out["failure_kind"] = opt(row.failure_kind);
    out["failure"] = opt(row.failure);
    out["provider_session_id"] = row.provider_session_id;
    out["telemetry_source"] = row.telemetry_source;
    out["origin"] = row.origin;
    out["unpricedModels"] = row.unpricedModels;
    return out;
}

}  // namespace usage
