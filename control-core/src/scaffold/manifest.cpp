#include "scaffold/manifest.hpp"

#include <nlohmann/json.hpp>

#include "scaffold/strict_json.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;
using nlohmann::json;

std::string_view role_name(ScaffoldArtifactRole role) { return ROLE_NAMES[static_cast<size_t>(role)]; }

std::optional<ScaffoldArtifactRole> role_from_name(std::string_view name) {
    for (size_t i = 0; i < ROLE_NAMES.size(); ++i)
        if (ROLE_NAMES[i] == name) return static_cast<ScaffoldArtifactRole>(i);
    return std::nullopt;
}

std::string unknown_role_error(std::string_view value) {
    std::string out = "unknown variant `" + std::string(value) + "`, expected one of ";
    for (size_t i = 0; i < ROLE_NAMES.size(); ++i) {
        if (i) out += ", ";
        out += "`" + std::string(ROLE_NAMES[i]) + "`";
    }
    return out;
}

namespace {

const std::vector<std::string> MANIFEST_FIELDS{"schema_version", "plan_id", "org", "repo", "day", "artifacts"};
const std::vector<std::string> DECLARATION_FIELDS{"id", "role", "path", "editable", "required", "dependencies"};

std::optional<ScaffoldArtifactDeclaration> read_declaration(const StrictDocument& doc, const json& value,
                                                            const std::string& pointer, std::string& error) {
    RecordReader r(doc, value, pointer, DECLARATION_FIELDS, "struct ScaffoldArtifactDeclaration");
    ScaffoldArtifactDeclaration d;
    auto id = r.string("id");
    const json* role = r.required("role");
    if (role && !role->is_string()) r.fail(invalid_type(*role, "a string"));
    std::optional<ScaffoldArtifactRole> parsed_role;
    if (role && role->is_string() && !r.failed()) {
        parsed_role = role_from_name(role->get<std::string>());
        if (!parsed_role) r.fail(unknown_role_error(role->get<std::string>()));
    }
    auto path = r.string("path");
    auto editable = r.boolean("editable");
    auto required = r.boolean("required");
    if (const json* deps = r.optional("dependencies")) {
        if (!deps->is_array()) {
            r.fail(invalid_type(*deps, "a sequence"));
        } else {
            for (const auto& dep : *deps) {
                if (!dep.is_string()) {
                    r.fail(invalid_type(dep, "a string"));
                    break;
                }
                d.dependencies.push_back(dep.get<std::string>());
            }
        }
    }
    if (r.failed()) {
        error = r.error();
        return std::nullopt;
    }
    d.id = *id;
    d.role = *parsed_role;
    d.path = *path;
    d.editable = *editable;
    d.required = *required;
    return d;
}

}  // namespace

ScaffoldResult<ScaffoldManifest> parse_manifest(const std::string& text) {
    std::string error;
    auto doc = parse_strict(text, error);
    if (!doc) return ScaffoldError::json(error);
    RecordReader r(*doc, doc->value, "", MANIFEST_FIELDS, "struct ScaffoldManifest");
    ScaffoldManifest m;
    auto version = r.string("schema_version");
    auto plan_id = r.string("plan_id");
    auto org = r.string("org");
    auto repo = r.string("repo");
    auto day = r.string("day");
    const json* artifacts = r.required("artifacts");
    if (artifacts && !artifacts->is_array()) r.fail(invalid_type(*artifacts, "a sequence"));
    if (r.failed()) return ScaffoldError::json(r.error());
    const std::string base = r.pointer_of("artifacts");
    for (size_t i = 0; i < artifacts->size(); ++i) {
        auto d = read_declaration(*doc, (*artifacts)[i], base + "/" + std::to_string(i), error);
        if (!d) return ScaffoldError::json(error);
        m.artifacts.push_back(std::move(*d));
    }
    m.schema_version = *version;
    m.plan_id = *plan_id;
    m.org = *org;
    m.repo = *repo;
    m.day = *day;
    return m;
}

