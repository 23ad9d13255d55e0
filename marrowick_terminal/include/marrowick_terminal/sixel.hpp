#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "marrowick_terminal/graphic_records.hpp"
#include "vte_graphics/color.hpp"
#include "vte_graphics/params.hpp"

namespace marrowick_terminal::graphics::sixel {

using vte_graphics::ansi::Rgb;

constexpr std::size_t MAX_SIZE = 4096;
constexpr std::size_t MAX_COLOR_REGISTERS = 1024;
constexpr std::uint16_t TRANSPARENT = 65535;

struct TooBigImage {
  std::size_t width, height;
};
struct InvalidColorComponent {
  std::uint16_t reg, value;
};
struct InvalidColorCoordinateSystem {
  std::uint16_t reg, system;
};
using Error = std::variant<TooBigImage, InvalidColorComponent, InvalidColorCoordinateSystem>;
std::string error_text(const Error& e);

Rgb hls_to_rgb(std::uint16_t h, std::uint16_t l, std::uint16_t s);

// Decodes one sixel image from the body of a DCS string.
class Parser {
 public:
  Parser(const vte_graphics::Params& params, std::optional<std::vector<Rgb>> shared_palette);

  std::optional<Error> put(std::uint8_t byte);
  // The image and the colour registers it ended with.
  std::variant<std::pair<GraphicData, std::vector<Rgb>>, Error> finish() &&;

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }

 private:
  enum class Kind : std::uint8_t { Repeat = 0, RasterAttributes, ColorIntroducer, CarriageReturn, NextLine, None = 255 };
  struct Command {
    std::size_t count = 0;
    std::array<std::uint16_t, 5> params{};
    Kind kind = Kind::None;
  };

  std::optional<Error> finish_command();
  std::optional<Error> ensure_size(std::size_t w, std::size_t h);
  void set_color_register(std::uint16_t reg, Rgb color);
  std::optional<Error> draw(std::uint8_t byte);

  std::vector<std::uint16_t> pixels_;
  std::vector<Rgb> color_registers_;
  Command command_;
  std::size_t width_ = 0, height_ = 0, repeat_ = 0, x_ = 0, y_ = 0;
  std::uint16_t background_ = 0;
  std::uint16_t current_color_ = 0;
};

}  // namespace marrowick_terminal::graphics::sixel
