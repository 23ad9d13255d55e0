#include "marrowick_config/load.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "marrowick_config/read_config.hpp"
#include "marrowick_config/yaml_config.hpp"

namespace marrowick_config {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) {
  std::string out = "\"";
  for (unsigned char c : p.string()) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool exists_followed(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::vector<fs::path> xdg_dirs() {
  std::vector<fs::path> out;
  const char* home = std::getenv("HOME");
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && *config_home) out.emplace_back(config_home);
  else if (home) out.push_back(fs::path(home) / ".config");
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string list = dirs && *dirs ? dirs : "/etc/xdg";
  std::size_t start = 0;
  while (start <= list.size()) {
    auto colon = list.find(':', start);
    auto part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!part.empty()) out.emplace_back(part);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

// Reads the file without blocking on FIFOs or devices and with a size cap.
std::variant<std::string, LoadError> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    return LoadError{LoadErrorKind::FileRead, std::error_code(e, std::generic_category()).message(), e == ENOENT};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LoadError{LoadErrorKind::FileRead, "not a regular file", false};
  }
  if (static_cast<std::uintmax_t>(st.st_size) > MAX_FILE_SIZE) {
    ::close(fd);
    return LoadError{LoadErrorKind::FileRead, "file too large", false};
  }
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return LoadError{LoadErrorKind::FileRead, std::error_code(e, std::generic_category()).message(), false};
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > MAX_FILE_SIZE) {
      ::close(fd);
      return LoadError{LoadErrorKind::FileRead, "file too large", false};
    }
  }
  ::close(fd);
  return text;
}

// The import list of a document, or the error for the whole list.
}  // namespace

std::variant<std::vector<std::variant<fs::path, std::string>>, std::string> imports(const toml::table& doc,
                                                                                    const fs::path& path, int depth) {
  const toml::node* list = doc.get("import");
  if (!list) {
    if (const auto* general = doc.get_as<toml::table>("general")) list = general->get("import");
  }
  std::vector<std::variant<fs::path, std::string>> out;
  if (!list) return out;
  const auto* array = list->as_array();
  if (!array) return std::string("Invalid import type: expected a sequence");
  if (!array->empty() && depth <= 0) return std::string("Exceeded maximum configuration import depth");
  for (const auto& el : *array) {
    if (auto s = el.value_exact<std::string>()) {
      out.emplace_back(normalize_import(path, *s));
    } else {
      out.emplace_back(std::string("Invalid import element type: expected path string"));
    }
  }
  return out;
}

std::string LoadError::text() const {
  switch (kind) {
    case LoadErrorKind::HomeVariable: return "Unable to read $HOME environment variable: " + detail;
    case LoadErrorKind::FileRead: return "Error reading config file: " + detail;
    case LoadErrorKind::TomlRead: return "Config error: " + detail;
    case LoadErrorKind::YamlToToml: return "Yaml conversion error: " + detail;
    case LoadErrorKind::YamlRead: return "Config error: " + detail;
  }
  return detail;
}

std::optional<fs::path> installed_config(const std::string& suffix) {
  const char* home = std::getenv("HOME");
  if (suffix == "toml" && home) {
    fs::path product = fs::path(home) / ".config/halcyra/hy-glass/hy-glass.toml";
    std::error_code ec;
    if (fs::is_regular_file(product, ec)) return product;
  }
  const auto dirs = xdg_dirs();
  for (const auto& d : dirs) {
    if (auto p = d / "marrowick" / ("marrowick." + suffix); exists_followed(p)) return p;
  }
  for (const auto& d : dirs) {
    if (auto p = d / ("marrowick." + suffix); exists_followed(p)) return p;
  }
  if (home) {
    if (auto p = fs::path(home) / ".config/marrowick" / ("marrowick." + suffix); exists_followed(p)) return p;
    if (auto p = fs::path(home) / (".marrowick." + suffix); exists_followed(p)) return p;
  }
  if (auto p = fs::path("/etc/marrowick") / ("marrowick." + suffix); exists_followed(p)) return p;
  return std::nullopt;
}

