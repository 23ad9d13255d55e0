#include "scaffold/store.hpp"
#include "scaffold/text.hpp"
#include "scaffold/write_beneath.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const ScaffoldArtifact* find_artifact(const ScaffoldWorkspace& ws, std::string_view id) {
    for (const auto& a : ws.artifacts)
        if (a.id == id) return &a;
    return nullptr;
}

json base_payload(std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id,
                  const ScaffoldArtifact& a) {
    return json{{"org", org},          {"repo", repo},
                {"day", day},          {"plan_id", plan_id},
                {"artifact_id", a.id}, {"role", std::string(role_name(a.role))}};
}

// The artifact's file under the plan root, refused when its path is unsafe
// or runs through a symbolic link.
ScaffoldResult<fs::path> editable_file(const ScaffoldWorkspace& ws, const ScaffoldArtifact& a) {
    auto relative = validate_relative_markdown_path(a.relative_path);
    if (!relative) return std::move(relative).error();
    const fs::path root(ws.plan_root);
    fs::path file = root / *relative;
    if (auto st = reject_symlink_path(root, file); !st) return std::move(st).error();
    return file;
}

// Writes the artifact's file again through the plan root without following
// links: the check above may be stale by the time the write happens.
ScaffoldStatus write_artifact_file(const ScaffoldWorkspace& ws, const ScaffoldArtifact& a, std::string_view bytes) {
    auto relative = validate_relative_markdown_path(a.relative_path);
    if (!relative) return std::move(relative).error();
    return write_atomic_beneath(fs::path(ws.plan_root), *relative, bytes);
}

ScaffoldChange change_for(const ScaffoldArtifact& a, std::string_view plan_id, std::string ts, std::string action,
                          std::string note) {
    return ScaffoldChange{std::move(ts), std::string(plan_id), a.id,  a.relative_path, a.role,
                          std::move(action), a.bytes,           a.checkpoint.approved, std::move(note)};
}

struct Loaded {
    ScaffoldWorkspace workspace;
    ScaffoldArtifact artifact;
};

ScaffoldResult<Loaded> reload(const ScaffoldArtifactStore& store, std::string_view org, std::string_view repo,
                              std::string_view day, std::string_view plan_id, std::string_view artifact_id) {
    auto ws = store.workspace(org, repo, day, plan_id);
    if (!ws) return std::move(ws).error();
    const ScaffoldArtifact* a = find_artifact(*ws, artifact_id);
    if (!a) return ScaffoldError::not_found(std::string(artifact_id));
    ScaffoldArtifact artifact = *a;
    return Loaded{std::move(ws).value(), std::move(artifact)};
}

// The workspace and artifact of an edit that changes the artifact's text.
ScaffoldResult<Loaded> load_editable(const ScaffoldArtifactStore& store, std::string_view org, std::string_view repo,
                                     std::string_view day, std::string_view plan_id, std::string_view artifact_id) {
    auto ws = store.workspace(org, repo, day, plan_id);
    if (!ws) return std::move(ws).error();
    if (ws->legacy_read_only) return ScaffoldError::rejected("legacy scaffold workspaces are read-only");
    const ScaffoldArtifact* a = find_artifact(*ws, artifact_id);
    if (!a) return ScaffoldError::not_found(std::string(artifact_id));
    if (!a->editable) return ScaffoldError::rejected("artifact is not editable: " + a->id);
    ScaffoldArtifact artifact = *a;
    return Loaded{std::move(ws).value(), std::move(artifact)};
}

}  // namespace

ScaffoldResult<std::vector<ScaffoldChange>> ScaffoldArtifactStore::changes(std::string_view org, std::string_view repo,
                                                                           std::string_view day,
                                                                           std::string_view plan_id) const {
    auto root = plan_root(org, repo, day, plan_id);
    if (!root) return std::move(root).error();
    return read_changes(*root / CHANGES_FILE);
}

ScaffoldResult<ScaffoldArtifact> ScaffoldArtifactStore::write_artifact(std::string_view org, std::string_view repo,
                                                                       std::string_view day, std::string_view plan_id,
                                                                       std::string_view artifact_id,
                                                                       std::string_view content,
                                                                       std::string_view expected_hash) const {
    auto loaded = load_editable(*this, org, repo, day, plan_id, artifact_id);
    if (!loaded) return std::move(loaded).error();
    const ScaffoldWorkspace* ws = &loaded->workspace;
    const ScaffoldArtifact* a = &loaded->artifact;

    std::string error;
    auto current = read_bytes(a->path, &error);
    if (!current) return ScaffoldError::io(error);
    std::string actual = sha256_tagged(*current);
    if (actual != expected_hash) return ScaffoldError::conflict(std::string(expected_hash), actual);

    auto file = editable_file(*ws, *a);
    if (!file) return std::move(file).error();
    if (auto st = write_artifact_file(*ws, *a, content); !st) return std::move(st).error();

    auto again = reload(*this, org, repo, day, plan_id, artifact_id);
    if (!again) return std::move(again).error();
    const ScaffoldWorkspace* reloaded = &again->workspace;
    const ScaffoldArtifact* after = &again->artifact;
    if (auto st = append_change(fs::path(reloaded->plan_root), change_for(*after, plan_id, now_ts(), "edit", ""));
        !st)
        return std::move(st).error();

    json payload = base_payload(org, repo, day, plan_id, *after);
    payload["relative_path"] = after->relative_path;
    payload["bytes"] = after->bytes;
    emit_scaffold_control_event(home_, "scaffold.artifact.saved", plan_id, "Scaffold artifact " + after->id + " saved",
                                payload);
    return *after;
}

