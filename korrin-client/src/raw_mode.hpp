// The terminal's attributes from before raw mode, kept once per process so
// that every way out (teardown, signals, crashes) can give them back.
#pragma once

#include <string_view>

#include "result.hpp"

namespace korrin::client {

// Enters raw mode on standard input (or the controlling terminal when
// standard input is not one); a second call while raw does nothing.
Status enter_raw_mode();
// Restores the kept attributes; nothing to do is success.
Status leave_raw_mode();
bool in_raw_mode();

// The bytes that leave the alternate screen and every mode the client set.
inline constexpr std::string_view TERMINAL_RESTORE = "\x1b[<1u\x1b[?2031l\x1b[?1049l\x1b[m\x1b[?25h";

// Installs handlers for fatal signals and uncaught exceptions that restore
// the terminal before the process dies.
void install_crash_restore();
// Done by the crash handlers; safe inside a signal handler.
void emergency_restore_terminal();

}  // namespace korrin::client
