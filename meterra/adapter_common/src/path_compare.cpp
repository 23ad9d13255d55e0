#include "meterra/path_compare.hpp"

#include <sys/stat.h>

#include <functional>

#include "meterra/types.hpp"

namespace meterra::adapter {

std::vector<std::string> path_components(const std::filesystem::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty()) continue;  // a trailing separator
    if (s == "." && !out.empty()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) < path_components(b);
}

bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

std::size_t PathHash::operator()(const std::filesystem::path& p) const {
  std::size_t h = 1469598103934665603ull;
  for (const auto& c : path_components(p)) h = (h ^ std::hash<std::string>{}(c)) * 1099511628211ull;
  return h;
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::optional<std::int64_t> file_modified_ms(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  std::int64_t s = st.st_mtim.tv_sec;
  if (s > (INT64_MAX - 999) / 1000) return std::nullopt;
  return s * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

std::vector<std::string> split_trimmed_list(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    std::size_t comma = text.find(',');
    std::string_view piece = trim_unicode_space(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace meterra::adapter
