#include "meterra/width.hpp"

#include <utf8proc.h>

namespace meterra::terminal {

int char_display_width(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return 1;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  if (c > 0x10FFFF) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

}  // namespace meterra::terminal
