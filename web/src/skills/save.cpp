#include "skills/save.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include <platform/durable_write.hpp>

#include "http/message.hpp"
#include "http/text.hpp"
#include "skills/library.hpp"

namespace hy::web::skills {

using skills_bridge::BridgeError;
using Json = nlohmann::json;

namespace {

bool revision_shape(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool view_key(const std::string& s, bool allow_dash) {
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (allow_dash && c == '-');
    });
}

// The digest check and the write of one skill file happen under its lock,
// so two saves of the same skill cannot both pass the check.
std::shared_ptr<std::mutex> skill_lock(const fs::path& target) {
    static std::mutex table_lock;
    static std::map<fs::path, std::shared_ptr<std::mutex>> locks;
    std::lock_guard g(table_lock);
    auto& slot = locks[target];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

std::optional<std::string> read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    if (!http::valid_utf8(text)) return std::nullopt;
    return text;
}

std::variant<Json, BridgeError> managed_save(const std::string& name, const std::string& text, const std::string& expected,
                                             const platform::EnvLookup& env) {
    if (!revision_shape(expected)) return BridgeError::Invalid;
    auto r = skills_bridge::invoke({"save", name, text, expected}, env);
    if (auto* e = std::get_if<BridgeError>(&r)) return *e;
    const Json& reply = std::get<Json>(r);
    auto str = [&](const char* k) -> std::optional<std::string> {
        auto it = reply.find(k);
        if (it == reply.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto rname = str("name"), revision = str("revision"), origin = str("origin"), activation = str("activation");
    auto views = reply.find("views");
    if (!rname || !revision || !origin || !activation || views == reply.end() || !views->is_object()) return BridgeError::Unconfirmed;
    for (auto it = views->begin(); it != views->end(); ++it)
        if (!it->is_string()) return BridgeError::Unconfirmed;
    if (*rname != name || *origin != "local" || *revision != skills_bridge::sha256(text)) return BridgeError::Unconfirmed;
    if (views->size() < 3 || views->size() > 32 || !views->contains("agents") || !views->contains("claude") || !views->contains("codex"))
        return BridgeError::Unconfirmed;
    bool all_settled = true;
    for (auto it = views->begin(); it != views->end(); ++it) {
        std::string state = it->get<std::string>();
        if (!view_key(it.key(), true) || !view_key(state, false)) return BridgeError::Unconfirmed;
        all_settled = all_settled && (state == "published" || state == "not_configured");
    }
    if (!((*activation == "published" && all_settled) || (*activation == "partial" && !all_settled))) return BridgeError::Unconfirmed;
    return Json{{"activation", *activation}, {"expected_sha256", *revision}, {"origin", *origin}, {"views", *views}};
}

const SkillFile* find(const std::vector<SkillFile>& files, const std::string& name) {
    for (const auto& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace

std::variant<Json, BridgeError> save_named_skill(const std::string& name, const std::string& text, const std::string& expected,
                                                 const platform::EnvLookup& env) {
    auto roots = product_skill_roots(env);
    auto files = discover_skill_files(roots);
    const SkillFile* skill = find(files, name);
    if (!skill) return BridgeError::Invalid;
    if (is_managed_skill_path(skill->path, env)) return managed_save(name, text, expected, env);
    if (!valid_skill_name(name) || !revision_shape(expected)) return BridgeError::Invalid;
    files = discover_skill_files(roots);
    skill = find(files, name);
    if (!skill) return BridgeError::Invalid;
    auto target = writable_skill_path(roots, skill->path);
    if (!target) return BridgeError::Invalid;
    auto lock = skill_lock(*target);
    std::lock_guard held(*lock);
    auto current = read_text(*target);
    if (!current) return BridgeError::Invalid;
    if (skills_bridge::sha256(*current) != expected) return BridgeError::Conflict;
    // Replaced whole (a temporary file renamed over it), never truncated in
    // place: a crash mid-save leaves the old text or the new, not half.
    if (!platform::write_file_durably(*target, text)) return BridgeError::Invalid;
    return Json{{"expected_sha256", skills_bridge::sha256(text)}, {"origin", "user"}};
}

http::Response save_skill_form(http::Request& req) {
    auto ct = req.header("content-type");
    if (!ct || !http::iequals(text::trim(ct->substr(0, ct->find(';'))), "application/x-www-form-urlencoded"))
        return http::Response::text(415, "The skill form must be sent as application/x-www-form-urlencoded.");
    std::optional<std::string> name, text, expected;
    for (auto& [k, v] : http::parse_query(req.body)) {
        if (k == "name" && !name) name = v;
        else if (k == "text" && !text) text = v;
        else if (k == "expected_sha256" && !expected) expected = v;
    }
    if (!name || !text) return http::Response::text(400, "The skill form needs a name and a text.");
    auto outcome = save_named_skill(*name, *text, expected.value_or(""));
    if (auto* e = std::get_if<BridgeError>(&outcome)) {
        switch (*e) {
            case BridgeError::Invalid: return http::Response::text(400, "Skill could not be saved.");
            case BridgeError::Conflict: return http::Response::text(409, "Skill changed since it was opened.");
            case BridgeError::Unavailable: return http::Response::text(503, "Local skill owner unavailable.");
            case BridgeError::Unconfirmed:
                return http::Response::text(502, "Save could not be confirmed; inspect the current version before retrying.");
        }
    }
    auto accept = req.header("accept");
    bool plain = accept && std::all_of(accept->begin(), accept->end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
    if (plain && *accept == "application/json") return http::Response::json(200, std::get<Json>(outcome).dump());
    http::Response r;
    r.status = 303;
    r.set("Location", "/skills/" + *name);
    return r;
}

void skill_routes(http::Router& router) { router.post("/api/skills/file", save_skill_form); }

}  // namespace hy::web::skills
