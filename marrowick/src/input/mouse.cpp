#include "input/mouse.hpp"

namespace marrowick::input {

namespace mt = marrowick_terminal;
namespace mods = marrowick_config::mods;

std::string mouse_report(std::uint8_t code, bool pressed, std::size_t column, std::size_t line,
                         marrowick_config::Mods m, mt::TermMode mode) {
  unsigned mod = 0;
  if (m & mods::SHIFT) mod += 4;
  if (m & mods::ALT) mod += 8;
  if (m & mods::CONTROL) mod += 16;
  if (mode & mt::mode::SGR_MOUSE) {
    return "\x1b[<" + std::to_string(code + mod) + ";" + std::to_string(column + 1) + ";" + std::to_string(line + 1) +
           (pressed ? "M" : "m");
  }
  const unsigned c = pressed ? code + mod : 3 + mod;
  const bool utf8 = mode & mt::mode::UTF8_MOUSE;
  const std::size_t limit = utf8 ? 2015 : 223;
  if (column >= limit || line >= limit) return {};
  std::string out = "\x1b[M";
  out += static_cast<char>(32 + c);
  for (std::size_t v : {column, line}) {
    const std::size_t b = 33 + v;
    if (utf8 && b >= 128) {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string paste_bytes(const std::string& text, bool bracketed) {
  std::string out;
  if (bracketed) {
    // The text may not end the bracket early: every ESC goes.
    out = "\x1b[200~";
    for (char c : text) {
      if (c != '\x1b') out += c;
    }
    out += "\x1b[201~";
    return out;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else if (text[i] == '\n') {
      out += '\r';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string dropped_path_text(const std::string& path) {
  std::string out;
  for (unsigned char c : path) out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
  return out + " ";
}

}  // namespace marrowick::input
