#include "control/api.hpp"

#include <nlohmann/json.hpp>
#include <json/writer.hpp>
#include <reader/control_plane.hpp>

#include "app/dashboard.hpp"
#include "control/events_sse.hpp"
#include "control/json_answer.hpp"
#include "control/lifecycle_api.hpp"
#include "control/observability.hpp"
#include "control/run_observation.hpp"
#include "control/quota.hpp"
#include "control/state.hpp"
#include "control/usage.hpp"
#include "main/cli.hpp"

namespace hy::web::control {

namespace reader = hy::control::reader;
namespace model = hy::control::model;
using http::Request;
using http::Response;

namespace {

Response health(Request&) {
    nlohmann::ordered_json j;
    j["schema"] = "halcyra.health.v1";
    j["status"] = "ok";
    j["version"] = std::string(hub::VERSION);
    return Response::json(200, j.dump());
}

Response state(const reader::ControlPlane& plane) {
    const auto& root = plane.control_plane();
    auto text = state_payload_text(root, hy::control::text::now_utc());
    if (state_needs_refresh(root)) start_state_refresh(root);
    Response r = Response::json(200, "");
    // Sent from memory: zero-copy sends of one shared file make every
    // connection's packets hold the same pages, and the clients' reads slow
    // down on them.
    r.shared_body = std::move(text.text);
    return r;
}

Response runs(const reader::ControlPlane& plane) {
    auto list = plane.derived_runs(hy::control::text::now_utc());
    nlohmann::json j;
    j["control_plane"] = http::lossy_utf8(plane.control_plane().string());
    j["count"] = list.size();
    j["runs"] = nlohmann::json::array();
    for (const auto& r : list) j["runs"].push_back(model::run_status_to_value(r));
    return json_answer(200, j);
}

Response run(const reader::ControlPlane& plane, const Request& req) {
    std::string_view id = req.param("run_id");
    auto found = plane.derived_run(id, hy::control::text::now_utc());
    if (!found) return json_error(404, "run not found: " + std::string(id));
    return json_answer(200, model::run_status_to_value(*found));
}

}  // namespace

void control_routes_with(http::Router& router, std::filesystem::path home, SsePace pace) {
    auto plane = std::make_shared<const reader::ControlPlane>(reader::ControlPlane::from_home(std::move(home)));
    router.get("/api/health", health);
    router.get("/api/control/state", [plane](Request&) { return state(*plane); });
    router.get("/api/control/dashboard", [plane](Request&) {
        auto d = app::load_dashboard_data_from(*plane, hy::control::text::now_utc());
        return Response::json(200, app::dashboard_json(d).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
    router.get("/api/control/runs", [plane](Request&) { return runs(*plane); });
    router.get("/api/control/transcripts", [plane](Request& req) { return transcripts_search(*plane, req); });
    router.get("/api/control/runs/{run_id}/transcript",
               [plane](Request& req) { return transcript_endpoint(*plane, req); });
    router.get("/api/control/runs/{run_id}/observe", [plane](Request& req) { return observe(*plane, req); });
    router.get("/api/control/runs/{run_id}/await", [plane](Request& req) { return await_run(*plane, req); });
    router.get("/api/control/runs/{run_id}", [plane](Request& req) { return run(*plane, req); });
    router.get("/api/control/lifecycle", [plane](Request&) { return lifecycle_list(*plane); });
    router.get("/api/control/lifecycle/{run_id}", [plane](Request& req) { return lifecycle_run(*plane, req); });
    router.get("/api/control/events", [plane, pace](Request& req) { return events_sse(*plane, pace, req); });
    router.get("/api/control/caretaker", [plane](Request&) { return caretaker(*plane); });
    router.get("/api/control/observability", [plane](Request&) { return observability(*plane); });
    router.get("/api/usage/quota", [plane](Request& req) { return quota::quota(*plane, req); });
    router.get("/api/usage", [plane](Request& req) { return usage(*plane, req); });
}

}  // namespace hy::web::control
