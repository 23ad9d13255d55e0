#include "app/settings_routes.hpp"

#include <map>

#include "app/settings_config.hpp"
#include "http/text.hpp"

namespace hy::web::app {

namespace sc = settings_config;

http::Response save_settings_request(http::Request& req) {
    auto ct = req.header("content-type");
    if (!ct || !http::iequals(text::trim(ct->substr(0, ct->find(';'))), "application/x-www-form-urlencoded"))
        return http::Response::text(415, "The settings form must be sent as application/x-www-form-urlencoded.");
    std::map<std::string, std::vector<std::string>> fields;
    for (auto& [k, v] : http::parse_query(req.body)) fields[k].push_back(v);
    sc::SettingsWrite form;
    std::pair<const char*, std::string*> wanted[] = {
        {"hy_loom_url", &form.hy_loom_url}, {"slack_console_url", &form.slack_console_url},
        {"agents", &form.agents},           {"permissions", &form.permissions},
        {"runtime", &form.runtime},         {"isolation", &form.isolation},
        {"git_identity", &form.git_identity}, {"git_remote", &form.git_remote},
    };
    for (auto& [name, slot] : wanted) {
        auto it = fields.find(name);
        if (it == fields.end() || it->second.size() != 1)
            return http::Response::text(400, std::string("The settings form field ") + name + " is missing or given twice.");
        *slot = it->second.front();
    }
    if (auto refused = sc::save_settings(sc::product_config_path(platform::process_env), form))
        return http::Response::text(400, *refused);
    http::Response r;
    r.status = 303;
    r.set("Location", "/settings");
    return r;
}

void settings_routes(http::Router& router) { router.post("/api/settings", save_settings_request); }

}  // namespace hy::web::app
