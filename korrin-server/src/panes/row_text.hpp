// Rows as VT text: every style change written as its escape text, logical
// lines separated by line feeds and wrapped rows joined.
#pragma once

#include <optional>
#include <string>

#include "panes/row.hpp"

namespace korrin::panes {

template <class It>
std::string rows_to_vt(It begin, It end) {
  std::string out;
  std::optional<CharacterStyles> current;
  bool first = true;
  for (It it = begin; it != end; ++it) {
    if (!first && it->is_canonical) {
      out.push_back('\n');
      current.reset();
    }
    first = false;
    for (const auto& c : it->columns) {
      if (c.width == 0 && c.character == 0) continue;
      const CharacterStyles& s = c.styles.get();
      if (!current || !(*current == s)) {
        s.write_sgr(out);
        current = s;
      }
      append_utf8(out, c.character);
    }
  }
  out += "\x1b[m";
  return out;
}

}  // namespace korrin::panes
