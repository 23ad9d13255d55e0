// Text marks that plugins put on terminal panes, and what a click on one of
// them reports back to its plugin.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "data/style.hpp"

namespace korrin::panes {

struct RegexHighlight {
  std::string pattern;
  HighlightStyle style;
  HighlightLayer layer = HighlightLayer::Hint;  // a click reports the highest layer
  std::map<std::string, std::string> context;
  bool on_hover = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<std::string> tooltip_text;
  friend bool operator==(const RegexHighlight&, const RegexHighlight&) = default;
};

struct PluginHighlightHit {
  std::uint32_t plugin_id = 0;
  std::string pattern;
  std::string matched_text;
  std::map<std::string, std::string> context;
  friend bool operator==(const PluginHighlightHit&, const PluginHighlightHit&) = default;
};

}  // namespace korrin::panes
