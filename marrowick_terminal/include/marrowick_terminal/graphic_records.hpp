#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace marrowick_terminal::graphics {

using GraphicId = std::uint64_t;

enum class ColorType : std::uint8_t { Rgb = 0, Rgba = 1 };

struct GraphicData {
  GraphicId id = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  ColorType color_type = ColorType::Rgba;
  std::vector<std::uint8_t> pixels;
  bool is_opaque = false;
  std::size_t bytes_per_pixel() const { return color_type == ColorType::Rgb ? 3 : 4; }
};

struct SixelSource {};
struct KittySource {
  std::uint32_t image_id = 0;
  std::uint32_t placement_id = 0;
  std::int32_t z_index = 0;
};
using GraphicSource = std::variant<SixelSource, KittySource>;

struct ClearSubregion {
  GraphicId id = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const ClearSubregion&) const = default;
};
struct RemoveTexture {
  GraphicId id = 0;
  bool operator==(const RemoveTexture&) const = default;
};
using TextureOperation = std::variant<RemoveTexture, ClearSubregion>;

// The queue of texture work for the renderer; pieces hold it weakly so that
// discarding them after the terminal is gone is harmless.
struct TextureOperations {
  std::mutex mutex;
  std::vector<TextureOperation> ops;
  void push(TextureOperation op) {
    std::lock_guard lock(mutex);
    ops.push_back(op);
  }
};

struct TextureRef {
  GraphicSource source;
  std::weak_ptr<TextureOperations> texture_operations;
  GraphicId id = 0;
  std::size_t cell_height = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  TextureRef() = default;
  TextureRef(const TextureRef&) = delete;
  TextureRef& operator=(const TextureRef&) = delete;
  ~TextureRef() {
    if (auto q = texture_operations.lock()) q->push(RemoveTexture{id});
  }
};

// One cell's piece of an image. Discarding any copy queues the clearing of
// its block of the texture.
class GraphicCell {
 public:
  GraphicCell(std::shared_ptr<TextureRef> texture, std::uint16_t offset_x, std::uint16_t offset_y)
      : texture_(std::move(texture)), offset_x_(offset_x), offset_y_(offset_y) {
    if (texture_) ops_ = texture_->texture_operations;
  }
  GraphicCell(const GraphicCell& o) = default;
  GraphicCell(GraphicCell&& o) noexcept
      : texture_(std::move(o.texture_)), ops_(std::move(o.ops_)), offset_x_(o.offset_x_), offset_y_(o.offset_y_) {}
  GraphicCell& operator=(const GraphicCell& o) {
    if (this != &o) {
      release();
      texture_ = o.texture_;
      ops_ = o.ops_;
      offset_x_ = o.offset_x_;
      offset_y_ = o.offset_y_;
    }
    return *this;
  }
  GraphicCell& operator=(GraphicCell&& o) noexcept {
    if (this != &o) {
      release();
      texture_ = std::move(o.texture_);
      ops_ = std::move(o.ops_);
      offset_x_ = o.offset_x_;
      offset_y_ = o.offset_y_;
    }
    return *this;
  }
  ~GraphicCell() { release(); }

  const std::shared_ptr<TextureRef>& texture() const { return texture_; }
  std::uint16_t offset_x() const { return offset_x_; }
  std::uint16_t offset_y() const { return offset_y_; }

 private:
  void release() {
    if (!texture_) return;
    if (auto q = ops_.lock()) q->push(ClearSubregion{texture_->id, offset_x_, offset_y_});
    texture_.reset();
  }

  std::shared_ptr<TextureRef> texture_;
  std::weak_ptr<TextureOperations> ops_;
  std::uint16_t offset_x_ = 0;
  std::uint16_t offset_y_ = 0;
};

struct UpdateQueues {
  std::vector<GraphicData> pending;
  std::vector<GraphicId> remove_queue;
  std::vector<ClearSubregion> clear_subregions;
};

}  // namespace marrowick_terminal::graphics
