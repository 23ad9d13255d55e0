#include "panes/terminal_character.hpp"

#include <utf8proc.h>

#include "panes/vt_parser.hpp"

namespace korrin::panes {

const CharacterStyles& CharacterStyles::reset_styles() {
  static const CharacterStyles value = make_reset(false);
  return value;
}

CharacterStyles CharacterStyles::make_reset(bool styled_underlines) {
  CharacterStyles s;
  s.reset_attributes();
  s.link = LinkMark::close();
  s.styled_underlines = styled_underlines;
  return s;
}

void CharacterStyles::reset_attributes() {
  for (AnsiCode* c : {&fg, &bg, &ul_color, &strike, &hidden, &reverse, &blink_slow, &blink_fast,
                      &underline, &bold, &dim, &italic}) {
    *c = AnsiCode::reset();
  }
}

bool operator==(const CharacterStyles& x, const CharacterStyles& y) {
  return x.fg == y.fg && x.bg == y.bg && x.ul_color == y.ul_color && x.strike == y.strike &&
         x.hidden == y.hidden && x.reverse == y.reverse && x.blink_slow == y.blink_slow &&
         x.blink_fast == y.blink_fast && x.underline == y.underline && x.bold == y.bold &&
         x.dim == y.dim && x.italic == y.italic && x.link == y.link;
}

namespace {

AnsiCode* extended_target(CharacterStyles& s, uint16_t v) {
  switch (v) {
    case 38: return &s.fg;
    case 48: return &s.bg;
    case 58: return &s.ul_color;
    default: return nullptr;
  }
}

// Applies one single-value code; false for a code that ends the reading.
bool apply_simple(CharacterStyles& s, uint16_t v) {
  switch (v) {
    case 0: s.reset_attributes(); return true;
    case 1: s.bold = AnsiCode::set(); return true;
    case 2: s.dim = AnsiCode::set(); return true;
    case 3: s.italic = AnsiCode::set(); return true;
    case 4: s.underline = AnsiCode::underline(); return true;
    case 5: s.blink_slow = AnsiCode::set(); return true;
    case 6: s.blink_fast = AnsiCode::set(); return true;
    case 7: s.reverse = AnsiCode::set(); return true;
    case 8: s.hidden = AnsiCode::set(); return true;
    case 9: s.strike = AnsiCode::set(); return true;
    case 21: s.bold = AnsiCode::reset(); return true;
    case 22: s.bold = s.dim = AnsiCode::reset(); return true;
    case 23: s.italic = AnsiCode::reset(); return true;
    case 24: s.underline = AnsiCode::reset(); return true;
    case 25: s.blink_slow = s.blink_fast = AnsiCode::reset(); return true;
    case 27: s.reverse = AnsiCode::reset(); return true;
    case 28: s.hidden = AnsiCode::reset(); return true;
    case 29: s.strike = AnsiCode::reset(); return true;
    case 39: s.fg = AnsiCode::reset(); return true;
    case 49: s.bg = AnsiCode::reset(); return true;
    case 59: s.ul_color = AnsiCode::reset(); return true;
    default: break;
  }
  if (v >= 30 && v <= 37) {
    s.fg = AnsiCode::named(static_cast<uint8_t>(v - 30));
  } else if (v >= 40 && v <= 47) {
    s.bg = AnsiCode::named(static_cast<uint8_t>(v - 40));
  } else if (v >= 90 && v <= 97) {
    s.fg = AnsiCode::named(static_cast<uint8_t>(v - 90 + 8));
  } else if (v >= 100 && v <= 107) {
    s.bg = AnsiCode::named(static_cast<uint8_t>(v - 100 + 8));
  } else {
    return false;
  }
  return true;
}

void apply_colon_colour(AnsiCode& target, std::span<const uint16_t> g) {
  uint16_t selector = g[1];
  size_t start = g.size() > 5 ? 3 : 2;
  if (selector == 5) {
    if (start < g.size() && g[start] < 256) target = AnsiCode::indexed(static_cast<uint8_t>(g[start]));
  } else if (selector == 2) {
    if (start + 2 < g.size() && g[start] <= 255 && g[start + 1] <= 255 && g[start + 2] <= 255) {
      target = AnsiCode::rgb(static_cast<uint8_t>(g[start]), static_cast<uint8_t>(g[start + 1]),
                             static_cast<uint8_t>(g[start + 2]));
    }
  }
}

}  // namespace

void CharacterStyles::add_style_from_ansi_params(const CsiParams& params) {
  if (params.empty()) {
    // A bare SGR is the reset.
    reset_attributes();
    return;
  }
  size_t i = 0;
  const size_t n = params.size();
  while (i < n) {
    auto g = params[i];
    ++i;
    if (g.size() == 1) {
      uint16_t v = g[0];
      AnsiCode* target = extended_target(*this, v);
      if (!target) {
        if (!apply_simple(*this, v)) return;
        continue;
      }
      if (i >= n) continue;
      uint16_t selector = params.value(i);
      ++i;
      if (selector == 5) {
        if (i < n) {
          uint16_t idx = params.value(i);
          ++i;
          if (idx < 256) *target = AnsiCode::indexed(static_cast<uint8_t>(idx));
        }
      } else if (selector == 2) {
        uint8_t rgb[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
          if (i >= n) {
            ok = false;
            break;
          }
          uint16_t c = params.value(i);
          ++i;
          if (c > 255) {
            ok = false;
            break;
          }
          rgb[k] = static_cast<uint8_t>(c);
        }
        if (ok) *target = AnsiCode::rgb(rgb[0], rgb[1], rgb[2]);
      }
      continue;
    }
    if (g.size() == 2 && g[0] == 4) {
      if (g[1] == 0) {
        underline = AnsiCode::reset();
      } else if (g[1] <= 5) {
        underline = AnsiCode::underline(static_cast<UnderlineKind>(g[1] - 1));
      } else {
        return;
      }
      continue;
    }
    AnsiCode* target = extended_target(*this, g[0]);
    if (!target) return;
    apply_colon_colour(*target, g);
  }
}

namespace {

void put_number(std::string& out, unsigned v) { out += std::to_string(v); }

void write_seq(std::string& out, const char* body) {
  out += "\x1b[";
  out += body;
  out += 'm';
}

void write_num_seq(std::string& out, unsigned v) {
  out += "\x1b[";
  put_number(out, v);
  out += 'm';
}

void write_colour(std::string& out, const AnsiCode& c, unsigned base, unsigned bright_base,
                  const char* reset_body, const char* ext) {
  switch (c.kind) {
    case AnsiKind::Reset: write_seq(out, reset_body); break;
    case AnsiKind::Named:
      write_num_seq(out, c.a < 8 ? base + c.a : bright_base + (c.a - 8));
      break;
    case AnsiKind::Rgb:
      out += "\x1b[";
      out += ext;
      out += ";2;";
      put_number(out, c.a);
      out += ';';
      put_number(out, c.b);
      out += ';';
      put_number(out, c.c);
      out += 'm';
      break;
    case AnsiKind::Indexed:
      out += "\x1b[";
      out += ext;
      out += ";5;";
      put_number(out, c.a);
      out += 'm';
      break;
    default: break;
  }
}

void write_flag(std::string& out, const AnsiCode& c, const char* on, const char* off) {
  if (c.kind == AnsiKind::Set) write_seq(out, on);
  if (c.kind == AnsiKind::Reset) write_seq(out, off);
}

}  // namespace

void CharacterStyles::write_sgr(std::string& out) const {
  if (fg.kind == AnsiKind::Reset) {
    bool all_reset = true;
    for (const AnsiCode* c : {&bg, &ul_color, &strike, &hidden, &reverse, &blink_slow, &blink_fast,
                              &underline, &bold, &dim, &italic}) {
      if (c->kind != AnsiKind::Reset) {
        all_reset = false;
        break;
      }
    }
    if (all_reset) {
      out += "\x1b[m";
      return;
    }
  }
  write_colour(out, fg, 30, 90, "39", "38");
  write_colour(out, bg, 40, 100, "49", "48");
  if (styled_underlines) {
    switch (ul_color.kind) {
      case AnsiKind::Reset: write_seq(out, "59"); break;
      case AnsiKind::Rgb:
        out += "\x1b[58:2::";
        put_number(out, ul_color.a);
        out += ':';
        put_number(out, ul_color.b);
        out += ':';
        put_number(out, ul_color.c);
        out += 'm';
        break;
      case AnsiKind::Indexed:
        out += "\x1b[58:5:";
        put_number(out, ul_color.a);
        out += 'm';
        break;
      default: break;
    }
  }
  write_flag(out, strike, "9", "29");
  write_flag(out, hidden, "8", "28");
  write_flag(out, reverse, "7", "27");
  write_flag(out, blink_fast, "6", "25");
  write_flag(out, blink_slow, "5", "25");
  write_flag(out, bold, "1", "22");
  if (underline.kind == AnsiKind::Reset) {
    write_seq(out, "24");
  } else if (underline.kind == AnsiKind::Underline) {
    switch (underline.underline_kind()) {
      case UnderlineKind::Plain: write_seq(out, "4"); break;
      case UnderlineKind::Double:
        if (styled_underlines) write_seq(out, "4:2");
        break;
      case UnderlineKind::Curly:
        if (styled_underlines) write_seq(out, "4:3");
        break;
      case UnderlineKind::Dotted:
        if (styled_underlines) write_seq(out, "4:4");
        break;
      case UnderlineKind::Dashed:
        if (styled_underlines) write_seq(out, "4:5");
        break;
    }
  }
  if (dim.kind == AnsiKind::Set) write_seq(out, "2");
  if (dim.kind == AnsiKind::Reset) {
    write_seq(out, "22");
    if (bold.kind == AnsiKind::Set) write_seq(out, "1");
  }
  write_flag(out, italic, "3", "23");
}

void RcCharacterStyles::assign(const CharacterStyles& v) {
  release();
  if (v == CharacterStyles::reset_styles()) return;
  node_ = new Node{1, v};
}

uint8_t character_width(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return 1;
  if (c < 0xA0) return 0;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  if (w <= 0) return 0;
  return w >= 2 ? 2 : 1;
}

uint8_t display_width(char32_t c) {
  if (c == 0) return 0;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 1;
  return character_width(c);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace korrin::panes
