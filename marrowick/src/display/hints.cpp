#include "display/hints.hpp"

#include <algorithm>

#include "display/hint_labels.hpp"
#include "marrowick_config/ui_config.hpp"

namespace marrowick::display {

namespace mt = marrowick_terminal;

const std::string& url_hint_pattern() { return marrowick_config::url_hint_pattern(); }

bool HintState::start(const mt::Term& term, const std::string& pattern) { return start(term, pattern, false); }

bool HintState::start(const mt::Term& term, const std::optional<std::string>& pattern, bool hyperlinks) {
  std::string error;
  regex_ = pattern ? mt::RegexSearch::create(*pattern, &error) : nullptr;
  hyperlinks_ = hyperlinks;
  keys_.clear();
  picked_.reset();
  active_ = regex_ != nullptr || hyperlinks_;
  if (!active_) return false;
  update(term);
  return active();
}

void HintState::stop() {
  regex_.reset();
  active_ = false;
  hyperlinks_ = false;
  matches_.clear();
  uris_.clear();
  labels_.clear();
  keys_.clear();
}

void HintState::update(const mt::Term& term) {
  const auto offset = static_cast<mt::Line>(term.grid().display_offset());
  const mt::Point top{-offset, 0};
  const mt::Point bottom{static_cast<mt::Line>(term.screen_lines()) - 1 - offset, term.last_column()};
  std::vector<std::pair<mt::SearchMatch, std::optional<std::string>>> found;
  if (regex_) {
    for (auto& m : term.regex_matches(*regex_, top, bottom, mt::Direction::Right)) found.emplace_back(m, std::nullopt);
  }
  if (hyperlinks_) {
    // Each run of neighbouring cells on a line that carries one link.
    for (mt::Line l = top.line; l <= bottom.line; ++l) {
      std::optional<std::pair<mt::Column, mt::Hyperlink>> run;
      for (mt::Column c = 0; c <= term.last_column() + 1; ++c) {
        std::optional<mt::Hyperlink> link;
        if (c <= term.last_column()) link = term.grid()[mt::Point{l, c}].hyperlink();
        if (run && (!link || !(*link == run->second))) {
          found.emplace_back(mt::SearchMatch{{l, run->first}, {l, c - 1}}, run->second.uri());
          run.reset();
        }
        if (link && !run) run.emplace(c, *link);
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.start.line != b.first.start.line ? a.first.start.line < b.first.start.line
                                                    : a.first.start.column < b.first.start.column;
  });
  matches_.clear();
  uris_.clear();
  for (auto& [m, uri] : found) {
    matches_.push_back(m);
    uris_.push_back(std::move(uri));
  }
  if (matches_.empty()) {
    stop();
    return;
  }
  // The last match gets the first (shortest) label.
  labels_.assign(matches_.size(), {});
  full_labels_.assign(matches_.size(), {});
  HintLabels generator(alphabet_);
  for (std::size_t i = matches_.size(); i-- > 0;) {
    full_labels_[i] = generator.next();
    const auto& label = full_labels_[i];
    if (label.size() >= keys_.size() && label.compare(0, keys_.size(), keys_) == 0) {
      labels_[i] = label.substr(keys_.size());
    }
  }
}

std::optional<std::string> HintState::input(const mt::Term& term, char32_t c) {
  if (!active()) return std::nullopt;
  if (c == 0x03 || c == 0x1b) {
    stop();
    return std::nullopt;
  }
  if (c == 0x08 || c == 0x7f || c == 0x1f) {
    if (!keys_.empty()) keys_.pop_back();
    update(term);
    return std::nullopt;
  }
  keys_.push_back(c);
  update(term);
  if (!active()) return std::nullopt;
  for (std::size_t i = 0; i < full_labels_.size(); ++i) {
    if (full_labels_[i] == keys_) {
      std::string text = uris_[i] ? *uris_[i] : term.bounds_to_string(matches_[i].start, matches_[i].end);
      picked_ = matches_[i];
      stop();
      return text;
    }
  }
  // Typed letters that start no label end the selection.
  if (std::all_of(labels_.begin(), labels_.end(), [](const auto& l) { return l.empty(); })) stop();
  return std::nullopt;
}

bool safe_to_open(const std::string& url) {
  return !url.empty() && std::none_of(url.begin(), url.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

}  // namespace marrowick::display
