#include "control/quota.hpp"

#include "control/quota_windows.hpp"
#include "http/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include <meterra/projection/run_collect.hpp>
#include <platform/environment.hpp>
#include <text/rfc3339.hpp>

namespace hy::web::control::quota {

namespace fs = std::filesystem;
using nlohmann::json;
using OJ = nlohmann::ordered_json;

namespace {

constexpr std::string_view DOT = " \xC2\xB7 ";

struct Provider {
    std::string_view id, name;
    QuotaFields (*parser)(std::string_view, const json&);
    std::string_view native_file;
    std::string_view pool;
};

const Provider PROVIDERS[] = {
    {"agy", "Antigravity", parse_agy, ".gemini/agy-monitor/runtime/quota.json", "google"},
    {"claude", "Claude", parse_fleet, "", "anthropic"},
    {"codex", "Codex", parse_fleet, "", "openai"},
    {"copilot", "Copilot", parse_fleet, "", "github"},
    {"cursor", "Cursor", parse_fleet, "", "anysphere"},
    {"grok", "Grok", parse_fleet, "", "xai"},
    {"junie", "Junie", parse_fleet, "", "jetbrains"},
    {"kimi", "Kimi", parse_kimi, ".kimi-code/runtime/quota.json", "moonshot"},
};

std::string provider_pool(std::string_view id) {
    for (const auto& p : PROVIDERS)
        if (p.id == id) return std::string(p.pool);
    return std::string(id);
}

using text::lower_ascii;
using text::upper_ascii;
using text::trim;

const json* at(const json& doc, const char* pointer) {
    try {
        json::json_pointer p(pointer);
        if (!doc.contains(p)) return nullptr;
        return &doc.at(p);
    } catch (...) {
        return nullptr;
    }
}

const json* member(const json& doc, const char* key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

std::optional<std::string> clean_text(const json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    std::string_view t = trim(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return truncate(t);
}

std::optional<double> usable_number(const json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    double d = v->get<double>();
    if (!std::isfinite(d) || d < 0) return std::nullopt;
    return d;
}

std::optional<std::uint64_t> whole_count(const json* v) {
    if (!v || !(v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0))) return std::nullopt;
    return v->get<std::uint64_t>();
}

std::uint64_t whole_part(double d) {
    if (d >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(d);
}

std::string level_of(double r) { return r >= 1.0 ? "blocked" : r >= 0.85 ? "warn" : "ok"; }

std::string join_parts(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += DOT;
        out += p;
    }
    return out;
}

std::string bars_detail(const std::vector<QuotaBar>& bars) {
    std::vector<std::string> parts;
    for (const auto& b : bars) parts.push_back(b.label + " " + b.text);
    return join_parts(parts);
}

std::string bars_status(const std::vector<QuotaBar>& bars) {
    std::optional<double> best;
    for (const auto& b : bars)
        if (b.ratio && (!best || *b.ratio > *best)) best = b.ratio;
    return best ? level_of(*best) : "unknown";
}

std::string round_even(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);  // round-half-even for exact ties on this platform
    return buf;
}

OJ scope_json(const QuotaScope& s) {
    OJ j;
    j["pool"] = s.pool ? OJ(*s.pool) : OJ(nullptr);
    j["account"] = s.account ? OJ(*s.account) : OJ(nullptr);
    j["model"] = s.model ? OJ(*s.model) : OJ(nullptr);
    if (s.limit_id) j["limit_id"] = *s.limit_id;
    if (s.plan_type) j["plan_type"] = *s.plan_type;
    return j;
}

OJ bar_json(const QuotaBar& b) {
    OJ j;
    j["id"] = b.id;
    j["label"] = b.label;
    j["ratio"] = b.ratio ? OJ(*b.ratio) : OJ(nullptr);
    j["text"] = b.text;
    j["level"] = b.level;
    if (b.remaining_ratio) j["remaining_ratio"] = *b.remaining_ratio;
    if (b.window_minutes) j["window_minutes"] = *b.window_minutes;
    if (b.resets_at) j["resets_at"] = *b.resets_at;
    if (b.observed_at) j["observed_at"] = *b.observed_at;
    if (b.source) j["source"] = *b.source;
    if (b.scope) j["scope"] = scope_json(*b.scope);
    if (b.stale) j["stale"] = true;
    return j;
}

QuotaAgent base_agent(const Provider& p, std::string source) {
    QuotaAgent a;
    a.id = std::string(p.id);
    a.name = std::string(p.name);
    a.source = std::move(source);
    a.pool = provider_pool(p.id);
    a.scope.pool = a.pool;
    return a;
}

std::string read_error_text(int err) { return std::strerror(err); }

}  // namespace

std::string truncate(std::string_view text) {
    std::size_t chars = 0, i = 0;
    while (i < text.size() && chars < 180) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    if (i >= text.size()) return std::string(text);
    return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
}

std::string format_tokens(std::uint64_t n) {
    if (n < 1000) return std::to_string(n);
    if (n < 1000000) return round_even(static_cast<double>(n) / 1000.0, 0) + "k";
    return round_even(static_cast<double>(n) / 1000000.0, 1) + "M";
}

std::optional<QuotaBar> ratio_bar(const json& doc, const std::string& key) {
    const json* w = member(doc, key.c_str());
    if (!w || !w->is_object()) return std::nullopt;
    QuotaBar b;
    b.id = key;
    b.label = key == "limit5h" ? "5h" : key == "monthTotal" ? "month" : key == "monthCode" ? "code" : key;
    if (auto r = usable_number(member(*w, "usedRatio"))) {
        b.ratio = *r;
        b.text = round_even(std::min(*r, 1.0) * 100.0, 0) + "%";
        b.level = level_of(*r);
    } else {
        b.text = "\xE2\x80\x94";
        b.level = "unknown";
    }
    return b;
}

QuotaFields parse_agy(std::string_view id, const json& doc) {
    QuotaFields f;
    f.pool = provider_pool(id);
    const json* st = at(doc, "/quota/status");
    std::string status = st && st->is_string() ? upper_ascii(st->get<std::string>()) : "";
    if (status == "OK") {
        f.status = "ok";
        f.headline = "OK";
    } else if (status == "RESOURCE_EXHAUSTED") {
        f.status = "blocked";
        f.headline = "EXHAUSTED";
    } else if (status.empty()) {
        f.status = "unknown";
        f.headline = "no status";
    } else {
        f.status = "unknown";
        f.headline = status;
    }
    f.model = clean_text(member(doc, "model_id"));
    f.scope_model = f.model;
    if (auto t = usable_number(at(doc, "/metrics/estimated_tokens"))) f.tokens = whole_part(*t);
    f.cost_usd = usable_number(at(doc, "/metrics/cost_usd"));
    const json* reset = at(doc, "/quota/quota_reset_in");
    if (!reset) reset = at(doc, "/quota/reset_in");
    std::vector<std::string> parts;
    if (f.tokens) parts.push_back(format_tokens(*f.tokens) + " tok");
    if (f.model) parts.push_back(*f.model);
    if (f.cost_usd) parts.push_back("\xE2\x89\x88$" + round_even(*f.cost_usd, 3) + " api-equiv");
    if (f.status == "blocked" && reset && reset->is_string() && !reset->get<std::string>().empty())
        parts.push_back("reset " + reset->get<std::string>());
    f.detail = parts.empty() ? "snapshot has no session metrics" : join_parts(parts);
    const json* ts = f.status == "ok" ? at(doc, "/quota/last_success_ts") : f.status == "blocked" ? at(doc, "/quota/last_429_ts") : nullptr;
    if (auto ms = whole_count(ts); ms && *ms / 1000 > 0) f.observed_epoch = *ms / 1000;
    f.account = clean_text(member(doc, "account"));
    f.provenance = "agy-transcript";
    return f;
}

QuotaFields parse_fleet(std::string_view id, const json& doc) {
    QuotaFields f;
    f.pool = provider_pool(id);
    const json* last = member(doc, "last_session");
    if (last && last->is_object() && member(*last, "model") && member(*last, "model")->is_string())
        f.model = member(*last, "model")->get<std::string>();
    else
        f.model = clean_text(member(doc, "model"));
    std::optional<std::uint64_t> tokens = whole_count(at(doc, "/metrics/processed_total"));
    if (!tokens) tokens = whole_count(at(doc, "/metrics/fleet_processed_total"));
    if (!tokens && last && last->is_object()) tokens = whole_count(member(*last, "processed_total"));
    auto cost = usable_number(at(doc, "/metrics/cost_usd"));
    const json* status = member(doc, "status");
    if (status && status->is_string() && status->get<std::string>() == "unavailable") {
        const json* reason = member(doc, "reason");
        f.headline = "cloud-only";
        f.detail = (reason && reason->is_string() ? reason->get<std::string>() : std::string("usage lives in Cursor cloud")) +
                   std::string(DOT) + "unmeasured quota";
        f.provenance = "cloud_unavailable";
        f.status = "unknown";
        return f;
    }
    f.tokens = tokens;
    f.cost_usd = cost;
    f.account = clean_text(member(doc, "account"));
    auto parts_with = [&](std::string_view last_part) {
        std::vector<std::string> parts;
        if (f.tokens) parts.push_back(format_tokens(*f.tokens) + " tok");
        if (f.model) parts.push_back(*f.model);
        parts.emplace_back(last_part);
        return join_parts(parts);
    };
    const json* q = member(doc, "quota");
    const json* qs = q && q->is_object() ? member(*q, "status") : nullptr;
    if (qs && qs->is_string() && !qs->get<std::string>().empty() &&
        (upper_ascii(qs->get<std::string>()) == "BLOCKED" || upper_ascii(qs->get<std::string>()) == "RESOURCE_EXHAUSTED")) {
        f.headline = "EXHAUSTED";
        f.detail = parts_with("quota exhausted");
        f.provenance = "fleet_engine";
        f.status = "blocked";
        return f;
    }
    std::vector<QuotaBar> bars;
    for (const char* key : {"limit", "daily", "monthly"})
        if (auto b = ratio_bar(doc, key)) bars.push_back(std::move(*b));
    bool any_ratio = std::any_of(bars.begin(), bars.end(), [](const QuotaBar& b) { return b.ratio.has_value(); });
    if (any_ratio) {
        f.headline = bars.front().text;
        f.detail = bars_detail(bars);
        f.status = bars_status(bars);
        f.bars = std::move(bars);
        f.provenance = "fleet_engine";
        return f;
    }
    f.headline = "unmeasured";
    f.detail = parts_with("unmeasured quota");
    f.provenance = "local_sessions";
    f.status = "unknown";
    return f;
}

QuotaFields parse_kimi(std::string_view id, const json& doc) {
    QuotaFields f;
    f.pool = provider_pool(id);
    const json* kind = member(doc, "kind");
    bool healthy = kind && kind->is_string() && lower_ascii(kind->get<std::string>()) == "ok";
    for (const char* key : {"limit5h", "monthTotal", "monthCode"})
        if (auto b = ratio_bar(doc, key)) f.bars.push_back(std::move(*b));
    if (!healthy) {
        const json* err = at(doc, "/error/message");
        if (!err || !err->is_string()) err = member(doc, "error");
        if (!err || !err->is_string()) err = member(doc, "last_poll_error");
        f.headline = "error";
        f.detail = err && err->is_string() ? truncate(err->get<std::string>()) : "quota snapshot error";
        f.status = "unknown";
    } else {
        if (!f.bars.empty()) {
            f.headline = f.bars.front().text;
            f.detail = bars_detail(f.bars);
            f.status = bars_status(f.bars);
        } else {
            f.headline = "\xE2\x80\x94";
            f.detail = "snapshot has no usage windows";
            f.status = "unknown";
        }
        const json* poll = member(doc, "last_poll_error");
        if (poll && poll->is_string() && !poll->get<std::string>().empty())
            f.detail += std::string(DOT) + "poll " + truncate(poll->get<std::string>());
    }
    f.model = clean_text(member(doc, "plan"));
    f.account = clean_text(member(doc, "account"));
    f.provenance = "kimi-probe";
    return f;
}

QuotaRead parse_inline(const std::string& label, std::string_view text) {
    json v;
    try {
        v = json::parse(text);
    } catch (const json::parse_error& e) {
        return Failed{label, std::string("invalid quota JSON: ") + e.what()};
    }
    if (!v.is_object()) return Failed{label, "quota JSON must be an object"};
    return Loaded{label, std::move(v)};
}

QuotaRead read_file(const fs::path& path, const std::string& label) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Missing{label};
        return Failed{label, read_error_text(errno)};
    }
    if (S_ISLNK(st.st_mode)) return Failed{label, "quota path is a symlink"};
    if (static_cast<std::uintmax_t>(st.st_size) > MAX_QUOTA_FILE) return Failed{label, "quota file is too large"};
    // Non-blocking and without following a link planted after the look.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Missing{label};
        return Failed{label, errno == ELOOP ? "quota path is a symlink" : read_error_text(errno)};
    }
    struct stat fst {};
    if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        int err = S_ISDIR(fst.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return Failed{label, err == EISDIR ? read_error_text(EISDIR) : "quota path is not a regular file"};
    }
    std::string text;
    auto read = text::read_capped(fd, MAX_QUOTA_FILE, text);
    int err = errno;
    ::close(fd);
    if (read == text::ReadCapped::TooLarge) return Failed{label, "quota file is too large"};
    if (read == text::ReadCapped::Failed) return Failed{label, read_error_text(err)};
    if (!http::valid_utf8(text)) return Failed{label, "stream did not contain valid UTF-8"};
    return parse_inline(label, text);
}

