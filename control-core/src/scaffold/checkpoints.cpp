#include "scaffold/checkpoints.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "scaffold/strict_json.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

using nlohmann::json;

namespace {
const std::vector<std::string> STORE_FIELDS{"artifacts"};
const std::vector<std::string> CHECKPOINT_FIELDS{"artifact_id", "approved", "note", "updated_at"};
}  // namespace

std::optional<CheckpointStore> parse_checkpoints(const std::string& text) {
    std::string error;
    auto doc = parse_strict(text, error);
    if (!doc) return std::nullopt;
    RecordReader root(*doc, doc->value, "", STORE_FIELDS, "struct CheckpointStore");
    CheckpointStore store;
    const json* artifacts = root.optional("artifacts");
    if (root.failed()) return std::nullopt;
    if (!artifacts) return store;
    if (!artifacts->is_object()) return std::nullopt;
    const std::string base = root.pointer_of("artifacts");
    for (auto it = artifacts->begin(); it != artifacts->end(); ++it) {
        RecordReader r(*doc, it.value(), base + "/" + escape_pointer_token(it.key()), CHECKPOINT_FIELDS, "struct ScaffoldCheckpoint");
        auto id = r.string("artifact_id");
        auto approved = r.boolean("approved");
        auto note = r.string("note");
        auto updated = r.string("updated_at");
        if (r.failed()) return std::nullopt;
        store.artifacts[it.key()] = ScaffoldCheckpoint{*id, *approved, *note, *updated};
    }
    return store;
}

CheckpointStore read_checkpoints(const std::filesystem::path& file) {
    auto bytes = read_bytes(file);
    if (!bytes || !is_valid_utf8(*bytes)) return {};
    auto store = parse_checkpoints(*bytes);
    return store ? std::move(*store) : CheckpointStore{};
}

ScaffoldResult<CheckpointStore> read_checkpoints_for_update(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return CheckpointStore{};
        return ScaffoldError::io(file.string() + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return ScaffoldError::io(file.string() + ": not a regular file");
    std::string error;
    auto bytes = read_bytes(file, &error);
    if (!bytes) return ScaffoldError::io(error);
    auto store = is_valid_utf8(*bytes) ? parse_checkpoints(*bytes) : std::nullopt;
    if (!store) return ScaffoldError::json("checkpoint file does not parse and was left as it is: " + file.string());
    return std::move(*store);
}

std::string serialize_checkpoints(const CheckpointStore& store) {
    nlohmann::ordered_json artifacts = nlohmann::ordered_json::object();
    for (const auto& [id, c] : store.artifacts) {
        nlohmann::ordered_json entry;
        entry["artifact_id"] = c.artifact_id;
        entry["approved"] = c.approved;
        entry["note"] = c.note;
        entry["updated_at"] = c.updated_at;
        artifacts[id] = std::move(entry);
    }
    nlohmann::ordered_json root;
    root["artifacts"] = std::move(artifacts);
    return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace hy::control::scaffold
