#include "reader/workspaces.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "reader/control_plane.hpp"
#include "reader/files.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

using json::Field;
using json::via;

struct CatalogWire {
    std::string schema;
    std::optional<std::string> selected_workspace_id;
    std::string updated_at;
    std::map<std::string, WorkspaceRecord> workspaces;
};

using Rec = WorkspaceRecord;
const Field<Rec> RECORD_FIELDS[] = {
    {"schema", via<&Rec::schema, json::read_text>, true},
    {"workspace_id", via<&Rec::workspace_id, json::read_text>, true},
    {"display_label", via<&Rec::display_label, json::read_text>, true},
    {"canonical_root", via<&Rec::canonical_root, json::read_text>, true},
    {"status", via<&Rec::status, json::read_text>, true},
    {"updated_at", via<&Rec::updated_at, json::read_text>, true},
};

json::ReadResult<WorkspaceRecord> record_from_node(const json::Node& v) {
    return json::read_record<Rec>(v, "WorkspaceRecord", RECORD_FIELDS, json::SourceForm::Text);
}

json::VoidResult read_workspace_map(const json::Node& v, std::map<std::string, WorkspaceRecord>& out) {
    const auto* obj = v.as_object();
    if (!obj) return json::fail_read(json::ReadError::invalid_type(json::describe(v), "a map"));
    out.clear();
    for (const auto& [key, value] : *obj) {
        auto r = record_from_node(value);
        if (!r) return json::fail_read(json::at(std::move(r).error(), key));
        out.insert_or_assign(key, std::move(*r));
    }
    return json::done();
}

const Field<CatalogWire> CATALOG_FIELDS[] = {
    {"schema", via<&CatalogWire::schema, json::read_text>, true},
    {"selected_workspace_id", via<&CatalogWire::selected_workspace_id, json::read_opt_text>, false, {}, {}, true},
    {"updated_at", via<&CatalogWire::updated_at, json::read_text>},
    {"workspaces", via<&CatalogWire::workspaces, read_workspace_map>, true},
};

using Id = AttachmentIdentity;
const Field<Id> IDENTITY_FIELDS[] = {
    {"pid", via<&Id::pid, json::read_opt_i64>},
    {"start_token", via<&Id::start_token, json::read_text>},
};
json::ReadResult<AttachmentIdentity> identity_from_node(const json::Node& v) {
    return json::read_record<Id>(v, "AttachmentIdentity", IDENTITY_FIELDS, json::SourceForm::Text);
}

using Att = RuntimeSessionAttachment;
const Field<Att> ATTACHMENT_FIELDS[] = {
    {"runtime", via<&Att::runtime, json::read_text>, true},
    {"runtime_session_id", via<&Att::runtime_session_id, json::read_text>, true},
    {"state", via<&Att::state, json::read_text>, true},
    {"socket_dir", via<&Att::socket_dir, json::read_text>},
    {"updated_at", via<&Att::updated_at, json::read_text>},
    {"owner_pid", via<&Att::owner_pid, json::read_opt_i64>},
    {"start_token", via<&Att::start_token, json::read_text>},
    {"worker_identity", via<&Att::worker_identity, json::read_opt_record<Id, identity_from_node>>},
};
json::ReadResult<RuntimeSessionAttachment> attachment_from_node(const json::Node& v) {
    return json::read_record<Att>(v, "RuntimeSessionAttachment", ATTACHMENT_FIELDS, json::SourceForm::Text);
}

using Ses = WorkspaceSession;
const Field<Ses> SESSION_FIELDS[] = {
    {"schema", via<&Ses::schema, json::read_text>, true},
    {"session_id", via<&Ses::session_id, json::read_text>, true},
    {"workspace_id", via<&Ses::workspace_id, json::read_text>, true},
    {"workspace_instance_id", via<&Ses::workspace_instance_id, json::read_text>, true},
    {"updated_at", via<&Ses::updated_at, json::read_text>, true},
    {"attachments", via<&Ses::attachments, json::read_record_list<Att, attachment_from_node>>},
};