std::optional<QuotaAgent> read_provider(std::size_t row, const fs::path& home, const WindowQuery& query) {
    const Provider& p = PROVIDERS[row];
    std::string var = "HALCYRA_" + upper_ascii(p.id) + "_QUOTA_JSON";
    std::string first_label = "~/.halcyra/telemetry/" + std::string(p.id) + "/quota.json";
    fs::path first = home / "telemetry" / std::string(p.id) / "quota.json";
    QuotaRead read = Missing{first_label};
    auto value = platform::process_env(var);
    if (value && http::valid_utf8(*value)) {
        std::string_view v = *value;
        std::string_view lead = v;
        while (!lead.empty() && std::isspace(static_cast<unsigned char>(lead.front()))) lead.remove_prefix(1);
        if (!lead.empty() && lead.front() == '{') read = parse_inline(var, v);
        else if (trim(v).empty()) read = Missing{first_label};
        else read = read_file(std::string(trim(v)), std::string(trim(v)));
    } else {
        read = read_file(first, first_label);
        if (std::holds_alternative<Missing>(read) && !p.native_file.empty()) {
            auto h = platform::process_env("HOME");
            fs::path base = h && !h->empty() ? fs::path(*h) : fs::path("/nonexistent");
            read = read_file(base / std::string(p.native_file), "~/" + std::string(p.native_file));
            if (std::holds_alternative<Missing>(read)) read = Missing{first_label};
        }
    }
    if (auto* m = std::get_if<Missing>(&read)) {
        QuotaAgent a = base_agent(p, m->label);
        a.status = a.state = "absent";
        a.headline = "no observation";
        a.detail = "no quota observation has been collected for this provider";
        a.provenance = "absent";
        return a;
    }
    if (auto* f = std::get_if<Failed>(&read)) {
        QuotaAgent a = base_agent(p, f->label);
        a.present = true;
        a.status = "unknown";
        a.state = "malformed";
        a.headline = "unreadable";
        a.detail = f->message;
        a.provenance = "unreadable";
        return a;
    }
    auto& loaded = std::get<Loaded>(read);
    const json& doc = loaded.document;
    QuotaFields f = p.parser(p.id, doc);
    QuotaAgent a = base_agent(p, loaded.label);
    a.present = true;
    a.has_windows = at(doc, "/quota/windows") != nullptr;
    if (const json* q = member(doc, "quota"); q && q->is_object() && q->contains("windows")) {
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        auto projected = project_windows(provider_pool(p.id), f, *q, query, now);
        if (!projected) return std::nullopt;
        f = std::move(*projected);
    }
    std::optional<std::uint64_t> t = f.observed_epoch;
    if (!t && p.id != "agy") {
        const json* ts = member(doc, "ts");
        if (auto n = whole_count(ts)) {
            t = *n;
        } else if (const json* g = member(doc, "generated_at"); g && g->is_string()) {
            if (auto inst = hy::control::text::parse_rfc3339(g->get<std::string>())) {
                auto secs = std::chrono::duration_cast<std::chrono::seconds>(inst->time_since_epoch()).count();
                t = secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
            }
        }
    }
    auto append = [&](std::string_view suffix) {
        if (f.detail.size() < suffix.size() || f.detail.compare(f.detail.size() - suffix.size(), suffix.size(), suffix) != 0)
            f.detail += suffix;
    };
    if (t) {
        auto now = static_cast<std::uint64_t>(
            std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch()).count()));
        std::uint64_t age = *t > now ? 0 : now - *t;
        a.age_s = age;
        if (f.stale || age > 300) {
            a.state = "stale";
            a.status = "warn";
            a.stale = true;
            append(" \xC2\xB7 stale");
        } else {
            a.status = f.status;
            a.state = f.status == "ok" ? "ok" : f.status == "warn" ? "low" : f.status == "blocked" ? "exhausted" : "unknown";
        }
        if (*t < 253402300800ULL)
            a.observed_at = hy::control::text::format_rfc3339_utc(
                hy::control::text::Instant(std::chrono::seconds(static_cast<std::int64_t>(*t))));
    } else {
        a.state = "unknown";
        a.status = "warn";
        a.stale = f.stale;
        append(f.stale ? " \xC2\xB7 stale" : " \xC2\xB7 no observation time");
    }
    a.pool = f.pool.value_or(provider_pool(p.id));
    a.account = f.account;
    a.scope = QuotaScope{a.pool, f.account, f.scope_model, f.limit_id, f.plan_type};
    a.headline = f.headline;
    a.detail = f.detail;
    a.bars = f.bars;
    a.model = f.model;
    a.tokens = f.tokens;
    a.cost_usd = f.cost_usd;
    a.provenance = f.provenance;
    return a;
}

