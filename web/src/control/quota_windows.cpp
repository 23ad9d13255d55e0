#include "control/quota_windows.hpp"

#include <cmath>
#include <cstdio>

#include <text/rfc3339.hpp>

#include "http/text.hpp"

namespace hy::web::control::quota {

using nlohmann::json;

namespace {

const json* member(const json* doc, const char* key) {
    if (!doc || !doc->is_object()) return nullptr;
    auto it = doc->find(key);
    return it == doc->end() ? nullptr : &*it;
}

std::optional<std::string> usable(const json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    auto t = text::trim(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return truncate(t);
}

bool filters(const std::optional<std::string>& v) { return v && !v->empty() && *v != "all"; }

std::optional<double> finite_number(const json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::uint64_t> non_negative_integer(const json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::int64_t> epoch_seconds(const json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    auto at = hy::control::text::parse_rfc3339(v->get_ref<const std::string&>());
    if (!at) return std::nullopt;
    auto secs = std::chrono::floor<std::chrono::seconds>(*at).time_since_epoch().count();
    return secs < 0 ? 0 : secs;
}

std::string whole_percent(double ratio) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", ratio * 100.0);
    return buf;
}

std::string label_of(std::uint64_t minutes) {
    if (minutes % 1440 == 0) return std::to_string(minutes / 1440) + "d";
    if (minutes % 60 == 0) return std::to_string(minutes / 60) + "h";
    return std::to_string(minutes) + "m";
}

// The bar of one window that passed the filters, or nothing when a value is
// missing, out of range or inconsistent.
std::optional<QuotaBar> window_bar(const json& w, const json* scope, const std::string& pool, const json& quota,
                                   std::int64_t now) {
    if (!w.is_object()) return std::nullopt;
    auto used = finite_number(member(&w, "used_ratio"));
    if (!used || *used < 0 || *used > 1) return std::nullopt;
    auto minutes = non_negative_integer(member(&w, "window_minutes"));
    if (!minutes || *minutes == 0) return std::nullopt;
    auto observed = epoch_seconds(member(&w, "observed_at"));
    if (!observed) return std::nullopt;
    auto resets = non_negative_integer(member(&w, "resets_at"));
    if (!resets) return std::nullopt;
    if (*observed > now + 60) return std::nullopt;
    if (*resets <= static_cast<std::uint64_t>(*observed)) return std::nullopt;
    auto remaining = finite_number(member(&w, "remaining_ratio"));
    if (remaining && (*remaining < 0 || *remaining > 1)) remaining.reset();
    if (remaining && std::fabs(*used + *remaining - 1.0) > 0.02) return std::nullopt;

    const json* stale_flag = member(&w, "stale");
    std::int64_t age = now - *observed;
    bool stale = (stale_flag && stale_flag->is_boolean() && stale_flag->get<bool>()) || age > 300 ||
                 *resets <= static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));

    QuotaBar b;
    b.label = label_of(*minutes);
    b.id = usable(member(&w, "id")).value_or(b.label);
    b.ratio = *used;
    b.text = whole_percent(*used) + "% used";
    b.level = stale ? "unknown" : *used >= 1.0 ? "blocked" : *used >= 0.85 ? "warn" : "ok";
    b.remaining_ratio = remaining;
    b.window_minutes = *minutes;
    b.resets_at = *resets;
    b.observed_at = usable(member(&w, "observed_at"));
    b.source = usable(member(&w, "source"));
    if (!b.source) b.source = usable(member(&quota, "source"));
    QuotaScope s;
    s.pool = pool;
    s.account = usable(member(scope, "account"));
    s.model = usable(member(scope, "model"));
    s.limit_id = usable(member(scope, "limit_id"));
    s.plan_type = usable(member(scope, "plan_type"));
    b.scope = std::move(s);
    b.stale = stale;
    return b;
}

}  // namespace

std::optional<QuotaFields> project_windows(const std::string& pool, const QuotaFields& parsed, const json& quota,
                                           const WindowQuery& query, std::int64_t now) {
    const json* windows = member(&quota, "windows");
    const json* shared_scope = member(&quota, "scope");
    bool model_filters = filters(query.model), account_filters = filters(query.account);
    std::string wanted_model = model_filters ? text::lower_ascii(*query.model) : std::string();
    bool matched = false;
    std::vector<QuotaBar> bars;
    if (windows && windows->is_array()) {
        for (const auto& w : *windows) {
            const json* own = member(&w, "scope");
            const json* scope = own ? own : shared_scope;
            if (auto p = usable(member(scope, "pool")); p && *p != pool) continue;
            if (model_filters) {
                auto m = usable(member(scope, "model"));
                if (m && text::lower_ascii(*m).find(wanted_model) == std::string::npos) continue;
            }
            if (account_filters) {
                auto a = usable(member(scope, "account"));
                if (!a || !http::iequals(*a, *query.account)) continue;
            }
            matched = true;
            if (auto b = window_bar(w, scope, pool, quota, now)) bars.push_back(std::move(*b));
        }
    }
    if (!matched && (model_filters || account_filters)) return std::nullopt;

    QuotaFields f;
    f.tokens = parsed.tokens;
    f.cost_usd = parsed.cost_usd;
    f.pool = pool;
    f.provenance = usable(member(&quota, "provenance"));
    if (!f.provenance) f.provenance = usable(member(&quota, "source"));
    if (bars.empty()) {
        f.headline = "unmeasured quota";
        f.detail = "No valid native quota-window observation";
        f.status = "unknown";
        return f;
    }
    const QuotaBar* primary = nullptr;
    std::size_t stale_count = 0;
    for (const auto& b : bars) {
        if (b.stale) {
            ++stale_count;
            continue;
        }
        if (!primary || *b.ratio >= *primary->ratio) primary = &b;
    }
    bool all_stale = stale_count == bars.size();
    if (all_stale) primary = &bars.front();
    if (primary->remaining_ratio)
        f.headline = whole_percent(*primary->remaining_ratio) + "% remaining \xC2\xB7 " + primary->label;
    else
        f.headline = primary->label + " \xC2\xB7 " + primary->text;
    f.detail = all_stale        ? "Window is stale or has ended; refresh its native observation"
               : stale_count > 0 ? "Some windows are stale; fresh applicable windows remain visible"
                                 : "Provider-native window; remaining subscription quota is separate from token usage";
    f.status = all_stale ? "unknown" : primary->level;
    f.stale = all_stale;
    if (primary->observed_at) {
        json observed = *primary->observed_at;
        if (auto secs = epoch_seconds(&observed)) f.observed_epoch = static_cast<std::uint64_t>(*secs);
    }
    const QuotaScope& s = *primary->scope;
    f.account = s.account;
    f.scope_model = s.model;
    f.limit_id = s.limit_id;
    f.plan_type = s.plan_type;
    f.model = f.scope_model;
    f.bars = std::move(bars);
    return f;
}

}  // namespace hy::web::control::quota
