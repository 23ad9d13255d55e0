#pragma once
// The write side's records: a plan's change log, the control-plane event
// line of every edit, the durable file write, and the text rewrites that the
// edits and the export use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scaffold/manifest.hpp"
#include "scaffold/scaffold_error.hpp"

namespace hy::control::scaffold {

struct ScaffoldChange {
    std::string ts;
    std::string plan_id;
    std::string artifact_id;
    std::string relative_path;
    ScaffoldArtifactRole role = ScaffoldArtifactRole::Other;
    std::string action;  // "edit", "checkpoint" or "status"
    uint64_t bytes = 0;
    bool checkpointed = false;
    std::string note;
};

nlohmann::ordered_json to_json(const ScaffoldChange& change);
std::optional<ScaffoldChange> parse_change_line(const std::string& line);
// Every readable line of a change log, in file order.
std::vector<ScaffoldChange> read_changes(const std::filesystem::path& file);

// Replaces the file whole and durably.
ScaffoldStatus write_atomic(const std::filesystem::path& path, std::string_view bytes);
ScaffoldStatus append_change(const std::filesystem::path& plan_root, const ScaffoldChange& change);

// Appends one event line to <home>/control_plane/events.jsonl. Best effort:
// a failure loses the event and nothing else.
void emit_scaffold_control_event(const std::filesystem::path& home, std::string_view kind, std::string_view run_id,
                                 std::string_view message, const nlohmann::json& payload);

std::string update_markdown_status(std::string_view content, std::optional<std::string_view> item,
                                   std::optional<size_t> item_index, std::string_view status);

std::string portable_scaffold_content(std::string_view content, std::string_view plan_root,
                                      std::optional<std::string_view> repo_root, std::string_view home);

}  // namespace hy::control::scaffold
