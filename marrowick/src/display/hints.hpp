#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marrowick_terminal/search.hpp"
#include "marrowick_terminal/term.hpp"

namespace marrowick::display {

// The URL pattern of the built-in hint.
const std::string& url_hint_pattern();

// Hint selection: the visible matches of a pattern, each with a label of
// letters; typing a whole label picks its match.
class HintState {
 public:
  explicit HintState(std::u32string alphabet) : alphabet_(std::move(alphabet)) {}
  bool active() const { return active_; }
  // Starts selecting; false when nothing on screen matches.
  bool start(const marrowick_terminal::Term& term, const std::string& pattern);
  // The matches of a pattern and, with `hyperlinks`, each run of cells that
  // carries one hyperlink (picking it gives the link's address).
  bool start(const marrowick_terminal::Term& term, const std::optional<std::string>& pattern, bool hyperlinks);
  void stop();
  // One typed character: the picked text once a label is complete.
  std::optional<std::string> input(const marrowick_terminal::Term& term, char32_t c);
  const std::vector<marrowick_terminal::SearchMatch>& matches() const { return matches_; }
  // Where the text that input() last gave back stands on the grid.
  const std::optional<marrowick_terminal::SearchMatch>& picked() const { return picked_; }
  const std::vector<std::u32string>& labels() const { return labels_; }

 private:
  void update(const marrowick_terminal::Term& term);
  std::u32string alphabet_;
  std::unique_ptr<marrowick_terminal::RegexSearch> regex_;
  bool active_ = false;
  bool hyperlinks_ = false;
  std::vector<std::optional<std::string>> uris_;  // per match: the hyperlink's address
  std::vector<marrowick_terminal::SearchMatch> matches_;
  std::vector<std::u32string> labels_;       // the part still to type
  std::vector<std::u32string> full_labels_;
  std::u32string keys_;
  std::optional<marrowick_terminal::SearchMatch> picked_;
};

// A URL is handed to the opener only when it carries no control characters.
bool safe_to_open(const std::string& url);

}  // namespace marrowick::display