bool is_workspace_id(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool has_json_extension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

WorkspaceProjectionError invalid(std::string message) { return {WorkspaceInvalid{std::move(message)}}; }
WorkspaceProjectionError io_error(const fs::path& path, int err) {
    return {WorkspaceIoError{lossy_path_text(path), std::strerror(err)}};
}

// Names of a folder's entries, or the error number of the listing.
Result<std::vector<std::string>, int> list_or_errno(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return Unexpected<int>{errno};
    std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        struct dirent* e = ::readdir(d);
        if (!e) {
            if (errno) return Unexpected<int>{errno};
            break;
        }
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    return names;
}

enum class EntryKind { Missing, Link, Regular, Folder, Other };

// What sits at `path`, its final link not followed.
Result<EntryKind, int> entry_kind(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
        return Unexpected<int>{errno};
    }
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    if (S_ISREG(st.st_mode)) return EntryKind::Regular;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    return EntryKind::Other;
}

Result<std::string, WorkspaceProjectionError> read_registry_file(const fs::path& path) {
    errno = 0;
    auto text = read_file_no_follow(path);
    if (!text) return Unexpected<WorkspaceProjectionError>{io_error(path, errno ? errno : EIO)};
    return std::move(*text);
}

std::string ascii_folded(const std::string& s) { return text::ascii_lower(s); }

}  // namespace

std::string WorkspaceProjectionError::to_string() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, WorkspaceIoError>) {
                return "cannot read " + e.path + ": " + e.error;
            } else if constexpr (std::is_same_v<T, WorkspaceJsonError>) {
                return "invalid JSON in " + e.path + ": " + e.error;
            } else {
                return e.message;
            }
        },
        error);
}

