#pragma once
// The workspace registry (catalog and session files), read strictly, and
// the live multiplexer sessions that its sessions claim.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace hy::control::reader {

struct WorkspaceRecord {
    std::string schema;
    std::string workspace_id;
    std::string display_label;
    std::string canonical_root;
    std::string status;
    std::string updated_at;
};

struct AttachmentIdentity {
    std::optional<std::int64_t> pid;
    std::string start_token;
};

struct RuntimeSessionAttachment {
    std::string runtime;
    std::string runtime_session_id;
    std::string state;
    std::string socket_dir;
    std::string updated_at;
    std::optional<std::int64_t> owner_pid;
    std::string start_token;
    std::optional<AttachmentIdentity> worker_identity;
};

struct WorkspaceSession {
    std::string schema;
    std::string session_id;
    std::string workspace_id;
    std::string workspace_instance_id;
    std::string updated_at;
    std::vector<RuntimeSessionAttachment> attachments;
};

struct WorkspaceCatalogProjection {
    std::string updated_at;
    std::vector<WorkspaceRecord> workspaces;
    std::optional<std::string> selected_workspace_id;
};

struct WorkspaceProjection {
    std::vector<WorkspaceSession> sessions;
    std::optional<WorkspaceCatalogProjection> catalog;

    // Trimmed socket folders of the "hy-loom" attachments, repeats included.
    std::vector<std::string> loom_socket_dirs() const;
};

struct WorkspaceIoError {
    std::string path;
    std::string error;
};
struct WorkspaceJsonError {
    std::string path;
    std::string error;
};
struct WorkspaceInvalid {
    std::string message;
};
struct WorkspaceProjectionError {
    std::variant<WorkspaceIoError, WorkspaceJsonError, WorkspaceInvalid> error;
    std::string to_string() const;
};

inline constexpr std::size_t MAX_WORKSPACE_SESSIONS = 200;

struct LoomSessionOwner {
    std::string session_id;
    std::string workspace_id;
    bool operator==(const LoomSessionOwner&) const = default;
};

struct LiveLoomSession {
    std::string socket_dir;
    std::string name;
    std::optional<LoomSessionOwner> owner;
};

struct LoomSessionInventory {
    std::set<std::pair<std::string, std::string>> sessions;  // (socket folder, session name)

    static LoomSessionInventory scan(const std::vector<std::string>& roots);
    std::vector<LiveLoomSession> live_sessions(const WorkspaceProjection& projection) const;
};

}  // namespace hy::control::reader
