#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meterra {

// Model ids as agents write them, mapped to the ids they are priced under.
class ModelAliases {
 public:
  ModelAliases() = default;
  explicit ModelAliases(std::map<std::string, std::string, std::less<>> table) : table_(std::move(table)) {}

  // The JSON object form, else the list form of "alias=target" pieces.
  static ModelAliases parse(std::string_view text);
  static ModelAliases from_env();

  // One step: a target is not resolved again.
  std::string resolve(std::string_view model) const;
  const std::map<std::string, std::string, std::less<>>& table() const { return table_; }

 private:
  std::map<std::string, std::string, std::less<>> table_;
};

// Pieces "alias=target" split at ',', ';' and newlines; later pieces win.
std::map<std::string, std::string, std::less<>> parse_model_aliases(std::string_view text);
std::map<std::string, std::string, std::less<>> load_model_aliases_from_env();

// The process-wide table, read from METERRA_MODEL_ALIASES on first use.
const ModelAliases& model_aliases();
std::string resolve_model_name(std::string_view model);

}  // namespace meterra