ScaffoldResult<ScaffoldManifest> read_manifest(const fs::path& plan_root) {
    std::string error;
    auto bytes = read_bytes(plan_root / MANIFEST_FILE, &error);
    if (!bytes) return ScaffoldError::io(error);
    return parse_manifest(*bytes);
}

ScaffoldStatus validate_identity(const ScaffoldManifest& m, std::string_view org, std::string_view repo,
                                 std::string_view day, std::string_view plan_id) {
    if (m.schema_version == "1" && m.org == org && m.repo == repo && m.day == day && m.plan_id == plan_id) return {};
    return ScaffoldError::invalid_plan("manifest identity does not match its canonical plan path");
}

std::optional<std::string> validate_plan_root_identity(const fs::path& plan_root, const ScaffoldManifest& m) {
    std::error_code ec;
    fs::path canonical = fs::canonical(plan_root, ec);
    if (ec) canonical = plan_root;
    std::vector<std::string> parts;
    for (const auto& part : canonical) {
        const std::string& s = part.native();
        if (s.empty() || s == "/" || s == "." || s == "..") continue;
        parts.push_back(lossy_utf8(s));
    }
    const std::string want[6] = {"artifacts", m.org, m.repo, m.day, "plans", m.plan_id};
    bool matched = false;
    for (size_t i = 0; i + 6 <= parts.size() && !matched; ++i) {
        matched = true;
        for (size_t k = 0; k < 6; ++k)
            if (parts[i + k] != want[k]) {
                matched = false;
                break;
            }
    }
    if (!matched) {
        return "plan root identity mismatch: path " + display_path(plan_root) + " must end with artifacts/" + m.org +
               "/" + m.repo + "/" + m.day + "/plans/" + m.plan_id;
    }
    if (m.schema_version != "1")
        return "unsupported schema_version " + json(m.schema_version).dump() + " (expected 1)";
    return std::nullopt;
}

namespace {

// The path's segments after dropping empty ones and a "." that is not first.
std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view seg = path.substr(start, end - start);
        if (!seg.empty() && !(seg == "." && !first)) out.push_back(seg);
        if (!seg.empty() || start == 0) first = false;
        start = end + 1;
    }
    return out;
}

bool has_non_plain_component(std::string_view path) {
    auto segs = path_segments(path);
    if (!segs.empty() && segs.front() == ".") return true;
    for (auto s : segs)
        if (s == "..") return true;
    return false;
}

}  // namespace

ScaffoldResult<fs::path> validate_relative_markdown_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || contains(path, "\\"))
        return ScaffoldError::unsafe_path("refusing unsafe scaffold artifact path");
    const auto refuse = ScaffoldError::unsafe_path("refusing unsafe or non-Markdown scaffold artifact path");
    if (has_non_plain_component(path)) return refuse;
    auto segs = path_segments(path);
    if (segs.empty()) return refuse;
    std::string_view last = segs.back();
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || last.substr(dot + 1) != "md") return refuse;
    return fs::path(std::string(path));
}

ScaffoldResult<fs::path> declared_path(const fs::path& plan_root, const ScaffoldArtifactDeclaration& d) {
    if (d.role == ScaffoldArtifactRole::Dispatch) {
        std::string_view p = d.path;
        if (p.empty() || p.front() == '/' || contains(p, "\\"))
            return ScaffoldError::unsafe_path("refusing unsafe scaffold dispatch path");
        if (has_non_plain_component(p) || !ends_with(p, ".dispatch.toml"))
            return ScaffoldError::unsafe_path("refusing unsafe or non-dispatch scaffold artifact path");
        return plan_root / d.path;
    }
    auto checked = validate_relative_markdown_path(d.path);
    if (!checked) return std::move(checked).error();
    return plan_root / d.path;
}

}  // namespace hy::control::scaffold
