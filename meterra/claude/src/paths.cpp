#include "meterra/claude/paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unordered_set>

#include <simdjson.h>

#include "meterra/adapter_files.hpp"
#include "meterra/path_compare.hpp"
#include "meterra/home.hpp"
#include "meterra/json_line.hpp"
#include "meterra/line_source.hpp"
#include "meterra/types.hpp"

namespace meterra::claude {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> utf8_env(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw || !simdjson::validate_utf8(raw, std::strlen(raw))) return std::nullopt;
  return std::string(raw);
}

void add_root(std::vector<Path>& roots, const Path& p) {
  for (const auto& r : roots)
    if (adapter::path_components(r) == adapter::path_components(p)) return;
  roots.push_back(p);
}

std::vector<std::string> valid_components(const Path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty() || !simdjson::validate_utf8(s.data(), s.size())) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

Result<std::vector<Path>> claude_data_dirs(bool verbose) {
  std::vector<Path> roots;
  auto home = cli::home_dir();
  auto configured = utf8_env("CLAUDE_CONFIG_DIR");
  if (!configured) {
    if (!home) return CliError{"home directory is not set"};
    auto xdg = utf8_env("XDG_CONFIG_HOME");
    Path base = xdg ? Path(*xdg) : *home / ".config";
    for (const Path& candidate : {base / "claude", *home / ".claude"})
      if (adapter::is_folder(candidate / "projects")) add_root(roots, candidate);
  } else {
    for (const auto& text : adapter::split_trimmed_list(*configured)) {
      std::string_view piece(text);
      Path p;
      if (piece == "~" && home) p = *home;
      else if (piece.substr(0, 2) == "~/" && home) p = *home / std::string(piece.substr(2));
      else p = Path(text);
      if (p.filename() == "projects" && adapter::is_folder(p)) p = p.parent_path();
      if (adapter::is_folder(p / "projects")) add_root(roots, p);
    }
    if (roots.empty())
      return CliError{
          "No valid Claude data directories found in CLAUDE_CONFIG_DIR. Expected each path to be a Claude config "
          "directory containing 'projects/', or the 'projects/' directory itself: " +
          *configured};
  }
  if (verbose) {
    std::string shown;
    for (std::size_t i = 0; i < roots.size(); ++i) shown += (i ? ", " : "") + roots[i].string();
    std::cerr << "Scanning Claude data directories: " << shown << "\n";
  }
  return roots;
}

std::vector<Path> list_logs(const std::vector<Path>& roots) {
  std::vector<Path> files;
  for (const auto& r : roots) {
    auto found = adapter::collect_files_with_extension(r / "projects", "jsonl");
    files.insert(files.end(), found.begin(), found.end());
  }
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < files.size(); ++i) keys.emplace_back(files[i].string(), i);
  std::sort(keys.begin(), keys.end());
  std::vector<Path> out;
  for (const auto& [text, i] : keys) out.push_back(files[i]);
  return out;
}

SessionParts extract_session_parts(const Path& path) {
  auto parts = valid_components(path);
  std::size_t start = 0;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i] == "projects") {
      start = i + 1;
      break;
    }
  std::vector<std::string> tail(parts.begin() + static_cast<std::ptrdiff_t>(std::min(start, parts.size())), parts.end());
  if (parts.empty() || tail.empty()) return {"unknown", "Unknown Project"};
  const std::string& last = tail.back();
  if (tail.size() == 2 && last.size() > 6 && last.substr(last.size() - 6) == ".jsonl")
    return {last.substr(0, last.size() - 6), tail[0]};
  if (tail.size() >= 4 && tail[tail.size() - 2] == "subagents") {
    std::string project = join(tail, 0, tail.size() - 3);
    return {tail[tail.size() - 3], project.empty() ? "Unknown Project" : project};
  }
  std::string session = tail.size() >= 2 ? tail[tail.size() - 2] : tail[0];
  std::string project = tail.size() <= 2 ? "Unknown Project" : join(tail, 0, tail.size() - 2);
  return {session, project};
}

std::string project_dir_of(const Path& path) {
  auto parts = valid_components(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] != "projects") continue;
    if (i + 1 < parts.size() && !trim_unicode_space(parts[i + 1]).empty()) return parts[i + 1];
    return "unknown";
  }
  return "unknown";
}

std::size_t SessionGroups::id(const std::string& name) {
  auto [it, inserted] = ids_.try_emplace(name, parent_.size());
  if (inserted) parent_.push_back(it->second);
  return it->second;
}

std::size_t SessionGroups::find(std::size_t i) {
  while (parent_[i] != i) {
    parent_[i] = parent_[parent_[i]];
    i = parent_[i];
  }
  return i;
}

void SessionGroups::unite(std::size_t a, std::size_t b) { parent_[find(a)] = find(b); }

std::optional<std::string> recorded_session_id(const Path& path) {
  auto source = adapter::LineSource::open(path, false);
  if (!source) return std::nullopt;
  std::string_view line;
  while ((*source)->next(line) == adapter::LineStatus::Line) {
    if (line.find("\"sessionId\"") == std::string_view::npos) continue;
    auto value = adapter::parse_json_line(line);
    if (!value) continue;
    std::optional<simdjson::dom::element> id;
    bool bad = false;
    if (value->type() == simdjson::dom::element_type::OBJECT) {
      for (auto f : simdjson::dom::object(*value)) {
        if (f.key != "sessionId") continue;
        if (id) bad = true;
        id = f.value;
      }
    } else if (value->type() == simdjson::dom::element_type::ARRAY) {
      simdjson::dom::array items(*value);
      if (items.size() > 1) bad = true;
      for (auto item : items) id = item;
    } else {
      bad = true;
    }
    if (bad || !id) continue;
    if (id->type() == simdjson::dom::element_type::NULL_VALUE) continue;
    if (id->type() != simdjson::dom::element_type::STRING) continue;
    return std::string(std::string_view(*id));
  }
  return std::nullopt;
}

SinceFiles since_files(const std::vector<Path>& logs, TimestampMs cutoff_ms) {
  SessionGroups groups;
  std::vector<std::size_t> group_of;
  for (const auto& log : logs) {
    std::size_t g = groups.id(extract_session_parts(log).session_id);
    if (auto recorded = recorded_session_id(log)) groups.unite(g, groups.id(*recorded));
    group_of.push_back(g);
  }
  std::unordered_set<std::size_t> active_roots;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    struct stat st {};
    bool old = false;
    if (::stat(logs[i].c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0) {
      std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
      old = ms < cutoff_ms;
    }
    if (!old) active_roots.insert(groups.find(group_of[i]));
  }
  SinceFiles out;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    std::size_t root = groups.find(group_of[i]);
    bool keep = active_roots.count(root) > 0;
    (keep ? out.kept : out.skipped).push_back(logs[i]);
  }
  return out;
}

}  // namespace meterra::claude