Result<WorkspaceProjection, WorkspaceProjectionError> ControlPlane::load_workspace_projection() const {
    using R = Result<WorkspaceProjection, WorkspaceProjectionError>;
    auto fail = [](WorkspaceProjectionError e) -> R { return Unexpected<WorkspaceProjectionError>{std::move(e)}; };
    fs::path workspaces_dir = control_plane_ / "workspaces";
    fs::path catalog_path = workspaces_dir / "catalog.json";
    fs::path sessions_dir = workspaces_dir / "sessions";
    WorkspaceProjection projection;

    // The registry is read only from inside the control-plane folder: a link
    // at any of its levels could lead the reader anywhere on the disk.
    for (const auto& [path, what] : {std::pair{workspaces_dir, "workspace registry folder"},
                                     std::pair{catalog_path, "workspace catalog"},
                                     std::pair{sessions_dir, "workspace sessions folder"}}) {
        auto kind = entry_kind(path);
        if (!kind) return fail(io_error(path, kind.error()));
        if (*kind == EntryKind::Link) return fail(invalid(std::string(what) + " is a symbolic link: " + lossy_path_text(path)));
        if (path == workspaces_dir && *kind == EntryKind::Missing) return projection;
    }
    if (auto kind = entry_kind(catalog_path); kind && *kind == EntryKind::Other) {
        return fail(invalid("workspace catalog is not a regular file: " + lossy_path_text(catalog_path)));
    }

    if (!is_regular_path(catalog_path)) {
        if (is_folder_path(sessions_dir)) {
            auto names = list_or_errno(sessions_dir);
            if (!names) return fail(io_error(sessions_dir, names.error()));
            for (const auto& n : *names) {
                if (has_json_extension(n)) return fail(invalid("workspace sessions exist without the canonical catalog"));
            }
        }
        return projection;
    }

    auto text = read_registry_file(catalog_path);
    if (!text) return fail(text.error());
    auto doc = json::parse_document(*text);
    json::ReadResult<CatalogWire> wire = doc ? json::read_record<CatalogWire>(*doc, "CatalogWire", CATALOG_FIELDS,
                                                                             json::SourceForm::Text)
                                             : json::ReadResult<CatalogWire>(json::fail_read(doc.error()));
    if (!wire) return fail({WorkspaceJsonError{lossy_path_text(catalog_path), wire.error().to_string()}});
    if (wire->schema != "halcyra.workspace-catalog.v1") {
        return fail(invalid("unsupported workspace catalog schema: " + wire->schema));
    }
    for (const auto& [key, rec] : wire->workspaces) {
        if (key != rec.workspace_id) return fail(invalid("workspace map key must equal workspace_id"));
        bool ok = rec.schema == "halcyra.workspace.v1" && is_workspace_id(rec.workspace_id) &&
                  !text::trim(rec.display_label).empty() && !text::trim(rec.canonical_root).empty() &&
                  (rec.status == "active" || rec.status == "buried");
        if (!ok) return fail(invalid("invalid workspace record: " + rec.workspace_id));
    }
    if (wire->selected_workspace_id && !wire->workspaces.count(*wire->selected_workspace_id)) {
        return fail(invalid("selected_workspace_id is not in catalog"));
    }
    WorkspaceCatalogProjection catalog;
    catalog.updated_at = wire->updated_at;
    catalog.selected_workspace_id = wire->selected_workspace_id;
    for (auto& [key, rec] : wire->workspaces) catalog.workspaces.push_back(std::move(rec));
    std::stable_sort(catalog.workspaces.begin(), catalog.workspaces.end(),
                     [](const WorkspaceRecord& a, const WorkspaceRecord& b) {
                         auto la = ascii_folded(a.display_label), lb = ascii_folded(b.display_label);
                         if (la != lb) return la < lb;
                         return a.workspace_id < b.workspace_id;
                     });
    projection.catalog = std::move(catalog);

    std::vector<fs::path> paths;
    if (is_folder_path(sessions_dir)) {
        auto names = list_or_errno(sessions_dir);
        if (!names) return fail(io_error(sessions_dir, names.error()));
        for (const auto& n : *names) {
            if (!has_json_extension(n)) continue;
            fs::path p = sessions_dir / n;
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) return fail(io_error(p, errno));
            if (!S_ISREG(st.st_mode)) {
                return fail(invalid("workspace session is not a regular file: " + lossy_path_text(p)));
            }
            paths.push_back(std::move(p));
        }
    }
    if (paths.size() > MAX_WORKSPACE_SESSIONS) {
        return fail(invalid("workspace session count exceeds the bounded projection limit (" +
                            std::to_string(MAX_WORKSPACE_SESSIONS) + ")"));
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        auto body = read_registry_file(p);
        if (!body) return fail(body.error());
        auto sdoc = json::parse_document(*body);
        json::ReadResult<WorkspaceSession> s =
            sdoc ? json::read_record<Ses>(*sdoc, "WorkspaceSession", SESSION_FIELDS, json::SourceForm::Text)
                 : json::ReadResult<WorkspaceSession>(json::fail_read(sdoc.error()));
        if (!s) return fail({WorkspaceJsonError{lossy_path_text(p), s.error().to_string()}});
        bool ok = s->schema == "halcyra.workspace-session.v1" && is_workspace_id(s->session_id) &&
                  is_workspace_id(s->workspace_id) && is_workspace_id(s->workspace_instance_id);
        for (const auto& a : s->attachments) {
            ok = ok && !text::trim(a.runtime).empty() && !text::trim(a.runtime_session_id).empty() &&
                 (a.state == "missing" || a.state == "live" || a.state == "dead");
        }
        if (!ok) return fail(invalid("invalid workspace session: " + s->session_id));
        projection.sessions.push_back(std::move(*s));
    }
    std::stable_sort(projection.sessions.begin(), projection.sessions.end(),
                     [](const WorkspaceSession& a, const WorkspaceSession& b) { return a.updated_at > b.updated_at; });
    return projection;
}

