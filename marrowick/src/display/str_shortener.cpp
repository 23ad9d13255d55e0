#include "display/str_shortener.hpp"

#include <utf8proc.h>

namespace marrowick::display {

namespace {
std::size_t width(char32_t c) {
  if (c < 32 || (c >= 127 && c < 160)) return 1;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return w < 0 ? 1 : static_cast<std::size_t>(w);
}
}  // namespace

std::u32string shorten(std::u32string_view text, std::size_t max, ShortenSide side, std::optional<char32_t> shortener) {
  std::u32string out;
  if (text.empty()) return out;
  const char32_t mark = shortener.value_or(U'\u2026');
  bool has_mark = shortener.has_value();
  std::size_t start = 0;
  bool lead_shortener = false;
  if (side == ShortenSide::Start) {
    std::size_t running = 0;
    std::size_t i = text.size();
    bool stopped_below = true;
    while (i > 0) {
      const char32_t c = text[i - 1];
      running += width(c);
      if (running < max) {
        --i;
        continue;
      }
      if (running > max) {
        stopped_below = false;
        break;
      }
      if (has_mark) {
        if (i - 1 > 0) {
          stopped_below = false;
          break;
        }
        has_mark = false;
        --i;
        stopped_below = true;
        break;
      }
      --i;
      // Zero-width characters before it are still taken.
      while (i > 0 && width(text[i - 1]) == 0) --i;
      stopped_below = i == 0;
      break;
    }
    start = i;
    lead_shortener = has_mark && !stopped_below && start > 0;
  }
  std::size_t acc = 0;
  if (lead_shortener) out.push_back(mark);
  for (std::size_t i = start; i < text.size(); ++i) {
    const char32_t c = text[i];
    acc += width(c);
    if (side == ShortenSide::End) {
      if (acc > max) {
        if (has_mark) out.push_back(mark);
        return out;
      }
      if (acc == max && has_mark && i + 1 < text.size()) {
        out.push_back(mark);
        return out;
      }
    }
    out.push_back(c);
    if (width(c) == 2) out.push_back(U' ');
  }
  return out;
}

}  // namespace marrowick::display
