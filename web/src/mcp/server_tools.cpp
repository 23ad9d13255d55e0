#include "mcp/server_tools.hpp"

#include <reader/control_plane.hpp>
#include <text/rfc3339.hpp>

#include "main/cli.hpp"

namespace hy::web::mcp {

Json tool_ok(const std::string& text, Json structured) {
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})},
                {"isError", false},
                {"structuredContent", std::move(structured)}};
}

namespace {

std::string utc_now_text() {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto days = std::chrono::floor<std::chrono::days>(now);
    std::chrono::year_month_day ymd(days);
    std::chrono::hh_mm_ss hms(now - days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

}  // namespace

ToolOutcome ping_call(const Json& arguments) {
    if (!arguments.is_null() && !(arguments.is_object() && arguments.empty()))
        return CallFailure{InvalidParams{"invalid params"}};
    std::string version(hub::VERSION);
    std::string time = utc_now_text();
    return tool_ok("hy-server " + version + " " + time, Json{{"time", time}, {"version", version}});
}

ToolOutcome run_status_call(const std::filesystem::path& control_plane, const Json& arguments) {
    if (!arguments.is_object() || arguments.size() != 1 || !arguments.contains("run_id") || !arguments["run_id"].is_string())
        return CallFailure{InvalidParams{"invalid params"}};
    std::string id = arguments["run_id"].get<std::string>();
    auto cp = control::reader::ControlPlane::from_control_plane_home(control_plane);
    auto run = cp.lookup_run(id);
    if (!run) {
        return Json{{"content", Json::array({Json{{"type", "text"}, {"text", "run not found: " + id}}})}, {"isError", true}};
    }
    Json s = {{"run_id", run->run_id},         {"state", run->state},       {"health", run->health},
              {"agent", run->agent},           {"skill", run->skill},       {"mode", run->mode},
              {"updated_at", run->updated_at}, {"started_at", run->started_at}, {"source", run->source},
              {"last_error", run->last_error}, {"lock_present", run->lock_present}};
    std::string text = "run_id=" + run->run_id + " state=" + run->state + " health=" + run->health +
                       " agent=" + run->agent + " skill=" + run->skill;
    return tool_ok(text, std::move(s));
}

http::Response stamp_run(http::Response response, const std::optional<std::string>& run_id) {
    if (!run_id) return response;
    for (unsigned char c : *run_id)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return response;
    response.set("x-halcyra-run-id", *run_id);
    return response;
}

}  // namespace hy::web::mcp
