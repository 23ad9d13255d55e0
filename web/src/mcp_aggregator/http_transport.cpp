#include "mcp_aggregator/http_transport.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "http/message.hpp"
#include "http/text.hpp"
#include "mcp/json_text.hpp"

namespace hy::web::mcp {

const char* fault_reason(UpstreamFault fault) {
    switch (fault) {
        case UpstreamFault::Timeout: return "timeout";
        case UpstreamFault::Unreachable: return "unreachable";
        case UpstreamFault::BadResponse: return "bad_response";
    }
    return "bad_response";
}

namespace {

struct Answer {
    long status = 0;
    bool head_done = false;  // the final (non-1xx) head has fully arrived
    std::optional<std::string> session_id;
    std::optional<std::string> content_type;
    std::string body;
    bool too_large = false;
};

std::string_view trim_ws(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* a = static_cast<Answer*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new head (after an interim 1xx or a redirect) replaces the last.
        a->session_id.reset();
        a->content_type.reset();
        a->head_done = false;
        auto sp = line.find(' ');
        a->status = sp == std::string_view::npos ? 0 : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
        return size * count;
    }
    if (trim_ws(line).empty()) {
        if (a->status >= 200) a->head_done = true;
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    // The line end is not part of the value.
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    if (http::iequals(name, "mcp-session-id") && !a->session_id) {
        std::string_view v = value;
        if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        bool ok = visible_ascii(v);
        std::string_view t = trim_ws(v);
        a->session_id = ok && !t.empty() ? std::string(t) : std::string();
    } else if (http::iequals(name, "content-type") && !a->content_type) {
        std::string_view v = value;
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        a->content_type = visible_ascii(v) ? std::string(v) : std::string();
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* a = static_cast<Answer*>(user);
    std::size_t n = size * count;
    if (a->body.size() + n > UPSTREAM_BODY_MAX) {
        a->too_large = true;
        return 0;  // stops the transfer
    }
    a->body.append(data, n);
    return n;
}

bool header_safe(std::string_view v) {
    for (unsigned char c : v)
        if (c == '\r' || c == '\n' || c == 0 || (c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

}  // namespace

HttpTransport::HttpTransport() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<nlohmann::json> first_sse_json(std::string_view text, const nlohmann::json* want_id) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        line = text::trim(line);
        if (line.size() < 5 || line.substr(0, 5) != "data:") continue;
        std::string_view payload = text::trim(line.substr(5));
        if (payload.empty() || payload == "[DONE]") continue;
        auto v = nlohmann::json::parse(payload, nullptr, false);
        if (v.is_discarded()) continue;
        if (want_id) {
            if (!v.is_object() || v.contains("method")) continue;
            auto id = v.find("id");
            if (id == v.end() || *id != *want_id) continue;
        }
        return v;
    }
    return std::nullopt;
}

ExchangeResult HttpTransport::exchange(const UpstreamSpec& upstream, const std::optional<std::string>& session,
                                       const nlohmann::json& message) {
    std::string method;
    if (message.is_object()) {
        auto it = message.find("method");
        if (it != message.end() && it->is_string()) method = it->get<std::string>();
    }
    if (upstream.url.rfind("http://", 0) != 0 && upstream.url.rfind("https://", 0) != 0)
        return UpstreamFault::Unreachable;
    if (session && !header_safe(*session)) return UpstreamFault::Unreachable;

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return UpstreamFault::Unreachable;
    std::string body = compact(message);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "content-type: application/json");
    headers = curl_slist_append(headers, "accept: application/json, text/event-stream");
    if (method != "initialize") headers = curl_slist_append(headers, "mcp-protocol-version: 2025-03-26");
    std::string session_line;
    if (session) {
        session_line = "mcp-session-id: " + *session;
        headers = curl_slist_append(headers, session_line.c_str());
    }
    // No "Expect: 100-continue" round trip, and no other header of ours.
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);

    Answer answer;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, upstream.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(upstream.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 250L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    CURLcode rc = curl_easy_perform(h);

    if (!answer.head_done) {
        if (rc == CURLE_OPERATION_TIMEDOUT) return UpstreamFault::Timeout;
        if (rc != CURLE_OK) return UpstreamFault::Unreachable;
    }
    long status = answer.status;
    std::optional<std::string> sid;
    if (answer.session_id && !answer.session_id->empty()) sid = answer.session_id;
    if (status == 204 || status == 202) return UpstreamExchange{sid, nullptr};
    if (status >= 500 && status <= 599) return UpstreamFault::Unreachable;
    if (status < 200 || status > 299) return UpstreamFault::BadResponse;
    if (rc != CURLE_OK || answer.too_large) return UpstreamFault::BadResponse;
    std::string text = http::lossy_utf8(answer.body);
    if (text.size() > UPSTREAM_BODY_MAX) return UpstreamFault::BadResponse;
    std::string ctype = answer.content_type.value_or("");
    if (ctype.find("text/event-stream") != std::string::npos) {
        const nlohmann::json* want_id = nullptr;
        if (message.is_object()) {
            if (auto it = message.find("id"); it != message.end() && !it->is_null()) want_id = &*it;
        }
        auto v = first_sse_json(text, want_id);
        if (!v) return UpstreamFault::BadResponse;
        return UpstreamExchange{sid, std::move(*v)};
    }
    if (text::trim(text).empty()) return UpstreamExchange{sid, nullptr};
    auto v = nlohmann::json::parse(text, nullptr, false);
    if (v.is_discarded()) return UpstreamFault::BadResponse;
    return UpstreamExchange{sid, std::move(v)};
}

}  // namespace hy::web::mcp
