#include "mcp/endpoint.hpp"

#include "http/text.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/json_text.hpp"
#include "mcp/server_tools.hpp"

namespace hy::web::mcp {

namespace {

std::optional<std::string_view> visible_header(const http::Request& req, std::string_view name) {
    auto v = req.header(name);
    if (!v || !visible_ascii(*v)) return std::nullopt;
    return v;
}

bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool origin_allowed(const http::Request& req) {
    auto raw = req.header("origin");
    if (!raw || !visible_ascii(*raw)) return true;
    std::string_view v = text::trim(*raw);
    std::string_view rest;
    if (v.size() >= 7 && v.substr(0, 7) == "http://") rest = v.substr(7);
    else if (v.size() >= 8 && v.substr(0, 8) == "https://") rest = v.substr(8);
    else return false;
    rest = rest.substr(0, rest.find('/'));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string_view host;
    if (!rest.empty() && rest[0] == '[') host = rest.substr(1, rest.find(']') == std::string_view::npos ? std::string_view::npos : rest.find(']') - 1);
    else host = rest.substr(0, rest.find(':'));
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

std::optional<std::string> presented_bearer(std::string_view value) {
    value = text::trim(value);
    auto sp = value.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    if (!http::iequals(value.substr(0, sp), "bearer")) return std::nullopt;
    std::string_view token = text::trim(value.substr(sp + 1));
    if (token.empty()) return std::nullopt;
    for (unsigned char c : token)
        if (is_white(c)) return std::nullopt;
    // Unicode white space inside a visible-ASCII value cannot occur.
    return std::string(token);
}

bool bearer_matches(std::string_view presented, std::string_view configured) {
    std::size_t n = std::max(presented.size(), configured.size());
    unsigned diff = presented.size() == configured.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char a = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
        unsigned char b = i < configured.size() ? static_cast<unsigned char>(configured[i]) : 0;
        diff |= static_cast<unsigned>(a ^ b);
    }
    return diff == 0;
}

http::Response json_response(int status, const Json& value) {
    http::Response r;
    r.status = status;
    r.body = compact(value);
    r.set("content-type", "application/json");
    r.set("cache-control", "no-store");
    return r;
}

http::Response unauthorized() {
    auto r = json_response(401, Json{{"error", "unauthorized"}});
    r.set("www-authenticate", "Bearer realm=\"hy-server\"");
    return r;
}

std::optional<http::Response> check_bearer(const std::string& bearer, const http::Request& req) {
    auto auth = req.header("authorization");
    if (!auth || !visible_ascii(*auth)) return unauthorized();
    auto token = presented_bearer(*auth);
    if (!token) return unauthorized();
    bool configured = !bearer.empty() && bearer.size() <= 1024 &&
                      std::all_of(bearer.begin(), bearer.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
    if (!configured || !bearer_matches(*token, bearer)) return unauthorized();
    return std::nullopt;
}

std::optional<http::Response> reject(const std::string& bearer, const http::Request& req) {
    if (!origin_allowed(req)) return json_response(403, Json{{"error", "origin rejected"}});
    if (auto v = visible_header(req, "mcp-protocol-version")) {
        std::string_view t = text::trim(*v);
        if (t != "2025-03-26" && t != "2025-06-18") return json_response(400, Json{{"error", "unsupported protocol version"}});
    }
    return check_bearer(bearer, req);
}

http::Response one_sse(const Json& value) {
    http::Response r;
    r.status = 200;
    r.body = "event: message\ndata: " + compact(value) + "\n\n";
    r.set("content-type", "text/event-stream");
    r.set("cache-control", "no-cache");
    return r;
}

bool json_content_type(const http::Request& req) {
    auto ct = visible_header(req, "content-type");
    if (!ct) return false;
    return http::iequals(text::trim(ct->substr(0, ct->find(';'))), "application/json");
}

namespace {

// Splits an Accept value into its media types, parameters cut off.
template <class F>
void each_media_type(std::string_view value, F&& f) {
    while (true) {
        auto comma = value.find(',');
        std::string_view piece = value.substr(0, comma);
        f(text::trim(piece.substr(0, piece.find(';'))));
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

std::optional<Json> handle_payload(const McpAttach& attach, const Json& payload) {
    if (!payload.is_array()) return handle_message(attach, payload);
    if (payload.empty() || payload.size() > 16) return rpc_err(nullptr, -32600, "invalid request");
    Json replies = Json::array();
    for (const auto& m : payload)
        if (auto r = handle_message(attach, m)) replies.push_back(std::move(*r));
    if (replies.empty()) return std::nullopt;
    return replies;
}

}  // namespace

http::Response mcp_post(const McpAttach& attach, http::Request& req) {
    if (auto refused = reject(attach.bearer, req)) return std::move(*refused);
    if (!json_content_type(req)) return json_response(415, Json{{"error", "content type must be application/json"}});
    if (req.body.size() > MCP_BODY_MAX) return json_response(413, Json{{"error", "body too large"}});
    auto payload = Json::parse(req.body, nullptr, false);
    if (payload.is_discarded()) return json_response(400, rpc_err(nullptr, -32700, "parse error"));
    bool json_ok = false, events_ok = false;
    if (auto accept = visible_header(req, "accept")) {
        each_media_type(*accept, [&](std::string_view t) {
            if (t == "application/json" || t == "*/*") json_ok = true;
            if (t == "text/event-stream") events_ok = true;
        });
    }
    bool as_event = events_ok && !json_ok;
    auto run_id = attach.aggregator ? attach.aggregator->resolve_run(attach.control_plane, req.headers) : std::nullopt;
    auto result = handle_payload(attach, payload);
    if (!result) {
        http::Response r;
        r.status = 202;
        return stamp_run(std::move(r), run_id);
    }
    if (attach.aggregator) attach.aggregator->decorate_tools_reply(attach.control_plane, run_id, payload, *result);
    return stamp_run(as_event ? one_sse(*result) : json_response(200, *result), run_id);
}

http::Response mcp_get(const McpAttach& attach, http::Request& req) {
    if (auto refused = reject(attach.bearer, req)) return std::move(*refused);
    if (auto accept = visible_header(req, "accept")) {
        bool ok = false;
        each_media_type(*accept, [&](std::string_view t) { ok = ok || t == "text/event-stream" || t == "*/*"; });
        if (!ok) return json_response(406, Json{{"error", "accept text/event-stream"}});
    }
    auto run_id = attach.aggregator ? attach.aggregator->resolve_run(attach.control_plane, req.headers) : std::nullopt;
    http::Response r;
    r.status = 200;
    r.set("content-type", "text/event-stream");
    r.set("cache-control", "no-cache");
    auto keepalive = attach.keepalive;
    r.stream = [keepalive](http::BodySink& sink) {
        static const std::string OPENING =
            "event: message\ndata: "
            R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":"mcp stream open","level":"info","logger":"hy-server"}})"
            "\n\n";
        if (!sink.write(OPENING)) return;
        while (sink.wait(keepalive))
            if (!sink.write(": keepalive\n\n")) return;
    };
    return stamp_run(std::move(r), run_id);
}

}  // namespace hy::web::mcp
