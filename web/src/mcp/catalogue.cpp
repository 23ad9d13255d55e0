#include <set>

#include "mcp/dispatch.hpp"

namespace hy::web::mcp {

namespace {

Json definition(const char* name, const char* title, const char* description, Json properties,
                std::vector<std::string> required) {
    Json schema = {{"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}};
    if (!required.empty()) schema["required"] = required;
    return Json{{"name", name}, {"title", title}, {"description", description}, {"inputSchema", std::move(schema)}};
}

Json prop(const char* type, const char* description) { return Json{{"type", type}, {"description", description}}; }

}  // namespace

std::vector<Json> own_tool_definitions() {
    return {
        definition("hy_ping", "Ping", "Return the hy-server version and the current UTC time.", Json::object(), {}),
        definition("hy_run_status", "Run status", "Read one control-plane run by id.",
                   {{"run_id", prop("string", "Control-plane run id.")}}, {"run_id"}),
        definition("hy_message_send", "Send bus message",
                   "Send one fleet.envelope/0.1 to a control-plane run via the message store.",
                   {{"envelope", prop("object", "fleet.envelope/0.1 object. metadata.halcyra.run_id or "
                                                "metadata.halcyra.session addresses the store.")}},
                   {"envelope"}),
        definition("hy_message_reply", "Reply to bus message",
                   "Reply to a message_id. The store receipt's run_id is the addressee; metadata.halcyra.run_id on "
                   "the reply envelope is not.",
                   {{"message_id", prop("string", "Receipt id to answer.")},
                    {"envelope", prop("object", "fleet.envelope/0.1 reply. contextId must match the original "
                                                "envelope when the receipt text is one.")}},
                   {"message_id", "envelope"}),
        definition("hy_message_status", "Bus message status",
                   "Read one message receipt by id. Unknown ids are a typed error, not an empty receipt.",
                   {{"message_id", prop("string", "Receipt id to inspect.")}}, {"message_id"}),
    };
}

std::variant<Json, CallFailure> tools_list(const McpAttach& attach) {
    auto own = own_tool_definitions();
    std::vector<Json> bridged;
    if (attach.bridge) {
        auto r = attach.bridge->list_tools();
        if (auto* e = std::get_if<BridgeError>(&r)) return CallFailure{*e};
        bridged = std::move(std::get<std::vector<Json>>(r));
    }
    Json list = Json::array();
    std::set<std::string> seen;
    for (auto& t : own) {
        seen.insert(t["name"].get<std::string>());
        list.push_back(std::move(t));
    }
    for (auto& t : bridged) {
        if (!t.is_object()) continue;
        auto n = t.find("name");
        if (n == t.end() || !n->is_string()) continue;
        std::string name = n->get<std::string>();
        if (name.size() < 3 || name.compare(0, 3, "hy_") != 0 || !seen.insert(name).second) continue;
        list.push_back(std::move(t));
    }
    if (attach.aggregator)
        for (auto& t : attach.aggregator->list_remote()) list.push_back(std::move(t));
    return Json{{"tools", std::move(list)}};
}

}  // namespace hy::web::mcp
