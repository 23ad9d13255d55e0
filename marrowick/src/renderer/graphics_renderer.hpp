#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <epoxy/gl.h>

#include "display/content.hpp"
#include "marrowick_terminal/graphic_records.hpp"
#include "renderer/shader.hpp"

namespace marrowick::renderer {

// Inline images as textures, one quad per image per frame.
class GraphicsRenderer {
 public:
  static constexpr std::size_t MAX_TEXTURES = 1000;
  // Texture memory is bounded too, not only the number of textures.
  static constexpr std::size_t MAX_TEXTURE_BYTES = 512ull * 1024 * 1024;

  static std::variant<std::unique_ptr<GraphicsRenderer>, std::string> create(std::size_t max_bytes = MAX_TEXTURE_BYTES);
  ~GraphicsRenderer();

  // Removals first (also of images still waiting for upload), then uploads, then clears.
  void apply(marrowick_terminal::graphics::UpdateQueues queues, const display::SizeInfo& size);
  // Draws every image of the cells, anchored at its first visible cell.
  void draw(std::span<const display::RenderableCell> cells, const display::SizeInfo& size);
  std::size_t texture_count() const { return textures_.size(); }
  std::size_t texture_bytes() const { return bytes_; }

 private:
  struct Texture {
    GLuint name = 0;
    float cell_height = 1;
    float cell_width = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytes() const { return static_cast<std::size_t>(width) * height * 4; }
  };
  explicit GraphicsRenderer(ShaderProgram program) : program_(std::move(program)) {}
  void remove(marrowick_terminal::graphics::GraphicId id);

  ShaderProgram program_;
  GLuint vao_ = 0, vbo_ = 0;
  std::map<marrowick_terminal::graphics::GraphicId, Texture> textures_;
  std::size_t bytes_ = 0;
  std::size_t max_bytes_ = MAX_TEXTURE_BYTES;
};

}  // namespace marrowick::renderer
