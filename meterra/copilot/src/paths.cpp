#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include <simdjson.h>

#include "meterra/adapter_files.hpp"
#include "meterra/copilot/loader.hpp"
#include "meterra/home.hpp"
#include "meterra/types.hpp"

namespace meterra::copilot {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty()) continue;
    if (s == "." && !out.empty()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<std::string> env_text(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw || !simdjson::validate_utf8(raw, std::strlen(raw))) return std::nullopt;
  std::string_view t = trim_unicode_space(raw);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

struct Collector {
  std::vector<CopilotSourceFile> files;
  std::set<std::vector<std::string>> spellings;
  // The same file reached under two spellings (a link, a bind mount) is
  // still one source: its usage must not count twice.
  std::set<std::pair<dev_t, ino_t>> identities;

  void add(CopilotSourceKind kind, const fs::path& path) {
    if (!spellings.insert(components(path)).second) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !identities.emplace(st.st_dev, st.st_ino).second) return;
    files.push_back({path, kind});
  }
};

}  // namespace

std::vector<CopilotSourceFile> paths() {
  Collector c;
  std::optional<fs::path> home;
  if (auto env = env_text("COPILOT_HOME")) home = fs::path(*env);
  else if (auto h = cli::home_dir()) home = *h / ".copilot";
  if (home) {
    std::error_code ec;
    if (fs::is_directory(*home / "otel", ec))
      for (const auto& f : adapter::collect_files_with_extension(*home / "otel", "jsonl")) c.add(CopilotSourceKind::Otel, f);
    fs::directory_iterator it(*home / "session-state", ec);
    if (!ec) {
      for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || type_ec || it->is_symlink(type_ec)) continue;
        fs::path events = it->path() / "events.jsonl";
        if (is_file(events)) c.add(CopilotSourceKind::SessionStateEvents, events);
      }
    }
  }
  if (auto exporter = env_text("COPILOT_OTEL_FILE_EXPORTER_PATH"); exporter && is_file(*exporter))
    c.add(CopilotSourceKind::Otel, *exporter);
  std::stable_sort(c.files.begin(), c.files.end(),
                   [](const auto& a, const auto& b) { return components(a.path) < components(b.path); });
  return c.files;
}

}  // namespace meterra::copilot
