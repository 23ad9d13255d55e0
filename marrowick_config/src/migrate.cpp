#include "marrowick_config/migrate.hpp"

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

#include "marrowick_config/load.hpp"
#include "platform/durable_write.hpp"

namespace marrowick_config {

namespace fs = std::filesystem;

namespace {

struct Rename {
  const char* key;
  const char* table;
  const char* subkey;
};
constexpr Rename RENAMES[] = {
    {"draw_bold_text_with_bright_colors", "colors", "draw_bold_text_with_bright_colors"},
    {"key_bindings", "keyboard", "bindings"},
    {"mouse_bindings", "mouse", "bindings"},
    {"live_config_reload", "general", "live_config_reload"},
    {"working_directory", "general", "working_directory"},
    {"ipc_socket", "general", "ipc_socket"},
    {"import", "general", "import"},
    {"shell", "terminal", "shell"},
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Net bracket depth of a line, ignoring strings and comments.
int depth_change(const std::string& line) {
  int d = 0;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == '\\' && quote == '"') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '#') break;
    if (c == '"' || c == '\'') quote = c;
    else if (c == '[' || c == '{') ++d;
    else if (c == ']' || c == '}') --d;
  }
  return d;
}

bool is_header(const std::string& line) {
  const std::string t = trim(line);
  return !t.empty() && t[0] == '[';
}

std::string header_name(const std::string& line) {
  std::string t = trim(line);
  auto hash = t.find('#');
  if (hash != std::string::npos) t = trim(t.substr(0, hash));
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
    t = t.substr(1, t.size() - 2);
    if (!t.empty() && t.front() == '[') return {};
    return trim(t);
  }
  return {};
}

// The key an entry line starts with, or nothing.
std::string entry_key(const std::string& line) {
  const std::string t = trim(line);
  auto eq = t.find('=');
  if (eq == std::string::npos || t.empty() || t[0] == '#' || t[0] == '[') return {};
  return trim(t.substr(0, eq));
}

}  // namespace

std::string move_value(const std::string& text, const std::string& key, const std::string& table,
                       const std::string& subkey) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error&) {
    return text;
  }
  if (!doc.contains(key)) return text;
  if (const auto* t = doc.get_as<toml::table>(table); t && t->contains(subkey)) return text;
  if (const auto* t = doc.get(table); t && !t->is_table()) return text;

  auto lines = split_lines(text);
  // The entry among the lines before the first table header.
  std::size_t first = lines.size(), last = lines.size();
  int depth = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (depth == 0 && is_header(lines[i])) break;
    if (depth == 0 && entry_key(lines[i]) == key) {
      first = i;
      int d = depth_change(lines[i]);
      last = i;
      while (d > 0 && last + 1 < lines.size()) d += depth_change(lines[++last]);
      break;
    }
    depth += depth_change(lines[i]);
    if (depth < 0) depth = 0;
  }
  if (first == lines.size()) return text;
  std::vector<std::string> entry(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                 lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  const auto eq = entry[0].find('=');
  entry[0] = subkey + " =" + entry[0].substr(eq + 1);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);

  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (header_name(lines[i]) == table) {
      header = i;
      break;
    }
  }
  if (header < lines.size()) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header) + 1, entry.begin(), entry.end());
  } else {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + table + "]");
    lines.insert(lines.end(), entry.begin(), entry.end());
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

std::variant<std::string, std::string> migrate_toml(const std::string& text) {
  try {
    (void)toml::parse(text);
  } catch (const toml::parse_error& e) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, std::string(e.description()));
  }
  std::string out = text;
  for (const auto& r : RENAMES) out = move_value(out, r.key, r.table, r.subkey);
  try {
    (void)toml::parse(out);
  } catch (const toml::parse_error& e) {
    // Never write a file that no longer reads.
    return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                  "migration produced invalid TOML: " + std::string(e.description()));
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, out);
}

std::string migration_message(const Migration& m, bool import) {
  const std::string prefix = import ? "Successfully migrated import " : "Successfully migrated ";
  if (m.converted_from_yaml) return prefix + "\"" + m.path.string() + "\" to \"" + m.new_path.string() + "\"";
  return prefix + "\"" + m.path.string() + "\"";
}

namespace {

// Writes the converted file; an existing file of that name is kept aside
// as "<name>.bak" first, never lost.
std::optional<std::string> write_converted(const fs::path& target, const std::string& text) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    fs::path backup = target;
    backup += ".bak";
    if (fs::exists(fs::symlink_status(backup, ec))) {
      return "\"" + target.string() + "\" exists and so does its backup \"" + backup.string() + "\"";
    }
    fs::rename(target, backup, ec);
    if (ec) return "cannot keep \"" + target.string() + "\" aside: " + ec.message();
  }
  auto status = hy::platform::write_file_durably(target, text);
  if (!status.ok()) return status.error().describe();
  return std::nullopt;
}

