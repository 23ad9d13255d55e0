#pragma once
// Text helpers shared by the plan store: lines, trimming, ASCII case, UTF-8
// checks, digests and times. Comparisons are byte-exact throughout.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hy::control::scaffold {

// Split at "\n", dropping one "\r" before it; a final line without "\n"
// counts, and a text ending in "\n" has no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string lower_ascii(std::string_view text);
bool contains(std::string_view haystack, std::string_view needle);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// A path as display text.
std::string display_path(const std::filesystem::path& path);

// "sha256:" and the lowercase hex digest.
std::string sha256_tagged(std::string_view bytes);

// RFC 3339 in UTC with "+00:00", the fraction left out when zero and else
// written with 3, 6 or 9 digits.
std::string rfc3339(std::chrono::system_clock::time_point time);
std::string now_ts();

// Whole file as bytes; nullopt with `error` set when it cannot be read.
std::optional<std::string> read_bytes(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace hy::control::scaffold
