#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace meterra {

// Hashing for text-keyed maps that are searched with string views.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The id with every '.' and '@' turned into '-'.
std::string dash_spelling(std::string_view id);
bool needs_dash_spelling(std::string_view id);

// The fixed id aliases of the price data; absent for every other id.
std::optional<std::string_view> builtin_alias(std::string_view id);

// True when the last occurrence of `suffix` in `id` ends it or is followed by '-'.
bool matches_model_suffix(std::string_view id, std::string_view suffix);

// Keys that fuzzy matching must never produce or approximate, with the
// one key each dash spelling names (none when several share it).
class ExactOnlyKeys {
 public:
  void insert(const std::string& key);
  void remove(std::string_view key);
  bool contains_any_spelling(std::string_view id) const;
  std::optional<std::string> id_spelled_by(std::string_view id) const;
  bool contains_key(std::string_view key) const { return keys_.find(key) != keys_.end(); }
  const TextSet& keys() const { return keys_; }
  const TextMap<std::optional<std::string>>& spellings() const { return spellings_; }

 private:
  TextSet keys_;
  TextMap<std::optional<std::string>> spellings_;
};

}  // namespace meterra
