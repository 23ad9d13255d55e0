// Small text helpers the server, the client and the program entry share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korrin {

// Terminal columns of a text once its escape sequences are removed.
std::size_t ansi_len(std::string_view text);
// The program's version text as one number ("4.5.4" gives 40504).
std::uint32_t version_number();
std::uint32_t version_number_of(std::string_view version);
// The window-title sequence for a pane, prefixed with the session name.
std::string make_terminal_title(std::string_view pane_title);
// Drops C0 and C1 controls, DEL and the line and paragraph separators.
std::string clean_string_from_control_and_linebreak(std::string_view text);
// The text without its escape sequences.
std::u32string strip_escape_sequences(std::string_view text);

}  // namespace korrin
