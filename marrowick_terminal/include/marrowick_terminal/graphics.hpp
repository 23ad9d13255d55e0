#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "marrowick_terminal/graphic_records.hpp"
#include "vte_graphics/color.hpp"

namespace marrowick_terminal::graphics {

// Inline-image state of one terminal: ids, images waiting for upload, the
// texture-operation queue shared with image pieces, and the cell size.
class Graphics {
 public:
  Graphics(float cell_width, float cell_height);

  GraphicId next_id() { return ++last_id_; }
  GraphicId last_id() const { return last_id_; }
  float cell_width() const { return cell_width_; }
  float cell_height() const { return cell_height_; }
  void set_cell_size(float width, float height) {
    cell_width_ = width;
    cell_height_ = height;
  }
  const std::shared_ptr<TextureOperations>& texture_operations() const { return texture_operations_; }
  // Images wait here until a frame takes them. Without a frame to take them
  // (hidden window, headless use) the oldest are dropped past the budget.
  static constexpr std::size_t PENDING_BUDGET = 128u * 1024 * 1024;
  void queue_upload(GraphicData graphic);
  template <class Pred>
  void drop_pending_if(Pred pred) {
    std::erase_if(pending_, pred);
    recount_pending();
  }
  const std::vector<GraphicData>& pending() const { return pending_; }
  std::size_t pending_bytes() const { return pending_bytes_; }
  UpdateQueues take_queues();

  std::optional<std::vector<vte_graphics::ansi::Rgb>> sixel_shared_palette;

 private:
  GraphicId last_id_ = 0;
  float cell_width_;
  float cell_height_;
  std::vector<GraphicData> pending_;
  std::size_t pending_bytes_ = 0;
  void recount_pending();
  std::shared_ptr<TextureOperations> texture_operations_ = std::make_shared<TextureOperations>();
};

}  // namespace marrowick_terminal::graphics
