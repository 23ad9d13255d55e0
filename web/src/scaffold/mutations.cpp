#include "scaffold/mutations.hpp"

#include <nlohmann/json.hpp>
#include <reader/control_plane.hpp>
#include <scaffold/store.hpp>

#include "control/json_answer.hpp"
#include "scaffold/context.hpp"
#include "scaffold/form.hpp"
#include "scaffold/plan_lock.hpp"

namespace hy::web::scaffold::api {

using nlohmann::json;

namespace {

store::ScaffoldArtifactStore plan_store() { return store::ScaffoldArtifactStore(hy::control::reader::halcyra_home()); }

// Browsers name where a request came from; a write from another site is
// refused even when it carries no Origin header.
std::optional<http::Response> cross_site_refusal(const http::Request& req) {
    auto site = req.header("Sec-Fetch-Site");
    if (site && *site != "same-origin" && *site != "none") {
        return control::json_error(403, "cross-site studio writes are refused");
    }
    return std::nullopt;
}

}  // namespace

http::Response save_artifact(http::Request& req) {
    if (auto refused = cross_site_refusal(req)) return std::move(*refused);
    auto read = read_form(req.body, {"org", "repo", "day", "plan_id", "artifact_id", "content", "expected_hash"},
                          {"org", "repo", "day", "plan_id", "artifact_id", "content", "expected_hash"});
    if (auto* reason = std::get_if<std::string>(&read)) return form_refusal(*reason);
    const Form& f = std::get<Form>(read);
    store::ScaffoldStatus outcome;
    {
        std::lock_guard lock(plan_lock(f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id")));
        auto saved = plan_store().write_artifact(f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id"),
                                                 f.at("artifact_id"), f.at("content"), f.at("expected_hash"));
        if (!saved) outcome = std::move(saved).error();
    }
    return redirect_after_mutation(f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id"), outcome);
}

http::Response save_checkpoint(http::Request& req) {
    if (auto refused = cross_site_refusal(req)) return std::move(*refused);
    auto read = read_form(req.body, {"org", "repo", "day", "plan_id", "artifact_id", "approved", "note"},
                          {"org", "repo", "day", "plan_id", "artifact_id"});
    if (auto* reason = std::get_if<std::string>(&read)) return form_refusal(*reason);
    const Form& f = std::get<Form>(read);
    std::string note = f.get("note").value_or("");
    if (has_control_character(note)) {
        return control::json_error(400, "note must not contain control characters");
    }
    store::ScaffoldStatus outcome;
    {
        std::lock_guard lock(plan_lock(f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id")));
        outcome = plan_store().write_checkpoint(f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id"),
                                                f.at("artifact_id"), f.get("approved").has_value(), note);
    }
    return redirect_after_mutation(f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id"), outcome);
}

namespace {

struct StatusRequest {
    std::string org, repo, day, plan_id, artifact_id;
    std::optional<std::string> item_id;
    std::optional<std::size_t> item_index;
    std::string status;
    std::optional<std::string> note;
};

bool json_mode(const http::Request& req) {
    auto type = req.header("Content-Type");
    if (!type) return false;
    for (unsigned char c : *type) {
        if ((c < 32 || c > 126) && c != '\t') return false;
    }
    return type->find("application/json") != std::string_view::npos;
}

const char* const STATUS_FIELDS[] = {"org", "repo", "day", "plan_id", "artifact_id",
                                     "item_id", "item_index", "status", "note"};

std::variant<StatusRequest, std::string> status_from_json(const std::string& body) {
    json doc;
    try {
        doc = json::parse(body);
    } catch (const json::exception& e) {
        return std::string(e.what());
    }
    // The array form gives the fields by position.
    if (doc.is_array()) {
        json obj = json::object();
        for (std::size_t i = 0; i < doc.size() && i < std::size(STATUS_FIELDS); ++i) obj[STATUS_FIELDS[i]] = doc[i];
        if (doc.size() > std::size(STATUS_FIELDS)) return std::string("invalid length, expected at most 9 elements");
        doc = std::move(obj);
    }
    if (!doc.is_object()) return std::string("invalid type: expected struct SaveStatusForm");
    StatusRequest r;
    auto text = [&](const char* name, std::string& out) -> std::optional<std::string> {
        auto it = doc.find(name);
        if (it == doc.end()) return "missing field `" + std::string(name) + "`";
        if (!it->is_string()) return "invalid type for `" + std::string(name) + "`: expected a string";
        out = it->get<std::string>();
        return std::nullopt;
    };
    auto opt_text = [&](const char* name, std::optional<std::string>& out) -> std::optional<std::string> {
        auto it = doc.find(name);
        if (it == doc.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return "invalid type for `" + std::string(name) + "`: expected a string";
        out = it->get<std::string>();
        return std::nullopt;
    };
    for (auto [name, slot] : {std::pair{"org", &r.org}, {"repo", &r.repo}, {"day", &r.day}, {"plan_id", &r.plan_id},
                              {"artifact_id", &r.artifact_id}, {"status", &r.status}}) {
        if (auto e = text(name, *slot)) return *e;
    }
    if (auto e = opt_text("item_id", r.item_id)) return *e;
    if (auto e = opt_text("note", r.note)) return *e;
    if (auto it = doc.find("item_index"); it != doc.end() && !it->is_null()) {
        if (!it->is_number_unsigned()) return std::string("invalid type for `item_index`: expected an unsigned integer");
        r.item_index = it->get<std::size_t>();
    }
    return r;
}

std::variant<StatusRequest, std::string> status_from_form(const std::string& body) {
    auto read = read_form(body, {"org", "repo", "day", "plan_id", "artifact_id", "item_id", "item_index", "status", "note"},
                          {"org", "repo", "day", "plan_id", "artifact_id", "status"});
    if (auto* reason = std::get_if<std::string>(&read)) return *reason;
    const Form& f = std::get<Form>(read);
    StatusRequest r{f.at("org"), f.at("repo"), f.at("day"), f.at("plan_id"), f.at("artifact_id"),
                    f.get("item_id"), std::nullopt, f.at("status"), f.get("note")};
    if (auto index = f.get("item_index")) {
        std::size_t value = 0;
        bool ok = !index->empty() && index->size() <= 19;
        for (char c : *index) ok = ok && c >= '0' && c <= '9';
        if (!ok) return std::string("invalid digit found in string");
        for (char c : *index) value = value * 10 + static_cast<std::size_t>(c - '0');
        r.item_index = value;
    }
    return r;
}

}  // namespace

http::Response save_status(http::Request& req) {
    if (auto refused = cross_site_refusal(req)) return std::move(*refused);
    bool as_json = json_mode(req);
    auto parsed = as_json ? status_from_json(req.body) : status_from_form(req.body);
    if (auto* reason = std::get_if<std::string>(&parsed)) return control::json_error(400, *reason);
    const StatusRequest& r = std::get<StatusRequest>(parsed);
    // A line feed in any of these would write a line of its own into the
    // plan file or its change log.
    if (has_control_character(r.status) || has_control_character(r.item_id.value_or("")) ||
        has_control_character(r.note.value_or(""))) {
        return control::json_error(400, "status, item_id and note must not contain control characters");
    }
    store::ScaffoldResult<store::ScaffoldArtifact> updated = store::ScaffoldError::io("not run");
    {
        std::lock_guard lock(plan_lock(r.org, r.repo, r.day, r.plan_id));
        std::optional<std::string_view> item;
        if (r.item_id) item = *r.item_id;
        std::optional<std::string_view> note;
        if (r.note) note = *r.note;
        updated = plan_store().write_status(r.org, r.repo, r.day, r.plan_id, r.artifact_id, item, r.item_index,
                                            r.status, note);
    }
    if (!as_json) {
        store::ScaffoldStatus outcome;
        if (!updated) outcome = updated.error();
        return redirect_after_mutation(r.org, r.repo, r.day, r.plan_id, outcome);
    }
    if (!updated) return scaffold_error_response(updated.error());
    json out;
    out["artifact"] = json::parse(store::to_json(*updated).dump(-1, ' ', false, json::error_handler_t::replace));
    out["status"] = "ok";
    return control::json_answer(200, out);
}

}  // namespace hy::web::scaffold::api
