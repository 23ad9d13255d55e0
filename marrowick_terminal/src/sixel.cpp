#include "marrowick_terminal/sixel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace marrowick_terminal::graphics::sixel {
namespace {

const std::vector<Rgb>& default_palette() {
  static const std::vector<Rgb> palette = {
      {0, 0, 0},      {51, 51, 204},  {204, 33, 33},  {51, 204, 51},  {204, 51, 204}, {51, 204, 204},
      {204, 204, 51}, {135, 135, 135}, {66, 66, 66},  {84, 84, 153},  {153, 66, 66},  {84, 153, 84},
      {153, 84, 153}, {84, 153, 153}, {153, 153, 84}, {204, 204, 204}};
  return palette;
}

std::uint8_t percent_to_byte(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255 + 50) / 100); }

}  // namespace

std::string error_text(const Error& e) {
  if (const auto* t = std::get_if<TooBigImage>(&e)) {
    return fmt::format("The image dimensions are too big ({}, {})", t->width, t->height);
  }
  if (const auto* c = std::get_if<InvalidColorComponent>(&e)) {
    return fmt::format("Invalid color component {} for register {}", c->value, c->reg);
  }
  const auto& s = std::get<InvalidColorCoordinateSystem>(e);
  return fmt::format("Invalid color coordinate system {} for register {}", s.system, s.reg);
}

Rgb hls_to_rgb(std::uint16_t hue, std::uint16_t lum, std::uint16_t sat) {
  if (sat == 0) {
    const auto v = percent_to_byte(lum);
    return {v, v, v};
  }
  const double H = hue, L = lum, S = sat;
  const double h = H >= 120 ? H - 120 : H + 240;
  const double c = (1.0 - std::abs(2.0 * L / 100.0 - 1.0)) * S / 2.0;
  const double m2 = L + c, m1 = L - c, d = m2 - m1;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(std::floor(h / 60.0))) {
    case 0: r = m2, g = m1 + d * h / 60, b = m1; break;
    case 1: r = m1 + d * (120 - h) / 60, g = m2, b = m1; break;
    case 2: r = m1, g = m2, b = m1 + d * (h - 120) / 60; break;
    case 3: r = m1, g = m1 + d * (240 - h) / 60, b = m2; break;
    case 4: r = m1 + d * (h - 240) / 60, g = m1, b = m2; break;
    default: r = m2, g = m1, b = m1 + d * (360 - h) / 60; break;
  }
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0 / 100.0), 0.0, 255.0)); };
  return {byte(r), byte(g), byte(b)};
}

Parser::Parser(const vte_graphics::Params& params, std::optional<std::vector<Rgb>> shared_palette) {
  spdlog::trace("Start Sixel parser");
  auto it = params.begin();
  if (it != params.end()) ++it;
  if (it != params.end() && (*it)[0] == 1) background_ = TRANSPARENT;
  color_registers_ = shared_palette ? std::move(*shared_palette) : default_palette();
}

std::optional<Error> Parser::finish_command() {
  if (command_.kind == Kind::None) return std::nullopt;
  const Command c = command_;
  command_ = Command{};
  const auto& p = c.params;
  switch (c.kind) {
    case Kind::Repeat: repeat_ = p[0]; break;
    case Kind::RasterAttributes:
      if (c.count >= 3) return ensure_size(p[2], p[3]);
      break;
    case Kind::ColorIntroducer: {
      if (c.count <= 3) {
        current_color_ = p[0];
        break;
      }
      Rgb color;
      if (p[1] == 1) {
        if (p[2] >= 361) return InvalidColorComponent{p[0], p[2]};
        if (p[3] >= 101) return InvalidColorComponent{p[0], p[3]};
        if (p[4] >= 101) return InvalidColorComponent{p[0], p[4]};
        color = hls_to_rgb(p[2], p[3], p[4]);
      } else if (p[1] == 2) {
        for (int k = 2; k <= 4; ++k) {
          if (p[static_cast<std::size_t>(k)] >= 101) return InvalidColorComponent{p[0], p[static_cast<std::size_t>(k)]};
        }
        color = {percent_to_byte(p[2]), percent_to_byte(p[3]), percent_to_byte(p[4])};
      } else {
        return InvalidColorCoordinateSystem{p[0], p[1]};
      }
      set_color_register(p[0], color);
      current_color_ = p[0];
      break;
    }
    case Kind::CarriageReturn: x_ = 0; break;
    case Kind::NextLine:
      x_ = 0;
      y_ += 6;
      break;
    case Kind::None: break;
  }
  return std::nullopt;
}

