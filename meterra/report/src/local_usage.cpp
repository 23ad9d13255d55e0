#include "meterra/report/local_usage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include <openssl/sha.h>
#include <text/rfc3339.hpp>

namespace usage_local {

namespace fs = std::filesystem;
using usage::Json;
using usage::unknown;

namespace {

constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return b > MAX_U64 - a ? MAX_U64 : a + b; }

enum class FileState { Missing, Unreadable, Read };

// A regular file (a link or anything else counts as missing), read whole
// up to the limit.
FileState read_store_file(const fs::path& path, std::string& out) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileState::Missing;
    auto text = usage::read_regular_file(path, STORE_FILE_LIMIT);
    if (!text) return FileState::Unreadable;
    out = std::move(*text);
    return FileState::Read;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

std::optional<Instant> day_end(const std::string& day) {
    auto t = hy::control::text::parse_rfc3339(day + "T23:59:59Z");
    if (!t || day.size() != 10) return std::nullopt;
    // The parser may roll February 30th into March; a day must read back.
    if (hy::control::text::format_rfc3339_utc(*t).substr(0, 10) != day) return std::nullopt;
    return t;
}

std::uint64_t count_of(const Json& o, const char* key, bool& measured) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_unsigned()) return 0;
    measured = true;
    return it->get<std::uint64_t>();
}

LocalTokens tokens_of(const Json& o, bool& measured) {
    LocalTokens t;
    t.input = count_of(o, "input_tokens", measured);
    t.output = count_of(o, "output_tokens", measured);
    t.cache_read = count_of(o, "cache_read_tokens", measured);
    t.cache_write = count_of(o, "cache_creation_tokens", measured);
    return t;
}

struct Keeper {
    const std::optional<Instant>& since;
    const UsageFilter& filter;
    LocalUsage& out;
    LocalSource& src;
    void keep(UsageRun row, Instant at) {
        if (since && at < *since) return;
        if (!usage::matches_filter(row, filter)) return;
        ++src.counted;
        out.runs.push_back(std::move(row));
    }
};

// The session projection; true when it gave the agent's source.
bool from_projection(const fs::path& file, const std::string& agent, const HySessions& hy, Keeper& k) {
    std::string text;
    auto state = read_store_file(file, text);
    if (state == FileState::Missing) return false;
    Json doc = state == FileState::Read ? Json::parse(text, nullptr, false) : Json();
    static const char* const FIELDS[] = {"id",    "model", "recorded_at", "events",      "input",      "cache_read",
                                         "cache_write", "output", "total", "cost_amount", "cost_source",
                                         "unpriced_models"};
    auto valid_session = [](const Json& s) {
        if (!s.is_object()) return false;
        for (const char* f : FIELDS) {
            auto it = s.find(f);
            if (it == s.end()) {
                if (std::string_view(f) == "cost_amount") continue;
                return false;
            }
        }
        for (const char* f : {"id", "model", "recorded_at", "cost_source"}) {
            if (!s[f].is_string()) return false;
        }
        for (const char* f : {"events", "input", "cache_read", "cache_write", "output", "total"}) {
            if (!s[f].is_number_unsigned()) return false;
        }
        auto cost = s.find("cost_amount");
        if (cost != s.end() && !cost->is_null() && !cost->is_number()) return false;
        if (!s["unpriced_models"].is_array()) return false;
        for (const auto& m : s["unpriced_models"]) {
            if (!m.is_string()) return false;
        }
        return true;
    };
    bool ok = doc.is_object() && doc.contains("schema") && doc.contains("sessions") && doc["schema"].is_string() &&
              doc["schema"] == "halcyra.meterra-sessions.v1" && doc["sessions"].is_array();
    if (ok) {
        for (const auto& s : doc["sessions"]) ok = ok && valid_session(s);
    }
    if (!ok) {
        k.src.error = "meterra_unreadable";
        return false;
    }
    if (doc["sessions"].empty()) return false;
    k.src.source = "meterra";
    for (const auto& s : doc["sessions"]) {
        ++k.src.sessions_seen;
        std::string id = s["id"];
        if (hy_contains(hy, agent, id, id)) {
            ++k.src.matched_hy;
            continue;
        }
        auto at = hy::control::text::parse_rfc3339(s["recorded_at"].get<std::string>());
        if (!at) continue;
        UsageRun row;
        row.run_id = "meterra-" + agent + "-" + slug(id, id);
        row.provider = agent;
        row.agent = agent;
        const std::string& model = s["model"].get_ref<const std::string&>();
        row.model = usage::valid_model_name(model) ? Json(model) : unknown("meterra session carried no model");
        row.status = "observed";
        row.recorded_at = hy::control::text::format_rfc3339_utc(*at);
        row.tokens.source = "meterra:" + agent;
        row.tokens.events = s["events"];
        row.tokens.tokens_input = s["input"];
        row.tokens.tokens_cached_input = s["cache_read"];
        row.tokens.tokens_cache_write = s["cache_write"];
        row.tokens.tokens_output = s["output"];
        row.tokens.tokens_total = s["total"];
        auto cost = s.find("cost_amount");
        bool priced = cost != s.end() && cost->is_number();
        row.cost.amount = priced ? *cost : unknown("no price for this model");
        if (priced) row.cost.currency = "USD";
        row.cost.unit = "USD";
        std::string cost_source = s["cost_source"];
        row.cost.source = cost_source.empty() ? "estimated:meterra" : cost_source;
        row.provider_session_id = id.empty() ? unknown("meterra session carried no id") : Json(id);
        row.telemetry_source = "meterra:" + agent;
        row.origin = "local";
        for (const auto& m : s["unpriced_models"]) row.unpricedModels.push_back(m);
        k.keep(std::move(row), *at);
    }
    return true;
}