std::vector<QuotaAgent> all_agents(const fs::path& home, const WindowQuery& query) {
    std::vector<QuotaAgent> list;
    for (std::size_t i = 0; i < std::size(PROVIDERS); ++i)
        if (auto a = read_provider(i, home, query)) list.push_back(std::move(*a));
    return list;
}

OJ agent_json(const QuotaAgent& a) {
    OJ j;
    j["id"] = a.id;
    j["agent"] = a.id;
    j["name"] = a.name;
    j["present"] = a.present;
    j["status"] = a.status;
    j["state"] = a.state;
    j["headline"] = a.headline;
    j["detail"] = a.detail;
    j["stale"] = a.stale;
    j["age_s"] = a.age_s ? OJ(*a.age_s) : OJ(nullptr);
    j["model"] = a.model ? OJ(*a.model) : OJ(nullptr);
    j["tokens"] = a.tokens ? OJ(*a.tokens) : OJ(nullptr);
    j["cost_usd"] = a.cost_usd ? OJ(*a.cost_usd) : OJ(nullptr);
    j["bars"] = OJ::array();
    for (const auto& b : a.bars) j["bars"].push_back(bar_json(b));
    j["source"] = a.source;
    if (a.account) j["account"] = *a.account;
    if (a.pool) j["pool"] = *a.pool;
    if (a.provenance) j["provenance"] = *a.provenance;
    if (a.observed_at) j["observed_at"] = *a.observed_at;
    j["scope"] = scope_json(a.scope);
    return j;
}

