// Cropping, scaling and offsetting a stored kitty image before placement.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "marrowick_terminal/kitty.hpp"

namespace marrowick_terminal::graphics::kitty {
namespace {

// The grid takes no image larger than this.
constexpr std::size_t MAX_GRAPHIC = 4096;
// Multiply-adds one scaling may cost: a placement must not hold the terminal
// for seconds, whatever size the stored image has.
constexpr std::size_t MAX_SCALE_WORK = 64u * 1024 * 1024;

struct Weights {
  std::size_t first = 0;
  std::vector<float> w;  // normalised
};

// Triangle filter taps of every output position; it widens when shrinking.
std::vector<Weights> taps(std::size_t in_len, std::size_t out_len) {
  std::vector<Weights> out(out_len);
  const double scale = static_cast<double>(in_len) / static_cast<double>(out_len);
  const double support = std::max(1.0, scale);
  for (std::size_t o = 0; o < out_len; ++o) {
    const double center = (static_cast<double>(o) + 0.5) * scale;
    const auto lo = std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::floor(center - support)), 0);
    const auto hi = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::ceil(center + support)),
                                             static_cast<std::ptrdiff_t>(in_len));
    Weights& t = out[o];
    double total = 0;
    std::vector<double> raw;
    for (std::ptrdiff_t k = lo; k < hi; ++k) {
      const double w = std::max(0.0, 1.0 - std::abs((static_cast<double>(k) + 0.5 - center) / support));
      if (raw.empty() && w <= 0) continue;
      if (raw.empty()) t.first = static_cast<std::size_t>(k);
      raw.push_back(w);
      total += w;
    }
    while (!raw.empty() && raw.back() <= 0) raw.pop_back();
    if (raw.empty() || total <= 0) {
      t.first = std::min(static_cast<std::size_t>(center), in_len - 1);
      t.w = {1.0f};
      continue;
    }
    for (double w : raw) t.w.push_back(static_cast<float>(w / total));
  }
  return out;
}

std::size_t tap_count(const std::vector<Weights>& t) {
  std::size_t n = 0;
  for (const auto& w : t) n += w.w.size();
  return n;
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Separable resampling straight from 8-bit pixels (row stride `stride`
// pixels), through an 8-bit intermediate: no copy of the source, no float
// image of it.
std::variant<Pixels, std::string> resample(const std::uint8_t* src, std::size_t stride, std::size_t sw,
                                           std::size_t sh, std::size_t dw, std::size_t dh) {
  const auto horizontal = taps(sw, dw);
  const auto vertical = taps(sh, dh);
  const std::size_t work = sh * tap_count(horizontal) + dw * tap_count(vertical);
  if (work > MAX_SCALE_WORK) {
    return fmt::format("scaling {}x{} to {}x{} exceeds the work limit", sw, sh, dw, dh);
  }
  std::vector<std::uint8_t> mid(dw * sh * 4);
  for (std::size_t y = 0; y < sh; ++y) {
    const std::uint8_t* row = src + y * stride * 4;
    for (std::size_t o = 0; o < dw; ++o) {
      const Weights& t = horizontal[o];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.w.size(); ++k) {
        const std::uint8_t* px = row + (t.first + k) * 4;
        for (int ch = 0; ch < 4; ++ch) acc[ch] += t.w[k] * px[ch];
      }
      for (int ch = 0; ch < 4; ++ch) mid[(y * dw + o) * 4 + static_cast<std::size_t>(ch)] = to_byte(acc[ch]);
    }
  }
  Pixels out;
  out.width = dw;
  out.height = dh;
  out.rgba.resize(dw * dh * 4);
  for (std::size_t o = 0; o < dh; ++o) {
    const Weights& t = vertical[o];
    for (std::size_t x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.w.size(); ++k) {
        const std::uint8_t* px = mid.data() + ((t.first + k) * dw + x) * 4;
        for (int ch = 0; ch < 4; ++ch) acc[ch] += t.w[k] * px[ch];
      }
      for (int ch = 0; ch < 4; ++ch) out.rgba[(o * dw + x) * 4 + static_cast<std::size_t>(ch)] = to_byte(acc[ch]);
    }
  }
  return out;
}

Pixels copy_rect(const GraphicData& image, const SourceRect& rect) {
  Pixels out;
  out.width = rect.width;
  out.height = rect.height;
  out.rgba.resize(rect.width * rect.height * 4);
  for (std::size_t row = 0; row < rect.height; ++row) {
    const auto* from = image.pixels.data() + ((rect.top + row) * image.width + rect.left) * 4;
    std::copy_n(from, rect.width * 4, out.rgba.data() + row * rect.width * 4);
  }
  return out;
}

