#pragma once
// A run's human transcript (`runtime_runs/<id>/transcript.human.log`): its
// readable tail and a case-insensitive search through it, both reading only
// a regular file inside the runs folder, never through a link.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace hy::web::run_detail {

inline constexpr std::size_t TAIL_BYTES = 49152;
inline constexpr std::size_t TAIL_LINES = 160;
inline constexpr std::size_t SNIPPET_CHARS = 160;
// A search reads at most this much of one transcript.
inline constexpr std::size_t SEARCH_BYTES_PER_FILE = 4 * 1024 * 1024;

struct HumanTranscript {
    std::string body;
    bool available = false;
    bool truncated = false;
};

struct TranscriptMatch {
    std::string snippet;
    bool available = false;
    bool truncated = false;
    bool matched = false;
};

// Run ids that may name a folder: 1 to 255 bytes of letters, digits, ".",
// "-" and "_", starting with a letter or digit.
bool is_safe_run_id(std::string_view id);

HumanTranscript load_human_transcript(const std::filesystem::path& control_plane, std::string_view run_id);
TranscriptMatch match_human_transcript(const std::filesystem::path& control_plane, std::string_view run_id,
                                       std::string_view query);

// Terminal escape sequences and other control bytes (but tab and line feed)
// removed; carriage returns dropped.
std::string strip_terminal_escapes(std::string_view s);

}  // namespace hy::web::run_detail
