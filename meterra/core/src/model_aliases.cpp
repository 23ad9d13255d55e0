#include "meterra/model_aliases.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <simdjson.h>

#include "meterra/types.hpp"

namespace meterra {

namespace {

using AliasMap = std::map<std::string, std::string, std::less<>>;

std::optional<AliasMap> parse_json_form(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size(), true).get(root)) return std::nullopt;
  if (!root.is_object()) return std::nullopt;
  AliasMap out;
  for (auto field : simdjson::dom::object(root)) {
    if (!field.value.is_string()) return std::nullopt;
    out[std::string(field.key)] = std::string(std::string_view(field.value));
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

}  // namespace

AliasMap parse_model_aliases(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",;\n", start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      std::string_view alias = trim_unicode_space(piece.substr(0, eq));
      std::string_view target = trim_unicode_space(piece.substr(eq + 1));
      if (!alias.empty() && !target.empty()) pairs.emplace_back(alias, target);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  AliasMap out;
  for (auto& [alias, target] : pairs) out[alias] = std::move(target);  // the last one wins
  return out;
}

ModelAliases ModelAliases::parse(std::string_view raw) {
  std::string_view text = trim_unicode_space(raw);
  if (!text.empty() && text.front() == '{') {
    if (auto table = parse_json_form(text)) return ModelAliases(std::move(*table));
    if (text.size() > 1 && text.back() == '}') text = text.substr(1, text.size() - 2);
  }
  return ModelAliases(parse_model_aliases(text));
}

ModelAliases ModelAliases::from_env() {
  const char* value = std::getenv("METERRA_MODEL_ALIASES");
  if (!value || !is_valid_utf8(value)) return ModelAliases();
  return parse(value);
}

AliasMap load_model_aliases_from_env() { return ModelAliases::from_env().table(); }

std::string ModelAliases::resolve(std::string_view model) const {
  if (auto it = table_.find(model); it != table_.end() && !it->second.empty()) return it->second;
  constexpr std::string_view fast = "-fast";
  if (model.size() >= fast.size() && model.substr(model.size() - fast.size()) == fast) {
    auto base = model.substr(0, model.size() - fast.size());
    if (auto it = table_.find(base); it != table_.end() && !it->second.empty()) return it->second + "-fast";
  }
  return std::string(model);
}

const ModelAliases& model_aliases() {
  // Built once and never changed, so readers need no lock after this.
  static const ModelAliases table = ModelAliases::from_env();
  return table;
}

std::string resolve_model_name(std::string_view model) { return model_aliases().resolve(model); }

}  // namespace meterra
