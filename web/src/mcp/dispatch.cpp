#include "mcp/dispatch.hpp"

#include "bus/message_tools.hpp"
#include "main/cli.hpp"
#include "mcp/server_tools.hpp"

namespace hy::web::mcp {

Json id_of(const Json& message) {
    if (!message.is_object()) return nullptr;
    auto it = message.find("id");
    return it == message.end() ? Json() : *it;
}

Json rpc_ok(Json id, Json result) {
    return Json{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

Json rpc_err(Json id, int code, const std::string& message) {
    return Json{{"error", {{"code", code}, {"message", message}}}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}

Json into_rpc(const CallFailure& failure, Json id) {
    if (auto* p = std::get_if<InvalidParams>(&failure)) return rpc_err(std::move(id), -32602, p->message);
    if (auto* u = std::get_if<UpstreamFailure>(&failure)) {
        Json e = rpc_err(std::move(id), -32002, "upstream unavailable");
        e["error"]["data"] = {{"upstream", u->upstream}, {"tool", u->tool}, {"reason", u->reason}};
        return e;
    }
    const auto& b = std::get<BridgeError>(failure);
    return rpc_err(std::move(id), rpc_code(b), rpc_message(b));
}

Json initialize_result(const Json& params, bool has_bridge) {
    std::string version = "2025-03-26";
    if (params.is_object()) {
        auto v = params.find("protocolVersion");
        if (v != params.end() && (*v == "2025-03-26" || *v == "2025-06-18")) version = v->get<std::string>();
    }
    return Json{
        {"protocolVersion", version},
        {"capabilities", {{"tools", {{"listChanged", false}}}}},
        {"serverInfo", {{"name", "hy-server"}, {"version", std::string(hub::VERSION)}}},
        {"instructions", has_bridge ? "Pilot tools hy_ping, hy_run_status, hy_message_send, hy_message_reply and "
                                      "hy_message_status are served here. Other hy_* tools are proxied to halcyra-mcp."
                                    : "Tools: hy_ping, hy_run_status, hy_message_send, hy_message_reply, hy_message_status."},
    };
}

namespace {

std::variant<Json, CallFailure> tools_call(const McpAttach& attach, const Json& params) {
    if (!params.is_object()) return CallFailure{InvalidParams{"invalid params"}};
    auto n = params.find("name");
    if (n == params.end() || !n->is_string()) return CallFailure{InvalidParams{"invalid params"}};
    std::string name = n->get<std::string>();
    Json arguments = params.contains("arguments") ? params["arguments"] : Json();
    if (name == "hy_ping") return ping_call(arguments);
    if (name == "hy_run_status") return run_status_call(attach.control_plane, arguments);
    if (name == "hy_message_send" || name == "hy_message_reply" || name == "hy_message_status") {
        auto r = bus::call_message_tool(attach.bus_cli, name, arguments);
        if (auto* text = std::get_if<std::string>(&r)) return CallFailure{InvalidParams{*text}};
        return std::get<Json>(std::move(r));
    }
    if (name.size() >= 3 && name.compare(0, 3, "hy_") == 0) {
        if (!attach.bridge) return CallFailure{InvalidParams{"unknown tool"}};
        auto r = attach.bridge->call_tool(name, arguments);
        if (auto* e = std::get_if<BridgeError>(&r)) return CallFailure{*e};
        return std::get<Json>(std::move(r));
    }
    if (!attach.aggregator) return CallFailure{InvalidParams{"unknown tool"}};
    return attach.aggregator->call(name, arguments);
}

}  // namespace

std::optional<Json> handle_message(const McpAttach& attach, const Json& message) {
    if (!message.is_object()) return rpc_err(nullptr, -32600, "invalid request");
    Json id = id_of(message);
    if (auto v = message.find("jsonrpc"); v != message.end() && !v->is_null() && *v != "2.0")
        return rpc_err(id, -32600, "invalid request");
    auto m = message.find("method");
    if (m == message.end() || !m->is_string() || m->get<std::string>().empty()) return rpc_err(id, -32600, "invalid request");
    std::string method = m->get<std::string>();
    bool notification = id.is_null();
    if (method.compare(0, 14, "notifications/") == 0 && method.size() >= 14) {
        if (notification) return std::nullopt;
        return rpc_err(id, -32600, "invalid request");
    }
    Json params = message.contains("params") ? message["params"] : Json();
    if (!params.is_null() && !params.is_object()) return rpc_err(id, -32602, "invalid params");
    if (method == "initialize") return rpc_ok(id, initialize_result(params, attach.bridge != nullptr));
    if (method == "ping") return rpc_ok(id, Json::object());
    std::variant<Json, CallFailure> outcome;
    if (method == "tools/list") outcome = tools_list(attach);
    else if (method == "tools/call") outcome = tools_call(attach, params);
    else return rpc_err(id, -32601, "method not found");
    if (auto* f = std::get_if<CallFailure>(&outcome)) return into_rpc(*f, id);
    return rpc_ok(id, std::get<Json>(std::move(outcome)));
}

}  // namespace hy::web::mcp
