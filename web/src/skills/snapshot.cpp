#include "skills/snapshot.hpp"

#include <fstream>
#include <sstream>

#include "http/message.hpp"
#include "skills/bridge.hpp"
#include "skills/library.hpp"

namespace hy::web::skills {

namespace {

bool lower_hex64(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

}  // namespace

SkillsSnapshot skills_snapshot(const std::optional<std::string>& requested, const platform::EnvLookup& env) {
    SkillsSnapshot s;
    auto roots = product_skill_roots(env);
    auto files = discover_skill_files(roots);
    for (const auto& f : files) s.names.push_back(f.name);
    const SkillFile* chosen = nullptr;
    for (const auto& f : files)
        if (!requested || f.name == *requested) {
            chosen = &f;
            break;
        }
    if (!chosen) return s;
    s.open = chosen->name;
    if (is_managed_skill_path(chosen->path, env)) {
        s.managed = true;
        auto r = skills_bridge::invoke({"read", chosen->name, std::nullopt, std::nullopt}, env);
        const auto* reply = std::get_if<nlohmann::json>(&r);
        auto str = [&](const char* k) -> std::optional<std::string> {
            if (!reply) return std::nullopt;
            auto it = reply->find(k);
            if (it == reply->end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        auto name = str("name"), text = str("text"), revision = str("revision"), origin = str("origin");
        auto writable = reply ? reply->find("writable") : nlohmann::json::const_iterator();
        bool ok = reply && name && text && revision && origin && writable != reply->end() && writable->is_boolean() &&
                  *name == *s.open && (*origin == "local" || *origin == "bundled") && lower_hex64(*revision) &&
                  skills_bridge::sha256(*text) == *revision;
        if (ok) {
            s.text = *text;
            s.expected_sha256 = *revision;
            s.writable = writable->get<bool>();
            s.origin = *origin;
            s.read_ok = true;
        } else {
            s.read_error = "The local skill owner is unavailable or its state needs attention.";
        }
        return s;
    }
    std::ifstream in(chosen->path, std::ios::binary);
    if (!in) return s;
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    if (!http::valid_utf8(text)) return s;
    s.text = std::move(text);
    s.writable = writable_skill_path(roots, chosen->path).has_value();
    s.expected_sha256 = skills_bridge::sha256(s.text);
    s.read_ok = true;
    return s;
}

std::string snapshot_island(const SkillsSnapshot& s) {
    nlohmann::ordered_json j;
    j["names"] = s.names;
    j["open"] = s.open ? nlohmann::ordered_json(*s.open) : nlohmann::ordered_json();
    j["text"] = s.text;
    j["read_ok"] = s.read_ok;
    j["writable"] = s.writable;
    j["expected_sha256"] = s.expected_sha256;
    j["managed"] = s.managed;
    j["origin"] = s.origin;
    j["read_error"] = s.read_error;
    std::string out = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    replace_all(out, "<", "\\u003c");
    replace_all(out, "\xE2\x80\xA8", "\\u2028");
    replace_all(out, "\xE2\x80\xA9", "\\u2029");
    return out;
}

}  // namespace hy::web::skills