enum class CacheState { Missing, Unusable, NoFiles, Used };

CacheState from_scan_cache(const fs::path& file, const std::string& agent, const HySessions& hy, Keeper& k) {
    std::string text;
    auto state = read_store_file(file, text);
    if (state == FileState::Missing) return CacheState::Missing;
    if (state == FileState::Unreadable) return CacheState::Unusable;
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return CacheState::Unusable;
    auto files = doc.find("files");
    if (files == doc.end()) return CacheState::NoFiles;
    if (!files->is_object()) return CacheState::Unusable;
    k.src.source = "scan_cache";
    std::unordered_set<std::string> taken;
    for (const auto& [path, entry] : files->items()) {  // names in byte order
        if (!entry.is_object()) continue;
        auto days = entry.find("days");
        if (days == entry.end() || !days->is_array()) continue;
        ++k.src.sessions_seen;
        const Json* record = entry.contains("record") && entry["record"].is_object() ? &entry["record"] : nullptr;
        std::string id = record && record->contains("id") && (*record)["id"].is_string() ? (*record)["id"].get<std::string>() : "";
        if (hy_contains(hy, agent, path, id)) {
            ++k.src.matched_hy;
            continue;
        }
        if (!id.empty() && !taken.insert(id).second) continue;
        LocalTokens sums;
        bool measured = false;
        std::map<std::string, std::uint64_t> models;
        std::optional<std::string> latest;
        for (const auto& d : *days) {
            if (!d.is_object()) continue;
            LocalTokens t = tokens_of(d, measured);
            sums.input = sat_add(sums.input, t.input);
            sums.output = sat_add(sums.output, t.output);
            sums.cache_read = sat_add(sums.cache_read, t.cache_read);
            sums.cache_write = sat_add(sums.cache_write, t.cache_write);
            if (auto m = d.find("model"); m != d.end() && m->is_string() && !m->get_ref<const std::string&>().empty()) {
                std::uint64_t total = sat_add(sat_add(t.input, t.output), sat_add(t.cache_read, t.cache_write));
                models[m->get<std::string>()] = sat_add(models[m->get<std::string>()], total);
            }
            if (auto day = d.find("day"); day != d.end() && day->is_string()) {
                if (!latest || day->get_ref<const std::string&>() > *latest) latest = day->get<std::string>();
            }
        }
        std::optional<Instant> at;
        if (record && record->contains("mtime") && (*record)["mtime"].is_number()) {
            double mtime = (*record)["mtime"].get<double>();
            if (std::isfinite(mtime) && mtime > 0 && mtime < 253402300799.0) {
                at = Instant{std::chrono::seconds(static_cast<std::int64_t>(mtime))};
            }
        }
        if (!at && latest) at = day_end(*latest);
        if (!at) continue;
        Json model = unknown("local session carried no model");
        std::uint64_t best = 0;
        bool any = false;
        for (const auto& [name, total] : models) {
            if (!any || total >= best) {
                best = total;
                model = name;
                any = true;
            }
        }
        Json session = id.empty() ? unknown("local session has no recorded id") : Json(id);
        k.keep(local_run(agent, "local-" + agent + "-" + slug(path, id), *at, model,
                         measured ? std::optional<LocalTokens>(sums) : std::nullopt, "local_scan", session),
               *at);
    }
    return CacheState::Used;
}

