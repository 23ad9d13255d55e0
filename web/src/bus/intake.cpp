#include "bus/intake.hpp"

#include "mcp/endpoint.hpp"

namespace hy::web::bus {

namespace {
http::Response answer(const Fail& f) { return mcp::json_response(f.status, f.body); }
}  // namespace

http::Response post_message(const BusAttach& attach, http::Request& req) {
    if (!mcp::origin_allowed(req)) return mcp::json_response(403, Json{{"error", "origin rejected"}});
    if (auto refused = mcp::check_bearer(attach.bearer, req)) return std::move(*refused);
    if (!mcp::json_content_type(req)) return answer(Fail::invalid("content_type"));
    if (req.body.size() > ENVELOPE_MAX) return answer(Fail::code(400, "message_too_large"));
    auto doc = Json::parse(req.body, nullptr, false);
    if (doc.is_discarded()) return answer(Fail::invalid("json"));
    auto outcome = send_envelope(attach.cli, doc, std::nullopt);
    if (auto* f = std::get_if<Fail>(&outcome)) return answer(*f);
    return mcp::json_response(200, std::get<Json>(outcome));
}

void bus_routes(http::Router& router, BusAttach attach) {
    router.post("/api/bus/messages", [attach = std::move(attach)](http::Request& req) { return post_message(attach, req); });
}

}  // namespace hy::web::bus
