#include "bus/envelope.hpp"

#include <algorithm>
#include <array>

namespace hy::web::bus {

namespace {

constexpr std::array<std::string_view, 18> MEMBERS = {
    "spec", "id", "messageId", "source", "type", "time", "traceparent", "contextId", "taskId",
    "referenceTaskIds", "role", "parts", "recipient", "hopCount", "maxHops", "status", "statusDetail", "metadata"};
constexpr std::array<std::string_view, 5> RECIPIENTS = {"vorne", "talvia", "dremik", "scribbet", "slack-herald"};
constexpr std::array<std::string_view, 9> STATUSES = {"submitted", "working", "input-required", "auth-required",
                                                      "completed", "canceled", "failed", "rejected", "unknown"};

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool no_nul(const std::string& s) { return s.find('\0') == std::string::npos; }

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

// present, a string, non-empty, no NUL
const std::string* req_str(const Json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end() || !it->is_string()) return nullptr;
    const auto& s = it->get_ref<const std::string&>();
    return s.empty() || !no_nul(s) ? nullptr : &s;
}

bool nullable_str(const Json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end()) return false;
    return it->is_null() || (it->is_string() && no_nul(it->get_ref<const std::string&>()));
}

bool string_array(const Json& o) {
    auto it = o.find("referenceTaskIds");
    if (it == o.end() || !it->is_array()) return false;
    return std::all_of(it->begin(), it->end(),
                       [](const Json& v) { return v.is_string() && no_nul(v.get_ref<const std::string&>()); });
}

bool text_parts(const Json& o) {
    auto it = o.find("parts");
    if (it == o.end() || !it->is_array() || it->empty()) return false;
    return std::all_of(it->begin(), it->end(), [](const Json& p) {
        if (!p.is_object() || p.size() != 2) return false;
        auto k = p.find("kind");
        auto t = p.find("text");
        return k != p.end() && t != p.end() && *k == "text" && t->is_string() &&
               no_nul(t->get_ref<const std::string&>());
    });
}

// A non-negative integer without sign, fraction or exponent, below 2^64.
std::optional<std::uint64_t> nonneg(const Json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

bool task_status(const Json& o) {
    auto it = o.find("status");
    if (it == o.end()) return false;
    return it->is_null() || (it->is_string() && one_of(it->get_ref<const std::string&>(), STATUSES));
}

}  // namespace

bool safe_id(std::string_view s) {
    if (s.empty() || s.size() > 128 || !alnum(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return alnum(c) || c == '.' || c == '-' || c == '_' || c == ':'; });
}

bool valid_source(std::string_view s) {
    if (s.rfind("fleet:", 0) == 0) return one_of(s.substr(6), RECIPIENTS);
    if (s.rfind("slack:", 0) == 0) {
        auto rest = s.substr(6);
        return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return alnum(c) || c == '_' || c == '-'; });
    }
    return false;
}

std::optional<Fail> check_envelope(const Json& e) {
    if (!e.is_object()) return Fail::invalid("object");
    if (e.size() != MEMBERS.size()) return Fail::invalid("keys");
    for (auto m : MEMBERS)
        if (!e.contains(std::string(m))) return Fail::invalid("keys");
    if (e["spec"] != "fleet.envelope/0.1") return Fail::invalid("spec");
    const auto* id = req_str(e, "id");
    if (!id) return Fail::invalid("id");
    const auto* mid = req_str(e, "messageId");
    if (!mid) return Fail::invalid("messageId");
    if (*id != *mid || !safe_id(*id)) return Fail::invalid("id");
    if (const auto* src = req_str(e, "source"); !src || !valid_source(*src)) return Fail::invalid("source");
    if (const auto* t = req_str(e, "type"); !t || (*t != "fleet.message" && *t != "fleet.status")) return Fail::invalid("type");
    for (const char* name : {"time", "traceparent", "contextId"})
        if (!req_str(e, name)) return Fail::invalid(name);
    if (!nullable_str(e, "taskId")) return Fail::invalid("taskId");
    if (!string_array(e)) return Fail::invalid("referenceTaskIds");
    if (const auto* r = req_str(e, "role"); !r || (*r != "agent" && *r != "human")) return Fail::invalid("role");
    if (!text_parts(e)) return Fail::invalid("parts");
    if (const auto* r = req_str(e, "recipient"); !r || !one_of(*r, RECIPIENTS)) return Fail::invalid("recipient");
    auto hop = nonneg(e, "hopCount");
    if (!hop) return Fail::invalid("hopCount");
    auto max = nonneg(e, "maxHops");
    if (!max) return Fail::invalid("maxHops");
    if (!(*hop < *max && *max >= 1 && *max <= 8)) return Fail::invalid("hopCount");
    if (!task_status(e)) return Fail::invalid("status");
    if (!nullable_str(e, "statusDetail")) return Fail::invalid("statusDetail");
    return std::nullopt;
}

Outcome<Address> halcyra_target(const Json& e) {
    auto meta = e.find("metadata");
    if (meta == e.end() || !meta->is_object()) return Fail::invalid("metadata");
    Address out;
    auto h = meta->find("halcyra");
    if (h == meta->end()) return out;
    if (!h->is_object()) return Fail::invalid("metadata.halcyra");
    for (auto it = h->begin(); it != h->end(); ++it)
        if (it.key() != "run_id" && it.key() != "session" && it.key() != "retry") return Fail::invalid("metadata.halcyra");
    for (const char* name : {"run_id", "session"}) {
        auto v = h->find(name);
        if (v == h->end()) continue;
        if (!v->is_string() || !safe_id(v->get_ref<const std::string&>())) return Fail::invalid("metadata.halcyra");
        (std::string_view(name) == "run_id" ? out.run_id : out.session) = v->get<std::string>();
    }
    if (auto r = h->find("retry"); r != h->end()) {
        if (!r->is_boolean()) return Fail::invalid("metadata.halcyra.retry");
        out.retry = r->get<bool>();
    }
    return out;
}

}  // namespace hy::web::bus
