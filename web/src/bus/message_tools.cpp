#include "bus/message_tools.hpp"

namespace hy::web::bus {

Json tool_receipt(const Json& receipt) {
    std::string summary = "message_id=" + receipt["message_id"].get<std::string>() +
                          " delivery_state=" + receipt["delivery_state"].get<std::string>();
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", summary}}})},
                {"isError", false},
                {"structuredContent", receipt}};
}

Json tool_fail(const Fail& fail) {
    std::string summary = fail.body.value("error", std::string());
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", summary}}})},
                {"isError", true},
                {"structuredContent", fail.body}};
}

std::variant<Json, std::string> call_message_tool(const CliTool& tool, const std::string& name, const Json& arguments) {
    if (!arguments.is_object()) return std::string("invalid params");
    Outcome<Json> outcome;
    if (name == "hy_message_send") {
        if (arguments.size() != 1 || !arguments.contains("envelope")) return std::string("invalid params");
        outcome = send_envelope(tool, arguments["envelope"], std::nullopt);
    } else if (name == "hy_message_reply") {
        if (arguments.size() != 2 || !arguments.contains("envelope") || !arguments.contains("message_id") ||
            !arguments["message_id"].is_string())
            return std::string("invalid params");
        outcome = reply_to(tool, arguments["message_id"].get<std::string>(), arguments["envelope"]);
    } else if (name == "hy_message_status") {
        if (arguments.size() != 1 || !arguments.contains("message_id") || !arguments["message_id"].is_string())
            return std::string("invalid params");
        outcome = inspect(tool, arguments["message_id"].get<std::string>());
    } else {
        return std::string("unknown tool");
    }
    if (auto* f = std::get_if<Fail>(&outcome)) return tool_fail(*f);
    return tool_receipt(std::get<Json>(outcome));
}

}  // namespace hy::web::bus
