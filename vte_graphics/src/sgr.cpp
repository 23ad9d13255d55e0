#include <array>

#include "vte_graphics/ansi.hpp"

namespace vte_graphics::ansi {
namespace {

// Reads an extended colour from a flat list of values: 5;index or 2;r;g;b.
// `used` reports how many values were consumed.
std::optional<Color> parse_extended(std::span<const std::uint16_t> values, std::size_t& used) {
  used = 0;
  if (values.empty()) return std::nullopt;
  used = 1;
  switch (values[0]) {
    case 5:
      if (values.size() < 2) return std::nullopt;
      used = 2;
      if (values[1] > 255) return std::nullopt;
      return Color::make_indexed(static_cast<std::uint8_t>(values[1]));
    case 2: {
      std::array<std::uint8_t, 3> c{};
      for (std::size_t k = 0; k < 3; ++k) {
        if (values.size() < 2 + k) return std::nullopt;
        used = 2 + k;
        if (values[1 + k] > 255) return std::nullopt;
        c[k] = static_cast<std::uint8_t>(values[1 + k]);
      }
      return Color::make_spec(Rgb{c[0], c[1], c[2]});
    }
    default:
      return std::nullopt;
  }
}

std::optional<Color> colon_color(std::span<const std::uint16_t> group) {
  // group[0] is 38, 48 or 58; a colour-space id sits before the components
  // of 38:2:CS:R:G:B.
  const std::size_t k = group.size() - 1;
  std::array<std::uint16_t, 8> values{};
  std::size_t n = 0;
  values[n++] = group[1];
  for (std::size_t i = (k <= 4 ? 2 : 3); i < group.size() && n < values.size(); ++i) values[n++] = group[i];
  std::size_t used = 0;
  return parse_extended({values.data(), n}, used);
}

template <class Out>
void emit_color(Out& out, std::uint16_t lead, std::optional<Color> c) {
  if (!c) return;
  switch (lead) {
    case 38: out.push_back({AttrKind::Foreground, c}); break;
    case 48: out.push_back({AttrKind::Background, c}); break;
    default: out.push_back({AttrKind::UnderlineColor, c}); break;
  }
}

// Hands each attribute to out.push_back as it is read, so that applying
// them needs no list of its own.
template <class Out>
void read_sgr(const Params& params, Out& out) {
  auto it = params.begin();
  const auto end = params.end();
  auto named = [](unsigned v) { return Color::make_named(static_cast<NamedColor>(v)); };
  while (it != end) {
    const auto group = *it;
    ++it;
    if (group.size() == 1) {
      const std::uint16_t v = group[0];
      switch (v) {
        case 0: out.push_back({AttrKind::Reset, {}}); continue;
        case 1: out.push_back({AttrKind::Bold, {}}); continue;
        case 2: out.push_back({AttrKind::Dim, {}}); continue;
        case 3: out.push_back({AttrKind::Italic, {}}); continue;
        case 4: out.push_back({AttrKind::Underline, {}}); continue;
        case 5: out.push_back({AttrKind::BlinkSlow, {}}); continue;
        case 6: out.push_back({AttrKind::BlinkFast, {}}); continue;
        case 7: out.push_back({AttrKind::Reverse, {}}); continue;
        case 8: out.push_back({AttrKind::Hidden, {}}); continue;
        case 9: out.push_back({AttrKind::Strike, {}}); continue;
        case 21: out.push_back({AttrKind::CancelBold, {}}); continue;
        case 22: out.push_back({AttrKind::CancelBoldDim, {}}); continue;
        case 23: out.push_back({AttrKind::CancelItalic, {}}); continue;
        case 24: out.push_back({AttrKind::CancelUnderline, {}}); continue;
        case 25: out.push_back({AttrKind::CancelBlink, {}}); continue;
        case 27: out.push_back({AttrKind::CancelReverse, {}}); continue;
        case 28: out.push_back({AttrKind::CancelHidden, {}}); continue;
        case 29: out.push_back({AttrKind::CancelStrike, {}}); continue;
        case 39: out.push_back({AttrKind::Foreground, FOREGROUND}); continue;
        case 49: out.push_back({AttrKind::Background, BACKGROUND}); continue;
        case 59: out.push_back({AttrKind::UnderlineColor, std::nullopt}); continue;
        case 38:
        case 48:
        case 58: {
          // Semicolon form: each following group gives its first value.
          std::array<std::uint16_t, 4> values{};
          std::size_t n = 0;
          auto peek = it;
          while (n < 4 && peek != end) {
            values[n++] = (*peek)[0];
            ++peek;
          }
          std::size_t used = 0;
          const auto c = parse_extended({values.data(), n}, used);
          for (std::size_t k = 0; k < used; ++k) ++it;
          emit_color(out, v, c);
          continue;
        }
        default:
          break;
      }
      if (v >= 30 && v <= 37) out.push_back({AttrKind::Foreground, named(v - 30)});
      else if (v >= 40 && v <= 47) out.push_back({AttrKind::Background, named(v - 40)});
      else if (v >= 90 && v <= 97) out.push_back({AttrKind::Foreground, named(v - 90 + 8)});
      else if (v >= 100 && v <= 107) out.push_back({AttrKind::Background, named(v - 100 + 8)});
      continue;
    }
    const std::uint16_t lead = group[0];
    if (lead == 4) {
      if (group.size() > 2) {
        out.push_back({AttrKind::Underline, {}});
        continue;
      }
      static constexpr std::array<AttrKind, 6> KINDS = {
          AttrKind::CancelUnderline, AttrKind::Underline, AttrKind::DoubleUnderline,
          AttrKind::Undercurl, AttrKind::DottedUnderline, AttrKind::DashedUnderline};
      out.push_back({group[1] < KINDS.size() ? KINDS[group[1]] : AttrKind::Underline, {}});
    } else if (lead == 38 || lead == 48 || lead == 58) {
      emit_color(out, lead, colon_color(group));
    }
  }
}

struct ApplyToHandler {
  Handler& handler;
  void push_back(const Attr& attr) { handler.terminal_attribute(attr); }
};

}  // namespace

std::vector<Attr> parse_sgr(const Params& params) {
  std::vector<Attr> out;
  read_sgr(params, out);
  return out;
}

void attrs_from_sgr_parameters(Handler& handler, const Params& params) {
  ApplyToHandler apply{handler};
  read_sgr(params, apply);
}

}  // namespace vte_graphics::ansi
