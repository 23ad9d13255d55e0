// Cropping, scaling and offsetting a stored kitty image before placement.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "marrowick_terminal/kitty.hpp"

namespace marrowick_terminal::graphics::kitty {
namespace {

// Separable resampling with a triangle filter that widens when shrinking.
std::vector<std::uint8_t> resample(const std::vector<std::uint8_t>& src, std::size_t sw, std::size_t sh,
                                   std::size_t dw, std::size_t dh) {
  auto pass = [](const std::vector<float>& in, std::size_t in_len, std::size_t out_len, std::size_t other,
                 bool horizontal, std::size_t in_w) {
    std::vector<float> out((horizontal ? out_len * other : in_w * out_len) * 4, 0.0f);
    const double scale = static_cast<double>(in_len) / static_cast<double>(out_len);
    const double support = std::max(1.0, scale);
    for (std::size_t o = 0; o < out_len; ++o) {
      const double center = (static_cast<double>(o) + 0.5) * scale;
      const auto lo = static_cast<std::ptrdiff_t>(std::floor(center - support));
      const auto hi = static_cast<std::ptrdiff_t>(std::ceil(center + support));
      std::vector<std::pair<std::size_t, double>> weights;
      double total = 0;
      for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(lo, 0); k < std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(in_len)); ++k) {
        const double w = std::max(0.0, 1.0 - std::abs((static_cast<double>(k) + 0.5 - center) / support));
        if (w > 0) {
          weights.emplace_back(static_cast<std::size_t>(k), w);
          total += w;
        }
      }
      if (weights.empty()) {
        const auto nearest = std::min(static_cast<std::size_t>(center), in_len - 1);
        weights.emplace_back(nearest, 1.0);
        total = 1.0;
      }
      for (std::size_t q = 0; q < other; ++q) {
        for (int ch = 0; ch < 4; ++ch) {
          double acc = 0;
          for (const auto& [k, w] : weights) {
            const std::size_t idx = horizontal ? (q * in_len + k) : (k * in_w + q);
            acc += w * in[idx * 4 + static_cast<std::size_t>(ch)];
          }
          const std::size_t oidx = horizontal ? (q * out_len + o) : (o * in_w + q);
          out[oidx * 4 + static_cast<std::size_t>(ch)] = static_cast<float>(acc / total);
        }
      }
    }
    return out;
  };
  std::vector<float> f(src.begin(), src.end());
  std::vector<float> h = pass(f, sw, dw, sh, true, sw);
  std::vector<float> v = pass(h, sh, dh, dw, false, dw);
  std::vector<std::uint8_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v[i]), 0L, 255L));
  return out;
}

}  // namespace

std::variant<Pixels, std::string> crop_image(const GraphicData& image, const KittyCommand& cmd) {
  const std::size_t iw = image.width, ih = image.height;
  const std::size_t left = cmd.x, top = cmd.y;
  const std::size_t width = cmd.w != 0 ? cmd.w : (iw > left ? iw - left : 0);
  const std::size_t height = cmd.h != 0 ? cmd.h : (ih > top ? ih - top : 0);
  if (left > iw || top > ih || left + width > iw || top + height > ih) {
    return fmt::format("source rect ({},{},{},{}) exceeds image ({}x{})", left, top, width, height, iw, ih);
  }
  if (width == 0 || height == 0) return std::string("source rect has zero width or height");
  Pixels out;
  out.width = width;
  out.height = height;
  out.rgba.resize(width * height * 4);
  for (std::size_t row = 0; row < height; ++row) {
    const auto* from = image.pixels.data() + ((top + row) * iw + left) * 4;
    std::copy_n(from, width * 4, out.rgba.data() + row * width * 4);
  }
  return out;
}

std::variant<Pixels, std::string> scale_image(Pixels pixels, std::size_t cell_width, std::size_t cell_height,
                                              std::uint32_t c, std::uint32_t r) {
  std::size_t tw = c != 0 ? c * cell_width : pixels.width;
  std::size_t th = r != 0 ? r * cell_height : pixels.height;
  if (c != 0 && r == 0) th = pixels.width == 0 ? pixels.height : tw * pixels.height / pixels.width;
  if (r != 0 && c == 0) tw = pixels.height == 0 ? pixels.width : th * pixels.width / pixels.height;
  if (tw == 0 || th == 0) return std::string("scaled dimensions are zero");
  // The grid takes no image larger than this; refuse before allocating.
  if (tw > 4096 || th > 4096) return fmt::format("scaled dimensions {}x{} exceed the maximum", tw, th);
  if (tw == pixels.width && th == pixels.height) return pixels;
  Pixels out;
  out.rgba = resample(pixels.rgba, pixels.width, pixels.height, tw, th);
  out.width = tw;
  out.height = th;
  return out;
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
