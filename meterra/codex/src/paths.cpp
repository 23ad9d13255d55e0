#include "meterra/codex/paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include <simdjson.h>

#include "meterra/adapter_files.hpp"
#include "meterra/home.hpp"
#include "meterra/types.hpp"

namespace meterra::codex {

namespace {

std::optional<std::string_view> extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_compressed_rollout_name(std::string_view name) {
  auto ext = extension_of(name);
  if (!ext || *ext != "zst") return false;
  auto inner = extension_of(name.substr(0, name.size() - 4));
  return inner && *inner == "jsonl";
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> components(const Path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty()) continue;  // a trailing separator
    if (s == "." && !out.empty()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

bool path_less(const Path& a, const Path& b) { return components(a) < components(b); }
bool path_equal(const Path& a, const Path& b) { return components(a) == components(b); }
std::size_t PathHash::operator()(const Path& p) const {
  std::size_t h = 1469598103934665603ull;
  for (const auto& c : components(p)) h = (h ^ std::hash<std::string>{}(c)) * 1099511628211ull;
  return h;
}

Result<std::vector<Path>> codex_home_paths() {
  const char* raw = std::getenv("CODEX_HOME");
  if (raw && simdjson::validate_utf8(raw, std::strlen(raw))) {
    std::vector<Path> homes;
    std::string_view rest(raw);
    for (;;) {
      std::size_t comma = rest.find(',');
      std::string_view piece = trim_unicode_space(rest.substr(0, comma));
      if (!piece.empty()) homes.emplace_back(std::string(piece));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return homes;
  }
  auto home = cli::home_dir();
  if (!home) return CliError{"home directory is not set"};
  return std::vector<Path>{*home / ".codex"};
}

bool is_rollout_file(const Path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "..") return false;
  auto ext = extension_of(name);
  if (!ext) return false;
  return *ext == "jsonl" || is_compressed_rollout_name(name);
}

Path uncompressed_rollout_path(const Path& path) {
  std::string name = path.filename().string();
  if (!is_compressed_rollout_name(name)) return path;
  return path.parent_path() / name.substr(0, name.size() - 4);
}

std::vector<Path> collect_codex_usage_files(const Path& directory) {
  adapter::FileList files;
  adapter::collect_files_matching(directory, [](const Path& p) { return is_rollout_file(p); }, files);
  std::vector<std::pair<std::vector<std::string>, std::size_t>> keyed;
  keyed.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) keyed.emplace_back(components(files[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Path> out;
  std::set<std::vector<std::string>> seen;
  for (const auto& [key, index] : keyed) {
    if (seen.insert(components(uncompressed_rollout_path(files[index]))).second) out.push_back(files[index]);
  }
  return out;
}

std::optional<IsoDate> folder_date(const Path& root, const Path& file) {
  auto root_parts = components(root);
  auto file_parts = components(file);
  if (file_parts.size() < root_parts.size() || !std::equal(root_parts.begin(), root_parts.end(), file_parts.begin()))
    return std::nullopt;
  std::vector<std::string_view> rel;
  for (std::size_t i = root_parts.size(); i < file_parts.size(); ++i) {
    const std::string& s = file_parts[i];
    if (simdjson::validate_utf8(s.data(), s.size())) rel.push_back(s);
  }
  for (std::size_t i = 0; i + 2 < rel.size(); ++i) {
    if (rel[i].size() != 4 || rel[i + 1].size() != 2 || rel[i + 2].size() != 2) continue;
    if (!all_digits(rel[i]) || !all_digits(rel[i + 1]) || !all_digits(rel[i + 2])) continue;
    auto date = parse_compact_date(std::string(rel[i]) + std::string(rel[i + 1]) + std::string(rel[i + 2]));
    if (date) return date;
  }
  return std::nullopt;
}

std::vector<Path> filter_codex_usage_files(const Path& root, const std::vector<Path>& files,
                                           const SharedArgs& options) {
  auto zone = parse_tz(options.timezone ? std::optional<std::string_view>(*options.timezone) : std::nullopt);
  std::optional<IsoDate> since = options.since ? parse_compact_date(*options.since) : std::nullopt;
  bool until_valid = options.until && parse_compact_date(*options.until);
  if (!since && !until_valid) return files;
  auto [since_ms, until_ms] = date_range_bounds_ms(
      options.since ? std::optional<std::string_view>(*options.since) : std::nullopt,
      options.until ? std::optional<std::string_view>(*options.until) : std::nullopt, zone);
  std::optional<IsoDate> until_date;
  if (until_ms) {
    std::string text = format_date_tz(*until_ms, TimeZone{UtcZone{}});
    until_date = parse_compact_date(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
  }
  std::vector<Path> kept;
  for (const auto& file : files) {
    auto date = folder_date(root, file);
    if (date && until_date && date->days_since_epoch() > until_date->days_since_epoch()) continue;
    if (date && since && date->days_since_epoch() < since->days_since_epoch() && since_ms) {
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0) {
        std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (mtime < *since_ms) continue;
      }
    }
    kept.push_back(file);
  }
  return kept;
}

Result<std::unique_ptr<adapter::LineSource>, adapter::OpenError> open_encoded_rollout(const Path& path) {
  return adapter::LineSource::open(path, is_compressed_rollout_name(path.filename().string()));
}

Result<OpenedRollout, adapter::OpenError> open_rollout_reader(const Path& path) {
  auto first = open_encoded_rollout(path);
  if (first) return OpenedRollout{std::move(first.value()), path};
  if (first.error().code != std::errc::no_such_file_or_directory) return first.error();
  std::string name = path.filename().string();
  Path twin = is_compressed_rollout_name(name) ? uncompressed_rollout_path(path) : Path(path.string() + ".zst");
  auto second = open_encoded_rollout(twin);
  if (!second) return second.error();
  return OpenedRollout{std::move(second.value()), twin};
}

}  // namespace meterra::codex