std::variant<Migration, std::string> migrate_yaml(const MigrateOptions& options, const fs::path& path, int depth,
                                                  const std::string& prefix) {
  auto loaded = deserialize_config(path, !options.dry_run);
  if (auto* e = std::get_if<LoadError>(&loaded)) return "YAML parsing error: " + e->text();
  toml::table doc = std::move(std::get<toml::table>(loaded));
  if (!options.skip_imports) {
    auto list = imports(doc, path, depth);
    if (auto* e = std::get_if<std::string>(&list)) return "import error: " + *e;
    toml::array rewritten;
    for (const auto& entry : std::get<0>(list)) {
      if (const auto* e = std::get_if<std::string>(&entry)) return "import error: " + *e;
      const fs::path& import = std::get<fs::path>(entry);
      std::error_code ec;
      if (!fs::exists(import, ec)) {
        if (options.dry_run) std::cerr << "Keeping yaml config for nonexistent import: \"" << import.string() << "\"\n";
        rewritten.push_back(import.string());
        continue;
      }
      auto r = migrate_config(options, import, depth - 1);
      if (auto* e = std::get_if<std::string>(&r)) return *e;
      if (options.dry_run) std::cout << migration_message(std::get<Migration>(r), true) << "\n";
      rewritten.push_back(std::get<Migration>(r).new_path.string());
    }
    if (doc.contains("import")) doc.insert_or_assign("import", std::move(rewritten));
  }
  std::ostringstream text;
  text << doc << "\n";
  auto migrated = migrate_toml(text.str());
  if (migrated.index() == 1) return std::get<1>(migrated);
  const std::string& out = std::get<0>(migrated);
  const fs::path new_path = prefix + ".toml";
  if (options.dry_run) {
    if (!options.silent) std::cout << out;
  } else if (auto e = write_converted(new_path, out)) {
    return *e;
  }
  return Migration{path, true, new_path};
}

}  // namespace

std::variant<Migration, std::string> migrate_config(const MigrateOptions& options, const fs::path& path, int depth) {
  const std::string text_path = path.string();
  const auto dot = text_path.rfind('.');
  if (dot == std::string::npos) return std::string("missing file extension");
  if (text_path.substr(dot + 1) == "yml") return migrate_yaml(options, path, depth, text_path.substr(0, dot));
  if (options.skip_renames) {
    if (options.dry_run) std::cerr << "Ignoring TOML file \"" << text_path << "\" since `--skip-renames` was supplied\n";
    return Migration{path, false, path};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "unable to read " + text_path;
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str().size() > MAX_FILE_SIZE) return std::string("file too large");
  auto migrated = migrate_toml(ss.str());
  if (migrated.index() == 1) return std::get<1>(migrated);
  const std::string& out = std::get<0>(migrated);

  toml::table doc = toml::parse(out);
  if (const auto* general = doc.get_as<toml::table>("general")) {
    if (const auto* imports = general->get_as<toml::array>("import"); imports && !imports->empty()) {
      if (depth <= 0) return std::string("Exceeded maximum configuration import depth");
      for (const auto& el : *imports) {
        auto s = el.value_exact<std::string>();
        if (!s) continue;
        fs::path import = normalize_import(path, *s);
        std::error_code ec;
        if (!fs::exists(import, ec)) {
          if (options.dry_run) std::cout << "Skipping migration for nonexistent path: " << import.string() << "\n";
          continue;
        }
        auto r = migrate_config(options, import, depth - 1);
        if (auto* e = std::get_if<std::string>(&r)) return *e;
        if (options.dry_run) std::cout << migration_message(std::get<Migration>(r), true) << "\n";
      }
    }
  }

  if (options.dry_run) {
    if (!options.silent) std::cout << out;
  } else if (out != ss.str()) {
    // Through a symbolic link to the real file, keeping its mode.
    std::error_code ec;
    fs::path target = fs::canonical(path, ec);
    if (ec) target = path;
    auto status = hy::platform::write_file_durably(target, out);
    if (!status.ok()) return status.error().describe();
  }
  return Migration{path, false, path};
}

int run_migrate(MigrateOptions options, const std::optional<std::string>& config_file) {
  std::optional<fs::path> path;
  if (config_file) path = *config_file;
  if (!path) path = installed_config("toml");
  if (!path) path = installed_config("yml");
  if (!path) {
    std::cerr << "No configuration file found\n";
    return 1;
  }
  auto fail = [&](const std::string& e) {
    std::cerr << "Configuration file migration failed:\n    \"" << path->string() << "\": " << e << "\n";
    return 1;
  };
  if (!options.dry_run) {
    MigrateOptions safety = options;
    safety.dry_run = true;
    safety.silent = true;
    auto r = migrate_config(safety, *path, IMPORT_DEPTH);
    if (auto* e = std::get_if<std::string>(&r)) return fail(*e);
  }
  auto r = migrate_config(options, *path, IMPORT_DEPTH);
  if (auto* e = std::get_if<std::string>(&r)) return fail(*e);
  if (!options.silent) std::cout << migration_message(std::get<Migration>(r), false) << "\n";
  return 0;
}

}  // namespace marrowick_config