ScaffoldStatus ScaffoldArtifactStore::write_checkpoint(std::string_view org, std::string_view repo,
                                                       std::string_view day, std::string_view plan_id,
                                                       std::string_view artifact_id, bool approved,
                                                       std::string_view note) const {
    auto ws = workspace(org, repo, day, plan_id);
    if (!ws) return std::move(ws).error();
    const ScaffoldArtifact* a = find_artifact(*ws, artifact_id);
    if (!a) return ScaffoldError::not_found(std::string(artifact_id));
    if (ws->legacy_read_only) return ScaffoldError::rejected("legacy scaffold workspaces are read-only");

    const fs::path checkpoints_file(ws->checkpoints_path);
    auto read = read_checkpoints_for_update(checkpoints_file);
    if (!read) return std::move(read).error();
    CheckpointStore store = std::move(*read);
    std::string ts = now_ts();
    store.artifacts[a->id] = ScaffoldCheckpoint{a->id, approved, std::string(note), ts};
    if (auto st = write_atomic_beneath(fs::path(ws->plan_root), checkpoints_file.filename(),
                                       serialize_checkpoints(store));
        !st)
        return std::move(st).error();

    ScaffoldChange change = change_for(*a, plan_id, ts, "checkpoint", std::string(note));
    change.checkpointed = approved;
    if (auto st = append_change(fs::path(ws->plan_root), change); !st) return std::move(st).error();

    json payload = base_payload(org, repo, day, plan_id, *a);
    payload["approved"] = approved;
    payload["note"] = std::string(note);
    emit_scaffold_control_event(home_, "scaffold.checkpoint.saved", plan_id,
                                "Scaffold artifact " + a->id + " checkpointed (approved: " +
                                    (approved ? "true" : "false") + ")",
                                payload);
    return {};
}

ScaffoldResult<ScaffoldArtifact> ScaffoldArtifactStore::write_status(
    std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id,
    std::string_view artifact_id, std::optional<std::string_view> item, std::optional<size_t> item_index,
    std::string_view status, std::optional<std::string_view> note) const {
    auto loaded = load_editable(*this, org, repo, day, plan_id, artifact_id);
    if (!loaded) return std::move(loaded).error();
    const ScaffoldWorkspace* ws = &loaded->workspace;
    const ScaffoldArtifact* a = &loaded->artifact;

    auto file = editable_file(*ws, *a);
    if (!file) return std::move(file).error();
    std::string error;
    auto text = read_bytes(*file, &error);
    if (!text) return ScaffoldError::io(error);
    if (!is_valid_utf8(*text)) return ScaffoldError::io(display_path(*file) + ": stream did not contain valid UTF-8");
    if (auto st = write_artifact_file(*ws, *a, update_markdown_status(*text, item, item_index, status)); !st)
        return std::move(st).error();

    auto again = reload(*this, org, repo, day, plan_id, artifact_id);
    if (!again) return std::move(again).error();
    const ScaffoldWorkspace* reloaded = &again->workspace;
    const ScaffoldArtifact* after = &again->artifact;

    const std::string note_text(note.value_or(""));
    std::string change_note = item ? "item: " + std::string(*item) + ", status: " + std::string(status) +
                                         ", note: " + note_text
                                   : "status: " + std::string(status) + ", note: " + note_text;
    if (auto st = append_change(fs::path(reloaded->plan_root), change_for(*after, plan_id, now_ts(), "status",
                                                                          std::move(change_note)));
        !st)
        return std::move(st).error();

    json payload = base_payload(org, repo, day, plan_id, *after);
    payload["item_id"] = item ? json(std::string(*item)) : json(nullptr);
    payload["item_index"] = item_index ? json(*item_index) : json(nullptr);
    payload["status"] = std::string(status);
    payload["note"] = note ? json(std::string(*note)) : json(nullptr);
    payload["relative_path"] = after->relative_path;
    emit_scaffold_control_event(home_, "scaffold.status.updated", plan_id,
                                "Scaffold artifact " + after->id + " status updated to " + std::string(status),
                                payload);
    return *after;
}

}  // namespace hy::control::scaffold