void Parser::set_color_register(std::uint16_t reg, Rgb color) {
  if (reg >= MAX_COLOR_REGISTERS) return;
  if (color_registers_.size() < static_cast<std::size_t>(reg) + 1) color_registers_.resize(reg + 1u);
  color_registers_[reg] = color;
}

std::optional<Error> Parser::ensure_size(std::size_t w, std::size_t h) {
  if (width_ >= w && height_ >= h) return std::nullopt;
  if (w > MAX_SIZE || h > MAX_SIZE) return TooBigImage{w, h};
  spdlog::trace("Set Sixel image dimensions to {}x{}", std::max(width_, w), std::max(height_, h));
  if (pixels_.empty()) {
    width_ = w;
    height_ = h;
    pixels_.assign(w * h, background_);
  } else if (width_ < w) {
    const std::size_t new_height = std::max(height_, h);
    std::vector<std::uint16_t> grown(w * new_height, background_);
    for (std::size_t row = 0; row < height_; ++row) {
      std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(row * width_), width_,
                  grown.begin() + static_cast<std::ptrdiff_t>(row * w));
    }
    pixels_ = std::move(grown);
    width_ = w;
    height_ = new_height;
  } else {
    pixels_.resize(width_ * h, background_);
    height_ = h;
  }
  return std::nullopt;
}

std::optional<Error> Parser::draw(std::uint8_t byte) {
  const std::size_t n = repeat_ <= 1 ? 1 : repeat_;
  repeat_ = 0;
  const unsigned bits = byte - 63u;
  std::size_t k = 0;
  for (unsigned b = bits; b; b >>= 1) ++k;
  if (auto e = ensure_size(x_ + n, y_ + k)) return e;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!(bits & (1u << i))) continue;
    auto row = pixels_.begin() + static_cast<std::ptrdiff_t>((y_ + i) * width_ + x_);
    std::fill_n(row, n, current_color_);
  }
  x_ += n;
  return std::nullopt;
}

std::optional<Error> Parser::put(std::uint8_t b) {
  auto start = [&](Kind kind) -> std::optional<Error> {
    if (auto e = finish_command()) return e;
    command_ = Command{};
    command_.kind = kind;
    return std::nullopt;
  };
  switch (b) {
    case '!': return start(Kind::Repeat);
    case '"': return start(Kind::RasterAttributes);
    case '#': return start(Kind::ColorIntroducer);
    case '$': return start(Kind::CarriageReturn);
    case '-': return start(Kind::NextLine);
    case ';':
      if (command_.kind != Kind::None && command_.count <= 4) command_.count += 1;
      return std::nullopt;
    default: break;
  }
  if (b >= '0' && b <= '9') {
    if (command_.kind != Kind::None && command_.count <= 4) {
      auto& p = command_.params[command_.count];
      const std::uint32_t v = std::min<std::uint32_t>(std::uint32_t(p) * 10, 65535) + (b - '0');
      p = static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 65535));
    }
    return std::nullopt;
  }
  if (auto e = finish_command()) return e;
  if (b >= 0x3F && b <= 0x7E) return draw(b);
  return std::nullopt;
}

std::variant<std::pair<GraphicData, std::vector<Rgb>>, Error> Parser::finish() && {
  if (auto e = finish_command()) return *e;
  spdlog::trace("Finish Sixel parser: width={}, height={}, color_registers={}", width_, height_,
                color_registers_.size());
  GraphicData data;
  data.width = width_;
  data.height = height_;
  data.color_type = ColorType::Rgba;
  data.pixels.resize(pixels_.size() * 4);
  bool opaque = true;
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    const std::uint16_t reg = pixels_[i];
    std::uint8_t* out = data.pixels.data() + i * 4;
    if (reg == TRANSPARENT) {
      opaque = false;
      out[0] = out[1] = out[2] = out[3] = 0;
    } else if (reg < color_registers_.size()) {
      out[0] = color_registers_[reg].r;
      out[1] = color_registers_[reg].g;
      out[2] = color_registers_[reg].b;
      out[3] = 255;
    } else {
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
  data.is_opaque = opaque;
  return std::pair{std::move(data), std::move(color_registers_)};
}

}  // namespace marrowick_terminal::graphics::sixel
