#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "hoc/bounded_file.hpp"
#include "hoc/fleet_health.hpp"
#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace json = hy::control::json;
namespace text = hy::control::text;

QuotaSource read_quota_file(const fs::path& path) {
    auto r = read_regular_file(path, MAX_RECORD_FILE_BYTES, true);
    if (r.bytes) {
        if (!text::is_valid_utf8(*r.bytes)) return QuotaError{path.string() + ": stream did not contain valid UTF-8"};
        return QuotaText{std::move(*r.bytes)};
    }
    if (r.failure == FileReadFailure::NotFound) return QuotaAbsent{};
    return QuotaError{path.string() + ": " + r.error};
}

QuotaSource read_quota_source(const char* variable, fs::path default_path) {
    const char* v = std::getenv(variable);
    if (!v || !text::is_valid_utf8(v)) return read_quota_file(default_path);
    std::string value(v);
    if (text::trim(value).starts_with("{")) return QuotaText{value};
    if (!value.empty()) return read_quota_file(value);
    return QuotaAbsent{};
}

std::vector<FleetHealthSignal> optional_quota_signal(const std::string& label, const QuotaSource& source,
                                                     FleetHealthSignal (*reader)(std::string_view)) {
    if (std::holds_alternative<QuotaAbsent>(source)) return {};
    if (const auto* e = std::get_if<QuotaError>(&source)) return {{label, FleetHealthStatus::Unknown, e->text}};
    return {reader(std::get<QuotaText>(source).text)};
}

FleetHealthStatus apply_quota_staleness(FleetHealthStatus status, std::optional<std::uint64_t> ts, std::string& detail) {
    if (!ts) return status;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    if (now.count() < 0) return status;
    auto secs = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    std::uint64_t age = secs > *ts ? secs - *ts : 0;
    if (age <= 300) return status;
    detail = detail.empty() ? "stale" : detail + "; stale";
    if (status == FleetHealthStatus::Ok || status == FleetHealthStatus::Unknown) return FleetHealthStatus::Warn;
    return status;
}

namespace {

const Json* pointer(const Json& doc, const char* ptr) {
    try {
        Json::json_pointer p(ptr);
        if (!doc.contains(p)) return nullptr;
        return &doc.at(p);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const std::string* str_at(const Json& doc, const char* ptr) {
    const Json* v = pointer(doc, ptr);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

std::optional<double> num_at(const Json& doc, const char* ptr) {
    const Json* v = pointer(doc, ptr);
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

std::optional<std::uint64_t> ts_of(const Json& doc) {
    auto it = doc.is_object() ? doc.find("ts") : doc.end();
    if (!doc.is_object() || it == doc.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    return std::nullopt;
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::optional<Json> parse(std::string_view t, std::string& error) {
    auto doc = json::parse_value(t);
    if (!doc) {
        error = "invalid quota JSON: " + doc.error().to_string();
        return std::nullopt;
    }
    return json::to_generic(*doc);
}

}  // namespace

FleetHealthSignal agy_quota_signal_from_json(std::string_view t) {
    const std::string label = "agy quota";
    std::string err;
    auto doc = parse(t, err);
    if (!doc) return {label, FleetHealthStatus::Unknown, err};
    std::optional<std::string> status;
    if (const std::string* s = str_at(*doc, "/quota/status"); s && !s->empty()) {
        std::string up = *s;
        for (char& c : up)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        status = up;
    }
    std::optional<std::string> tokens;
    if (auto n = num_at(*doc, "/metrics/estimated_tokens")) {
        if (*n >= 1'000'000) tokens = fmt("%.1fM", *n / 1'000'000);
        else if (*n >= 1000) tokens = fmt("%.0fk", *n / 1000);
        else tokens = fmt("%.0f", *n);
    }
    const std::string* model = str_at(*doc, "/model_id");
    FleetHealthStatus st;
    std::string detail;
    if (!status) {
        st = FleetHealthStatus::Unknown;
        detail = "quota snapshot missing status";
    } else if (*status == "OK") {
        st = FleetHealthStatus::Ok;
        detail = "OK";
        if (tokens) detail += " " + *tokens + " tok";
        if (model && !model->empty()) detail += " " + *model;
    } else if (*status == "RESOURCE_EXHAUSTED") {
        st = FleetHealthStatus::Blocked;
        detail = "RESOURCE_EXHAUSTED";
        if (model && !model->empty()) detail += " " + *model;
        const std::string* reset = str_at(*doc, "/quota/quota_reset_in");
        if (!reset) reset = str_at(*doc, "/quota/reset_in");
        if (reset && !reset->empty()) detail += " reset " + *reset;
    } else {
        st = FleetHealthStatus::Unknown;
        detail = "quota status " + *status;
    }
    st = apply_quota_staleness(st, ts_of(*doc), detail);
    return {label, st, detail};
}

FleetHealthSignal kimi_quota_signal_from_json(std::string_view t) {
    const std::string label = "kimi quota";
    std::string err;
    auto doc = parse(t, err);
    if (!doc) return {label, FleetHealthStatus::Unknown, err};
    FleetHealthStatus st;
    std::string detail;
    const std::string* kind = str_at(*doc, "/kind");
    const std::string* poll = str_at(*doc, "/last_poll_error");
    if (kind && text::ascii_lower(*kind) == "ok") {
        double h = num_at(*doc, "/limit5h/usedRatio").value_or(0);
        double m = num_at(*doc, "/monthTotal/usedRatio").value_or(0);
        double worst = std::max(h, m);
        st = worst >= 0.95 ? FleetHealthStatus::Blocked : worst >= 0.85 ? FleetHealthStatus::Warn : FleetHealthStatus::Ok;
        detail = fmt("5h %.0f%%", h * 100) + " \u00B7 " + fmt("month %.0f%%", m * 100);
        if (poll && !poll->empty()) {
            detail += "; poll " + *poll;
            if (st == FleetHealthStatus::Ok) st = FleetHealthStatus::Warn;
        }
    } else {
        std::string message = "quota snapshot error";
        if (const std::string* m = str_at(*doc, "/error/message")) message = *m;
        else if (const std::string* e = str_at(*doc, "/error")) message = *e;
        else if (poll && !poll->empty()) message = *poll;
        detail = "error: " + message;
        st = FleetHealthStatus::Warn;
    }
    st = apply_quota_staleness(st, ts_of(*doc), detail);
    return {label, st, detail};
}

}  // namespace hoc