http::Response quota(const hy::control::reader::ControlPlane& plane, const http::Request& req) {
    std::map<std::string, std::string> q;
    static const char* keys[] = {"agent", "provider", "pool", "model", "account", "refresh", "agents"};
    for (auto& [k, v] : http::parse_query(req.query)) {
        if (std::find(std::begin(keys), std::end(keys), k) == std::end(keys)) continue;
        if (!q.emplace(k, v).second)
            return http::Response::text(400, "Failed to deserialize query string: duplicate field `" + k + "`\n");
    }
    auto filters = [&](const char* k) -> std::optional<std::string> {
        auto it = q.find(k);
        if (it == q.end() || it->second.empty() || it->second == "all") return std::nullopt;
        return it->second;
    };
    bool refresh = false;
    if (auto it = q.find("refresh"); it != q.end()) {
        std::string_view r = trim(it->second);
        refresh = r == "1" || r == "true" || r == "network" || r == "preflight";
    }
    OJ dashboard;
    dashboard["schema"] = "halcyra.quota-dashboard.v1";
    std::optional<OJ> outcome;
    if (refresh) {
        // A refresh changes state on this machine, so a page of another
        // site may not trigger it even with a plain GET.
        if (auto origin = req.header("Origin"); origin && *origin != "http://" + std::string(req.header("Host").value_or("")))
            return http::Response::json(403, R"({"error":"origin rejected"})");
        if (auto site = req.header("Sec-Fetch-Site"); site && *site != "same-origin" && *site != "none")
            return http::Response::json(403, R"({"error":"origin rejected"})");
        std::vector<std::string> targets;
        auto add = [&](std::string_view item) {
            std::string t = lower_ascii(trim(item));
            if (!t.empty() && t != "all") targets.push_back(t);
        };
        if (auto it = q.find("agents"); it != q.end()) {
            std::string_view rest = it->second;
            while (true) {
                auto comma = rest.find(',');
                add(rest.substr(0, comma));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        if (auto it = q.find("agent"); it != q.end()) add(it->second);
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        if (targets.empty())
            for (const auto& p : PROVIDERS) targets.emplace_back(p.id);
        auto run = meterra::projection::refresh_quota(plane.home(), targets);
        OJ agents = OJ::array();
        for (const auto& row : run.agents)
            agents.push_back(OJ{{"agent", row.agent}, {"status", row.status}, {"detail", row.detail}});
        outcome = OJ{{"mode", run.mode}, {"started", run.started}, {"reason", run.reason}, {"agents", agents}};
    }
    WindowQuery window_query;
    if (auto it = q.find("model"); it != q.end()) window_query.model = it->second;
    if (auto it = q.find("account"); it != q.end()) window_query.account = it->second;
    std::vector<QuotaAgent> list = all_agents(plane.home(), window_query);
    auto keep = [&](auto pred) { list.erase(std::remove_if(list.begin(), list.end(), [&](const QuotaAgent& a) { return !pred(a); }), list.end()); };
    if (auto v = filters("agent")) keep([&](const QuotaAgent& a) { return http::iequals(a.id, *v); });
    if (auto v = filters("provider"))
        keep([&](const QuotaAgent& a) { return (a.pool && http::iequals(*a.pool, *v)) || http::iequals(a.id, *v) || http::iequals(a.name, *v); });
    if (auto v = filters("pool")) keep([&](const QuotaAgent& a) { return (a.pool && http::iequals(*a.pool, *v)) || http::iequals(a.id, *v); });
    if (auto v = filters("model")) {
        std::string m = lower_ascii(*v);
        keep([&](const QuotaAgent& a) {
            return a.has_windows || (a.scope.model && lower_ascii(*a.scope.model).find(m) != std::string::npos) ||
                   (a.model && lower_ascii(*a.model).find(m) != std::string::npos);
        });
    }
    if (auto v = filters("account")) keep([&](const QuotaAgent& a) { return a.has_windows || (a.account && http::iequals(*a.account, *v)); });
    dashboard["generated_at"] = hy::control::text::format_rfc3339_utc(hy::control::text::now_utc());
    dashboard["agents"] = OJ::array();
    for (const auto& a : list) dashboard["agents"].push_back(agent_json(a));
    if (outcome) dashboard["refresh"] = *outcome;
    auto r = http::Response::json(200, dashboard.dump(-1, ' ', false, json::error_handler_t::replace));
    r.set("Cache-Control", "no-store");
    return r;
}

}  // namespace hy::web::control::quota
