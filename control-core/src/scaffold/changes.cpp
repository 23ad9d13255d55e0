#include "scaffold/changes.hpp"

#include "platform/durable_write.hpp"
#include "scaffold/strict_json.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::vector<std::string> CHANGE_FIELDS{"ts",     "plan_id", "artifact_id",  "relative_path", "role",
                                             "action", "bytes",   "checkpointed", "note"};

std::string compact(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

std::string join_lines(const std::vector<std::string>& lines, bool final_newline) {
    std::string out = join(lines, "\n");
    if (final_newline) out += '\n';
    return out;
}

}  // namespace

nlohmann::ordered_json to_json(const ScaffoldChange& c) {
    nlohmann::ordered_json j;
    j["ts"] = c.ts;
    j["plan_id"] = c.plan_id;
    j["artifact_id"] = c.artifact_id;
    j["relative_path"] = c.relative_path;
    j["role"] = std::string(role_name(c.role));
    j["action"] = c.action;
    j["bytes"] = c.bytes;
    j["checkpointed"] = c.checkpointed;
    j["note"] = c.note;
    return j;
}

std::optional<ScaffoldChange> parse_change_line(const std::string& line) {
    std::string error;
    auto doc = parse_strict(line, error);
    if (!doc) return std::nullopt;
    RecordReader r(*doc, doc->value, "", CHANGE_FIELDS, "struct ScaffoldChange");
    ScaffoldChange c;
    auto ts = r.string("ts");
    auto plan_id = r.string("plan_id");
    auto artifact_id = r.string("artifact_id");
    auto relative = r.string("relative_path");
    auto role = r.string("role");
    auto action = r.string("action");
    const json* bytes = r.required("bytes");
    auto checkpointed = r.boolean("checkpointed");
    auto note = r.string("note");
    if (r.failed() || !bytes->is_number_unsigned()) return std::nullopt;
    auto parsed_role = role_from_name(*role);
    if (!parsed_role) return std::nullopt;
    return ScaffoldChange{*ts, *plan_id, *artifact_id, *relative, *parsed_role, *action, bytes->get<uint64_t>(),
                          *checkpointed, *note};
}

std::vector<ScaffoldChange> read_changes(const fs::path& file) {
    std::vector<ScaffoldChange> out;
    auto bytes = read_bytes(file);
    if (!bytes || !is_valid_utf8(*bytes)) return out;
    for (auto line : split_lines(*bytes))
        if (auto c = parse_change_line(std::string(line))) out.push_back(std::move(*c));
    return out;
}

ScaffoldStatus write_atomic(const fs::path& path, std::string_view bytes) {
    if (auto st = hy::platform::write_file_durably(path, bytes); !st) return ScaffoldError::io(st.error().describe());
    return {};
}

ScaffoldStatus append_change(const fs::path& plan_root, const ScaffoldChange& change) {
    auto st = hy::platform::append_line_durably(plan_root / ".scaffold-changes.jsonl", compact(to_json(change)));
    if (!st) return ScaffoldError::io(st.error().describe());
    return {};
}

void emit_scaffold_control_event(const fs::path& home, std::string_view kind, std::string_view run_id,
                                 std::string_view message, const json& payload) {
    const fs::path folder = home / "control_plane";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return;
    // A plain json object keeps its keys sorted at every level.
    json event;
    event["kind"] = std::string(kind);
    event["message"] = std::string(message);
    event["payload"] = payload.is_object() ? payload : json::object();
    event["run_id"] = std::string(run_id);
    event["ts"] = now_ts();
    (void)hy::platform::append_line_durably(folder / "events.jsonl",
                                            event.dump(-1, ' ', false, json::error_handler_t::replace));
}

namespace {

std::string status_marker(std::string_view status) {
    std::string_view s = trim(status);
    for (auto w : {"x", "X", "[x]", "[X]", "done", "true", "checked", "completed"})
        if (s == w) return "x";
    for (auto w : {"[ ]", "todo", "false", "pending", "unchecked"})
        if (s == w) return " ";
    for (auto w : {"~", "[~]", "running", "in_progress", "in-progress"})
        if (s == w) return "~";
    for (auto w : {"?", "[?]", "unverified", "done-unverified"})
        if (s == w) return "?";
    for (auto w : {"!", "[!]", "blocked"})
        if (s == w) return "!";
    if (s.size() == 3 && s[0] == '[' && s[2] == ']') return std::string(1, s[1]);
    return std::string(s);
}

bool is_checklist_line(std::string_view line) {
    for (auto m : {"[ ]", "[x]", "[X]", "[~]", "[?]", "[!]"})
        if (contains(line, m)) return true;
    return false;
}

}  // namespace

std::string update_markdown_status(std::string_view content, std::optional<std::string_view> item,
                                   std::optional<size_t> item_index, std::string_view status) {
    const std::string marker = status_marker(status);
    std::vector<std::string> lines;
    for (auto l : split_lines(content)) lines.emplace_back(l);
    const bool final_newline = ends_with(content, "\n");

    size_t count = 0;
    bool rewritten = false;
    for (auto& line : lines) {
        if (!is_checklist_line(line)) continue;
        size_t index = count++;
        bool selected = item ? contains(line, *item) : item_index ? index == *item_index : true;
        if (!selected) continue;
        size_t open = line.find('[');
        size_t close = open == std::string::npos ? std::string::npos : line.find(']', open + 1);
        if (open != std::string::npos && close == open + 2) {
            line.replace(open + 1, 1, marker);
            rewritten = true;
            if (!item && !item_index) break;
        }
    }
    if (item && !rewritten) lines.push_back("- [" + marker + "] " + std::string(*item));
    return join_lines(lines, final_newline);
}

std::string portable_scaffold_content(std::string_view content, std::string_view plan_root,
                                      std::optional<std::string_view> repo_root, std::string_view home) {
    std::string text = replace_all(std::string(content), plan_root, "${SCAFFOLD_ROOT}");
    if (repo_root && !trim(*repo_root).empty()) text = replace_all(std::move(text), *repo_root, "${REPO_ROOT}");
    text = replace_all(std::move(text), home, "${HALCYRA_HOME}");
    std::vector<std::string> lines;
    for (auto l : split_lines(text)) {
        std::string_view rest = trim_start(l);
        if (starts_with(rest, "baseline_branch:")) {
            lines.push_back(std::string(l.substr(0, l.size() - rest.size())) + "baseline_branch: <living-tree>");
        } else {
            lines.emplace_back(l);
        }
    }
    return join_lines(lines, ends_with(content, "\n"));
}

}  // namespace hy::control::scaffold