fs::path normalize_import(const fs::path& base, const std::string& import) {
  fs::path p(import);
  const char* home = std::getenv("HOME");
  if ((import == "~" || import.rfind("~/", 0) == 0) && home) {
    p = fs::path(home) / (import.size() > 2 ? import.substr(2) : std::string());
  }
  if (p.is_relative() && base.has_parent_path()) p = base.parent_path() / p;
  return p;
}

toml::table merge(toml::table base, const toml::table& replacement) {
  for (const auto& [k, v] : replacement) {
    toml::node* existing = base.get(k);
    if (existing && existing->is_table() && v.is_table()) {
      *existing->as_table() = merge(std::move(*existing->as_table()), *v.as_table());
    } else if (existing && existing->is_array() && v.is_array()) {
      for (const auto& el : *v.as_array()) existing->as_array()->push_back(el);
    } else {
      base.insert_or_assign(k, v);
    }
  }
  return base;
}

void replace_into(toml::table& target, const toml::table& replacement) {
  for (const auto& [k, v] : replacement) {
    toml::node* existing = target.get(k);
    if (existing && existing->is_table() && v.is_table()) {
      replace_into(*existing->as_table(), *v.as_table());
    } else {
      target.insert_or_assign(k, v);
    }
  }
}

std::variant<toml::table, LoadError> deserialize_config(const fs::path& path, bool report_pruned_nulls) {
  auto read = read_file(path);
  if (auto* e = std::get_if<LoadError>(&read)) return *e;
  std::string text = std::move(std::get<std::string>(read));
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
  if ((extension == "yml" || extension == "yaml") && text.find_first_not_of(" \t\r\n") != std::string::npos) {
    spdlog::warn("YAML config {} is deprecated, please migrate to TOML using `marrowick migrate`", quoted(path));
    return yaml_to_toml(text, report_pruned_nulls);
  }
  try {
    return toml::parse(text, path.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream os;
    os << e.description() << " at line " << e.source().begin.line << ", column " << e.source().begin.column;
    return LoadError{LoadErrorKind::TomlRead, os.str(), false};
  }
}

std::variant<toml::table, LoadError> parse_config(const fs::path& path, LoadContext& ctx, int depth) {
  ctx.config_paths.push_back(path);
  auto parsed = deserialize_config(path);
  if (auto* e = std::get_if<LoadError>(&parsed)) return *e;
  toml::table own = std::move(std::get<toml::table>(parsed));

  toml::table merged_imports;
  auto list = imports(own, path, depth);
  if (auto* e = std::get_if<std::string>(&list)) {
    ctx.log.error(*e);
  } else {
    ctx.chain.push_back(path);
    for (const auto& entry : std::get<0>(list)) {
      if (const auto* e = std::get_if<std::string>(&entry)) {
        ctx.log.error(*e);
        continue;
      }
      const auto& import = std::get<fs::path>(entry);
      // A file already being read further up would only repeat itself.
      std::error_code ec;
      auto canonical = fs::weakly_canonical(import, ec);
      bool cycle = false;
      for (const auto& c : ctx.chain) {
        std::error_code ec2;
        if (fs::weakly_canonical(c, ec2) == canonical) cycle = true;
      }
      if (cycle) {
        ctx.log.warn("Skipping config import " + quoted(import) + ": it imports itself");
        continue;
      }
      if (ctx.config_paths.size() >= MAX_FILES_PER_LOAD) {
        ctx.log.error("Skipping config import " + quoted(import) + ": too many configuration files");
        continue;
      }
      auto imported = parse_config(import, ctx, depth - 1);
      if (auto* ie = std::get_if<LoadError>(&imported)) {
        if (ie->not_found) ctx.log.info("Config import not found:\n  " + quoted(import));
        else ctx.log.error("Unable to import config " + quoted(import) + ": " + ie->text());
        continue;
      }
      merged_imports = merge(std::move(merged_imports), std::get<toml::table>(imported));
    }
    ctx.chain.pop_back();
  }
  return merge(std::move(merged_imports), own);
}

std::variant<Loaded, LoadError> load_from(const fs::path& path, ConfigLog& log) {
  LoadContext ctx;
  auto parsed = parse_config(path, ctx, IMPORT_DEPTH);
  for (const auto& m : ctx.log.messages()) {
    switch (m.level) {
      case MessageLevel::Error: log.error(m.text); break;
      case MessageLevel::Warn: log.warn(m.text); break;
      case MessageLevel::Info: log.info(m.text); break;
      case MessageLevel::Debug: log.debug(m.text); break;
    }
  }
  if (auto* e = std::get_if<LoadError>(&parsed)) {
    if (e->not_found) log.error("Unable to load config " + quoted(path) + ": File not found");
    else log.error("Unable to load config " + quoted(path) + ": " + e->text());
    return *e;
  }
  Loaded out;
  out.document = std::move(std::get<toml::table>(parsed));
  out.config = read_ui_config(out.document, log);
  out.config.config_paths = std::move(ctx.config_paths);
  return out;
}

Loaded load(const std::optional<fs::path>& config_file, ConfigLog& log) {
  std::optional<fs::path> path = config_file;
  if (!path) path = installed_config("toml");
  if (!path) path = installed_config("yml");
  if (path) {
    auto loaded = load_from(*path, log);
    if (auto* ok = std::get_if<Loaded>(&loaded)) return std::move(*ok);
    Loaded defaults;
    defaults.config.config_paths.push_back(*path);
    return defaults;
  }
  log.info("No config file found; using default");
  return Loaded{};
}

std::optional<std::string> parse_option(const std::string& text, toml::table& out) {
  try {
    out = toml::parse(text);
    return std::nullopt;
  } catch (const toml::parse_error& e) {
    return "Unable to parse config option '" + text + "': " + std::string(e.description());
  }
}

std::vector<std::string> apply_options(Loaded& loaded, const std::vector<std::string>& options) {
  std::vector<std::string> errors;
  if (options.empty()) return errors;
  auto paths = loaded.config.config_paths;
  for (const auto& option : options) {
    toml::table t;
    if (auto e = parse_option(option, t)) {
      errors.push_back(*e);
      continue;
    }
    // The list of configuration files is changed only this way, never by a file.
    if (const auto* list = t.get("config_paths")) {
      const auto* array = list->as_array();
      std::vector<fs::path> replaced;
      bool valid = array != nullptr;
      for (std::size_t i = 0; valid && i < array->size(); ++i) {
        auto text = (*array)[i].value_exact<std::string>();
        valid = text.has_value();
        if (valid) replaced.emplace_back(*text);
      }
      if (!valid) {
        errors.push_back("Unable to override option '" + option + "': invalid type: expected a sequence of paths");
        continue;
      }
      paths = std::move(replaced);
      t.erase("config_paths");
    }
    toml::table candidate = loaded.document;
    replace_into(candidate, t);
    ConfigLog before;
    read_ui_config(loaded.document, before);
    ConfigLog after;
    UiConfig c = read_ui_config(candidate, after);
    bool failed = false;
    static const std::string UNUSED = "Unused config key: ";
    for (const auto& m : after.messages()) {
      if (before.contains(m.text)) continue;
      if (m.level == MessageLevel::Error) {
        errors.push_back("Unable to override option '" + option + "': " + m.text);
        failed = true;
      } else if (m.text.rfind(UNUSED, 0) == 0) {
        // An option naming a key that no record has is refused, not ignored.
        errors.push_back("Unable to override option '" + option + "': Field \"" + m.text.substr(UNUSED.size()) +
                         "\" does not exist");
        failed = true;
      }
    }
    if (failed) continue;
    loaded.document = std::move(candidate);
    loaded.config = std::move(c);
  }
  loaded.config.config_paths = std::move(paths);
  return errors;
}

}  // namespace marrowick_config