struct Target {
  std::size_t width = 0, height = 0;
};

std::variant<Target, std::string> scale_target(std::size_t width, std::size_t height, std::size_t cell_width,
                                               std::size_t cell_height, std::uint32_t c, std::uint32_t r) {
  std::size_t tw = c != 0 ? c * cell_width : width;
  std::size_t th = r != 0 ? r * cell_height : height;
  if (c != 0 && r == 0) th = width == 0 ? height : tw * height / width;
  if (r != 0 && c == 0) tw = height == 0 ? width : th * width / height;
  if (tw == 0 || th == 0) return std::string("scaled dimensions are zero");
  // Refused before allocating anything of the target's size.
  if (tw > MAX_GRAPHIC || th > MAX_GRAPHIC) return fmt::format("scaled dimensions {}x{} exceed the maximum", tw, th);
  return Target{tw, th};
}

}  // namespace

std::variant<SourceRect, std::string> source_rect(const GraphicData& image, const KittyCommand& cmd) {
  const std::size_t iw = image.width, ih = image.height;
  const std::size_t left = cmd.x, top = cmd.y;
  const std::size_t width = cmd.w != 0 ? cmd.w : (iw > left ? iw - left : 0);
  const std::size_t height = cmd.h != 0 ? cmd.h : (ih > top ? ih - top : 0);
  if (left > iw || top > ih || left + width > iw || top + height > ih) {
    return fmt::format("source rect ({},{},{},{}) exceeds image ({}x{})", left, top, width, height, iw, ih);
  }
  if (width == 0 || height == 0) return std::string("source rect has zero width or height");
  return SourceRect{left, top, width, height};
}

std::variant<Pixels, std::string> crop_image(const GraphicData& image, const KittyCommand& cmd) {
  auto rect = source_rect(image, cmd);
  if (auto* e = std::get_if<std::string>(&rect)) return *e;
  return copy_rect(image, std::get<SourceRect>(rect));
}

std::variant<Pixels, std::string> scale_image(Pixels pixels, std::size_t cell_width, std::size_t cell_height,
                                              std::uint32_t c, std::uint32_t r) {
  auto target = scale_target(pixels.width, pixels.height, cell_width, cell_height, c, r);
  if (auto* e = std::get_if<std::string>(&target)) return *e;
  const auto [tw, th] = std::get<Target>(target);
  if (tw == pixels.width && th == pixels.height) return pixels;
  return resample(pixels.rgba.data(), pixels.width, pixels.width, pixels.height, tw, th);
}

std::variant<Pixels, std::string> prepare_placement(const GraphicData& image, const KittyCommand& cmd,
                                                    std::size_t cell_width, std::size_t cell_height) {
  SourceRect rect{0, 0, image.width, image.height};
  if (cmd.x != 0 || cmd.y != 0 || (cmd.w != 0 && cmd.w != image.width) || (cmd.h != 0 && cmd.h != image.height)) {
    auto r = source_rect(image, cmd);
    if (auto* e = std::get_if<std::string>(&r)) return *e;
    rect = std::get<SourceRect>(r);
  }
  if (cmd.c == 0 && cmd.r == 0) {
    if (rect.width > MAX_GRAPHIC || rect.height > MAX_GRAPHIC) {
      return fmt::format("image {}x{} exceeds the maximum graphic dimensions", rect.width, rect.height);
    }
    return copy_rect(image, rect);
  }
  auto target = scale_target(rect.width, rect.height, cell_width, cell_height, cmd.c, cmd.r);
  if (auto* e = std::get_if<std::string>(&target)) return *e;
  const auto [tw, th] = std::get<Target>(target);
  if (tw == rect.width && th == rect.height) return copy_rect(image, rect);
  const std::uint8_t* base = image.pixels.data() + (rect.top * image.width + rect.left) * 4;
  return resample(base, image.width, rect.width, rect.height, tw, th);
}

Pixels apply_pixel_offsets(Pixels pixels, std::uint32_t x, std::uint32_t y) {
  if (x == 0 && y == 0) return pixels;
  Pixels out;
  out.width = pixels.width + x;
  out.height = pixels.height + y;
  out.rgba.assign(out.width * out.height * 4, 0);
  for (std::size_t row = 0; row < pixels.height; ++row) {
    std::copy_n(pixels.rgba.data() + row * pixels.width * 4, pixels.width * 4,
                out.rgba.data() + ((row + y) * out.width + x) * 4);
  }
  return out;
}

}  // namespace marrowick_terminal::graphics::kitty
