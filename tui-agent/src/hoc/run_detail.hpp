#pragma once
// One run's drill-down: what the runtime recorded about it, its report and a
// readable tail of its transcript.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hoc::run_detail {

struct RunDetail {
    std::string run_id;
    std::optional<std::string> agent;
    std::optional<std::string> skill;
    std::optional<std::string> state;
    std::optional<std::string> report_md;
    std::string transcript_tail;
    std::optional<std::string> report_path;
    std::optional<std::string> transcript_path;
    bool operator==(const RunDetail&) const = default;
};

inline constexpr std::size_t REPORT_LIMIT = 204'800;
inline constexpr std::size_t TRANSCRIPT_WINDOW = 262'144;
inline constexpr std::size_t TRANSCRIPT_LINES = 200;

RunDetail load_run_detail(const std::filesystem::path& state_root, const std::string& run_id);
std::optional<std::filesystem::path> resolve_artifact(const std::optional<std::string>& named,
                                                      const std::filesystem::path& run_dir, const std::string& fallback,
                                                      const std::vector<std::filesystem::path>& allowed_roots);
std::string read_tail_lines(const std::filesystem::path& path);

// Transcript humanizer.
std::string humanize_transcript(std::string_view input);
std::string strip_ansi(std::string_view text);
std::optional<std::string> json_text(const nlohmann::json* v);
std::string clip(std::string_view text, std::size_t max);
std::string truncate_event(std::string_view text);
std::vector<std::string> wrap_human_line(std::string_view text);
void push_role_line(std::vector<std::string>& lines, const std::string& prefix, const std::string& role, std::string_view text);
std::optional<std::string> format_agy_event_by_kind(std::string_view kind, const nlohmann::json& v);
void collect_tool_names(const nlohmann::json* value, std::vector<std::string>& names);
std::string tool_result_preview(const nlohmann::json* content);

}  // namespace hoc::run_detail
