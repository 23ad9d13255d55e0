#include "marrowick_terminal/graphics.hpp"

#include <type_traits>

namespace marrowick_terminal::graphics {

Graphics::Graphics(float cell_width, float cell_height) : cell_width_(cell_width), cell_height_(cell_height) {}

UpdateQueues Graphics::take_queues() {
  UpdateQueues out;
  out.pending.swap(pending_);
  std::vector<TextureOperation> ops;
  {
    std::lock_guard lock(texture_operations_->mutex);
    ops.swap(texture_operations_->ops);
  }
  for (const auto& op : ops) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, RemoveTexture>) {
            out.remove_queue.push_back(v.id);
          } else {
            out.clear_subregions.push_back(v);
          }
        },
        op);
  }
  return out;
}

}  // namespace marrowick_terminal::graphics
