#include "scaffold/routes.hpp"

#include "dispatch/claim.hpp"
#include "scaffold/dispatch.hpp"
#include "scaffold/mutations.hpp"
#include "scaffold/pages.hpp"
#include "scaffold/read_api.hpp"

namespace hy::web::scaffold {

void add_studio_routes(http::Router& router) {
    for (const char* path : {"/scaffold", "/scaffold/", "/scaffold/editor"}) router.get(path, api::editor);
    router.get("/scaffold/library", api::library);
    router.get("/artifacts", api::library);
    router.get("/api/scaffold/plans", api::plans);
    router.get("/api/scaffold/artifacts", api::artifacts);
    router.get("/api/scaffold/changes", api::changes);
    router.get("/api/scaffold/export", api::export_plan);
    router.post("/api/scaffold/artifact", api::save_artifact);
    router.post("/api/scaffold/checkpoint", api::save_checkpoint);
    router.post("/api/scaffold/status", api::save_status);
    router.post("/api/scaffold/dispatch", api::dispatch_plan);
    router.post("/api/dispatch/claim", dispatch::receive_claim);
}

}  // namespace hy::web::scaffold
