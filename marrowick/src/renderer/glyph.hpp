#pragma once

#include <cstdint>
#include <vector>

namespace marrowick::renderer {

// A face's metrics in pixels; descent and positions are negative below the baseline.
struct Metrics {
  double average_advance = 8;
  double line_height = 16;
  float descent = -4;
  float underline_position = -2;
  float underline_thickness = 1;
  float strikeout_position = 4;
  float strikeout_thickness = 1;
};

enum class BitmapFormat : std::uint8_t { Rgb, Rgba };

// A glyph as the rasteriser gives it: a coverage mask (RGB) or a colour
// image (RGBA), rows top to bottom.
struct RasterizedGlyph {
  char32_t character = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t top = 0;   // from the baseline up to the bitmap's first row
  std::int32_t left = 0;  // from the pen position to the bitmap's first column
  BitmapFormat format = BitmapFormat::Rgb;
  std::vector<std::uint8_t> buffer;
};

template <class T>
struct Offset {
  T x{};
  T y{};
};

}  // namespace marrowick::renderer