// The day archive; false when there is none.
bool from_archive(const fs::path& file, const std::string& agent, const HySessions& hy, Keeper& k) {
    std::string text;
    auto state = read_store_file(file, text);
    if (state == FileState::Missing) return false;
    k.src.source = "archive";
    if (state == FileState::Unreadable || !valid_utf8(text)) {
        k.src.error = "archive_unreadable";
        return true;
    }
    std::map<std::pair<std::string, std::string>, Json> rows;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
        start = nl == std::string::npos ? text.size() + 1 : nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty()) continue;
        Json row = Json::parse(line, nullptr, false);
        if (!row.is_object() || !row.contains("day") || !row["day"].is_string()) continue;
        std::string model = row.contains("model") && row["model"].is_string() ? row["model"].get<std::string>() : "";
        std::pair<std::string, std::string> key{row["day"].get<std::string>(), model};
        rows[key] = std::move(row);
    }
    const HySessions::Agent* mine = nullptr;
    if (auto it = hy.agents.find(agent); it != hy.agents.end()) mine = &it->second;
    for (const auto& [key, row] : rows) {
        const auto& [day, model] = key;
        ++k.src.sessions_seen;
        if (mine && mine->days.count(day)) {
            ++k.src.withheld_days;
            continue;
        }
        auto at = day_end(day);
        if (!at) continue;
        bool measured = false;
        LocalTokens t = tokens_of(row, measured);
        Json model_value = model.empty() ? unknown("archive row carried no model") : Json(model);
        k.keep(local_run(agent, "archive-" + agent + "-" + day + "-" + slug(model, ""), *at, model_value,
                         measured ? std::optional<LocalTokens>(t) : std::nullopt, "local_archive",
                         unknown("archive day aggregation has no session id")),
               *at);
    }
    if (k.src.withheld_days) {
        k.src.note = std::to_string(k.src.withheld_days) +
                     " archive day row(s) withheld: runs recorded by Halcyra already cover those days";
    }
    return true;
}

}  // namespace

std::string slug(std::string_view key, std::string_view label) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string digits;
    for (int i = 0; i < 6; ++i) {
        digits += hex[digest[i] >> 4];
        digits += hex[digest[i] & 15];
    }
    std::string kept;
    for (char c : label) {
        if (kept.size() == 24) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            kept.push_back(c);
        }
    }
    return kept.empty() ? digits : kept + "-" + digits;
}

bool hy_contains(const HySessions& sessions, std::string_view agent, std::string_view path, std::string_view id) {
    auto it = sessions.agents.find(std::string(agent));
    if (it == sessions.agents.end()) return false;
    const auto& s = it->second.sessions;
    if (!id.empty() && s.count(std::string(id))) return true;
    for (const auto& part : fs::path(std::string(path))) {
        std::string c = part.string();
        if (c.empty() || c == "." || !valid_utf8(c)) continue;
        auto dot = c.rfind('.');
        std::string stem = dot == std::string::npos ? c : c.substr(0, dot);
        if (s.count(c) || s.count(stem)) return true;
        for (const auto& known : s) {
            if (known.size() >= 16 && stem.find(known) != std::string::npos) return true;
        }
    }
    return false;
}

UsageRun local_run(const std::string& agent, std::string run_id, Instant instant, Json model,
                   std::optional<LocalTokens> tokens, const std::string& source, Json session_id) {
    UsageRun row;
    row.run_id = std::move(run_id);
    row.provider = agent;
    row.agent = agent;
    row.model = std::move(model);
    row.status = "observed";
    row.recorded_at = hy::control::text::format_rfc3339_utc(instant);
    row.tokens.source = source;
    if (tokens) {
        row.tokens.events = 1;
        row.tokens.tokens_input = tokens->input;
        row.tokens.tokens_cached_input = tokens->cache_read;
        row.tokens.tokens_cache_write = tokens->cache_write;
        row.tokens.tokens_output = tokens->output;
        row.tokens.tokens_total =
            sat_add(sat_add(tokens->input, tokens->cache_read), sat_add(tokens->cache_write, tokens->output));
    } else {
        Json none = unknown("local projection carried no token measurement");
        row.tokens.tokens_input = row.tokens.tokens_cached_input = row.tokens.tokens_cache_write =
            row.tokens.tokens_output = row.tokens.tokens_total = none;
    }
    row.cost.amount = unknown("cost is not recorded for host-observed sessions");
    row.cost.unit = "USD";
    row.cost.source = source;
    row.provider_session_id = std::move(session_id);
    row.telemetry_source = source;
    row.origin = "local";
    return row;
}

LocalUsage read_local_usage(const fs::path& root, const HySessions& sessions, std::optional<Instant> since,
                            const UsageFilter& filter) {
    LocalUsage out;
    for (const char* name : LOCAL_AGENTS) {
        std::string agent = name;
        LocalSource src;
        src.agent = agent;
        src.source = "absent";
        if (auto it = sessions.agents.find(agent); it != sessions.agents.end()) {
            src.hy_without_session_id = it->second.without_session_id;
        }
        Keeper k{since, filter, out, src};
        if (!from_projection(root / agent / "meterra-sessions.json", agent, sessions, k)) {
            auto cache = from_scan_cache(root / agent / "scan-cache.json", agent, sessions, k);
            if (cache != CacheState::Used && !from_archive(root / "archive" / (agent + ".jsonl"), agent, sessions, k)) {
                if (agent == "agy" || agent == "cursor") {
                    src.source = "unavailable";
                    src.note = agent == "agy" ? "agy keeps estimated transcripts only; no provider token ledger"
                                              : "cursor usage lives in the Cursor cloud";
                } else {
                    src.note = "no local projection collected yet";
                }
            }
            if (cache == CacheState::Unusable && !src.error) src.error = "scan_cache_unreadable";
        }
        out.sources.push_back(std::move(src));
    }
    return out;
}

}  // namespace usage_local
