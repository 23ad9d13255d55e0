#pragma once

namespace meterra::terminal {

// Columns a character takes: printable ASCII 1, C0 and C1 controls 0,
// others by the Unicode width tables (combining 0, wide and emoji 2).
int char_display_width(char32_t c);

}  // namespace meterra::terminal