std::vector<std::string> WorkspaceProjection::loom_socket_dirs() const {
    std::vector<std::string> dirs;
    for (const auto& s : sessions) {
        for (const auto& a : s.attachments) {
            if (a.runtime != "hy-loom") continue;
            std::string_view d = text::trim(a.socket_dir);
            if (!d.empty()) dirs.emplace_back(d);
        }
    }
    return dirs;
}

LoomSessionInventory LoomSessionInventory::scan(const std::vector<std::string>& roots) {
    constexpr std::size_t MAX_ROOTS = 16;
    constexpr std::size_t MAX_CONTRACT_DIRS = 8;
    constexpr std::size_t MAX_ENTRIES = 512;
    constexpr std::string_view PREFIX = "contract_version_";

    std::set<std::string> sorted;
    for (const auto& r : roots) {
        std::string_view t = text::trim(r);
        if (!t.empty()) sorted.emplace(t);
    }
    LoomSessionInventory inv;
    std::size_t scanned = 0;
    for (const auto& root : sorted) {
        if (scanned++ >= MAX_ROOTS) break;
        DIR* d = ::opendir(root.c_str());
        if (!d) continue;
        std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
        std::size_t taken = 0;
        while (taken < MAX_CONTRACT_DIRS) {
            struct dirent* e = ::readdir(d);
            if (!e) break;
            std::string name = e->d_name;
            if (name.size() < PREFIX.size() || name.compare(0, PREFIX.size(), PREFIX) != 0) continue;
            if (!text::is_valid_utf8(name) || listed_entry_type(::dirfd(d), e->d_name, e->d_type) != DT_DIR) continue;
            ++taken;
            fs::path sub = fs::path(root) / name;
            DIR* sd = ::opendir(sub.c_str());
            if (!sd) continue;
            std::unique_ptr<DIR, int (*)(DIR*)> sub_guard(sd, ::closedir);
            std::size_t looked = 0;
            while (looked < MAX_ENTRIES) {
                struct dirent* se = ::readdir(sd);
                if (!se) break;
                std::string sname = se->d_name;
                if (sname == "." || sname == "..") continue;
                ++looked;
                if (listed_entry_type(::dirfd(sd), se->d_name, se->d_type) == DT_SOCK && text::is_valid_utf8(sname)) {
                    inv.sessions.emplace(root, sname);
                }
            }
        }
    }
    return inv;
}

std::vector<LiveLoomSession> LoomSessionInventory::live_sessions(const WorkspaceProjection& projection) const {
    struct Claim {
        std::string attachment_updated_at;
        std::string session_updated_at;
        std::string session_id;
        LoomSessionOwner owner;
    };
    std::map<std::pair<std::string, std::string>, Claim> claims;
    for (const auto& s : projection.sessions) {
        for (const auto& a : s.attachments) {
            if (a.runtime != "hy-loom" || a.state != "live") continue;
            auto key = std::make_pair(a.socket_dir, a.runtime_session_id);
            if (!sessions.count(key)) continue;
            Claim c{a.updated_at, s.updated_at, s.session_id, LoomSessionOwner{s.session_id, s.workspace_id}};
            auto it = claims.find(key);
            if (it == claims.end()) {
                claims.emplace(key, std::move(c));
            } else if (std::tie(c.attachment_updated_at, c.session_updated_at, c.session_id) >
                       std::tie(it->second.attachment_updated_at, it->second.session_updated_at, it->second.session_id)) {
                it->second = std::move(c);
            }
        }
    }
    std::vector<LiveLoomSession> out;
    for (const auto& [dir, name] : sessions) {
        LiveLoomSession l{dir, name, std::nullopt};
        if (auto it = claims.find({dir, name}); it != claims.end()) l.owner = it->second.owner;
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace hy::control::reader
