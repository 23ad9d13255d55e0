#include "meterra/spellings.hpp"

namespace meterra {

bool needs_dash_spelling(std::string_view id) {
  return id.find_first_of(".@") != std::string_view::npos;
}

std::string dash_spelling(std::string_view id) {
  std::string out(id);
  for (char& c : out)
    if (c == '.' || c == '@') c = '-';
  return out;
}

std::optional<std::string_view> builtin_alias(std::string_view id) {
  if (id == "gpt-5.6") return std::string_view("gpt-5.6-sol");
  if (id == "gpt-5.3-spark") return std::string_view("gpt-5.3-codex-spark");
  if (id == "gpt-reserve") return std::string_view("gpt-5.6-luna");
  return std::nullopt;
}

bool matches_model_suffix(std::string_view id, std::string_view suffix) {
  std::size_t pos = id.rfind(suffix);
  if (pos == std::string_view::npos) return false;
  std::size_t end = pos + suffix.size();
  return end == id.size() || id[end] == '-';
}

void ExactOnlyKeys::insert(const std::string& key) {
  std::string spelling = dash_spelling(key);
  auto it = spellings_.find(spelling);
  if (it == spellings_.end()) {
    spellings_.emplace(std::move(spelling), key);
  } else if (it->second && *it->second != key) {
    it->second.reset();
  }
  keys_.insert(key);
}

void ExactOnlyKeys::remove(std::string_view key) {
  auto found = keys_.find(key);
  if (found == keys_.end()) return;
  std::string spelling = dash_spelling(key);
  keys_.erase(found);
  const std::string* only = nullptr;
  std::size_t count = 0;
  for (const auto& k : keys_) {
    if (dash_spelling(k) != spelling) continue;
    only = &k;
    ++count;
  }
  if (count == 0) {
    spellings_.erase(spelling);
  } else if (count == 1) {
    spellings_[spelling] = *only;
  } else {
    spellings_[spelling] = std::nullopt;
  }
}

bool ExactOnlyKeys::contains_any_spelling(std::string_view id) const {
  if (keys_.find(id) != keys_.end()) return true;
  if (!needs_dash_spelling(id)) return spellings_.find(id) != spellings_.end();
  return spellings_.find(dash_spelling(id)) != spellings_.end();
}

std::optional<std::string> ExactOnlyKeys::id_spelled_by(std::string_view id) const {
  auto it = needs_dash_spelling(id) ? spellings_.find(dash_spelling(id)) : spellings_.find(id);
  if (it == spellings_.end()) return std::nullopt;
  return it->second;
}

}  // namespace meterra
