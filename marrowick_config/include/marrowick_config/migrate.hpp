#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace marrowick_config {

struct MigrateOptions {
  bool dry_run = false;
  bool skip_imports = false;
  bool skip_renames = false;
  bool silent = false;
};

struct Migration {
  std::filesystem::path path;
  bool converted_from_yaml = false;
  std::filesystem::path new_path;
};

// Moves keys that changed place into their tables in TOML text, keeping
// comments and layout; the text of the moved values is kept as written.
std::variant<std::string, std::string> migrate_toml(const std::string& text);

// One text edit: the top-level entry `key` moves to `[table]` as `subkey`.
// Nothing changes when there is no such entry or the table already has it.
std::string move_value(const std::string& text, const std::string& key, const std::string& table,
                       const std::string& subkey);

// Migrates a file and its imports; returns the migration or an error text.
std::variant<Migration, std::string> migrate_config(const MigrateOptions& options, const std::filesystem::path& path,
                                                     int depth);
std::string migration_message(const Migration& m, bool import);

// The `migrate` command; returns the exit status.
int run_migrate(MigrateOptions options, const std::optional<std::string>& config_file);

}  // namespace marrowick_config
