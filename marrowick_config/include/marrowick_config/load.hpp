#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "marrowick_config/log.hpp"
#include "marrowick_config/ui_config.hpp"

namespace marrowick_config {

enum class LoadErrorKind : unsigned char { HomeVariable, FileRead, TomlRead, YamlToToml, YamlRead };
struct LoadError {
  LoadErrorKind kind;
  std::string detail;
  bool not_found = false;
  std::string text() const;
};

constexpr int IMPORT_DEPTH = 5;
// A load reads at most this many files, however the imports are arranged.
constexpr std::size_t MAX_FILES_PER_LOAD = 64;
// And no single file larger than this.
constexpr std::uintmax_t MAX_FILE_SIZE = 4 * 1024 * 1024;

// The configuration as loaded, with the merged document it was read from so
// that overrides can be applied on top of it later.
struct Loaded {
  UiConfig config;
  toml::table document;
};

std::optional<std::filesystem::path> installed_config(const std::string& suffix);
std::filesystem::path normalize_import(const std::filesystem::path& base, const std::string& import);
// Later values win; arrays concatenate.
toml::table merge(toml::table base, const toml::table& replacement);
// Tables replace key by key; anything else replaces whole (lists included).
void replace_into(toml::table& target, const toml::table& replacement);

std::variant<toml::table, LoadError> deserialize_config(const std::filesystem::path& path,
                                                      bool report_pruned_nulls = false);
// The import list of a file's document: each entry a resolved path or an
// error text; the whole list an error text when it is not a list or too deep.
std::variant<std::vector<std::variant<std::filesystem::path, std::string>>, std::string> imports(
    const toml::table& doc, const std::filesystem::path& path, int depth);

// State of one load: files read, the import chain, messages.
struct LoadContext {
  std::vector<std::filesystem::path> config_paths;
  std::vector<std::filesystem::path> chain;
  ConfigLog log;
};
std::variant<toml::table, LoadError> parse_config(const std::filesystem::path& path, LoadContext& ctx, int depth);

std::variant<Loaded, LoadError> load_from(const std::filesystem::path& path, ConfigLog& log);
// Never fails: a missing or broken file yields the defaults (watching the file).
Loaded load(const std::optional<std::filesystem::path>& config_file, ConfigLog& log);

// One "-o" style option: "key.path=value" in TOML. Returns the error text.
std::optional<std::string> parse_option(const std::string& text, toml::table& out);
// Applies options in order to a loaded configuration; a failing option is
// reported and skipped, the others still apply.
std::vector<std::string> apply_options(Loaded& loaded, const std::vector<std::string>& options);

}  // namespace marrowick_config
