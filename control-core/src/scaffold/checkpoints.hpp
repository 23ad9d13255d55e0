#pragma once
// Review checkpoints of a plan's artifacts, kept in one file per plan folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "scaffold/scaffold_error.hpp"

namespace hy::control::scaffold {

inline constexpr const char* CHECKPOINTS_FILE = ".scaffold-checkpoints.json";

struct ScaffoldCheckpoint {
    std::string artifact_id;
    bool approved = false;
    std::string note;
    std::string updated_at;
};

struct CheckpointStore {
    std::map<std::string, ScaffoldCheckpoint> artifacts;  // by artifact id, byte order
};

// A missing, unreadable or malformed file gives an empty store.
CheckpointStore read_checkpoints(const std::filesystem::path& file);
// For a writer that rewrites the file: a missing file is an empty store,
// but one that exists and cannot be read or parsed is an error, so that a
// damaged file is never silently replaced and its other entries lost.
ScaffoldResult<CheckpointStore> read_checkpoints_for_update(const std::filesystem::path& file);
std::optional<CheckpointStore> parse_checkpoints(const std::string& text);
// Indented two spaces per level, no newline after the final brace.
std::string serialize_checkpoints(const CheckpointStore& store);

}  // namespace hy::control::scaffold
