// What a program asks of the host terminal through its pane, and the replies
// the pane owes it, kept in the order the program caused them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace korrin::panes {

enum class Terminator : uint8_t { St, Bel };

struct HostQuery {
  enum class Kind : uint8_t {
    TextAreaPixelSize,
    CharacterCellPixelSize,
    DefaultForeground,
    DefaultBackground,
    PaletteRegister,
    ColorPaletteMode
  };
  Kind kind;
  uint8_t index = 0;
  Terminator terminator = Terminator::St;
  friend bool operator==(const HostQuery&, const HostQuery&) = default;
};

using PendingPtyReply = std::variant<std::string, HostQuery>;

}  // namespace korrin::panes
