#include "marrowick_terminal/graphics.hpp"

#include <type_traits>

namespace marrowick_terminal::graphics {

Graphics::Graphics(float cell_width, float cell_height) : cell_width_(cell_width), cell_height_(cell_height) {}

void Graphics::queue_upload(GraphicData graphic) {
  pending_bytes_ += graphic.pixels.size();
  pending_.push_back(std::move(graphic));
  std::size_t drop = 0;
  while (pending_bytes_ > PENDING_BUDGET && drop + 1 < pending_.size()) {
    pending_bytes_ -= pending_[drop].pixels.size();
    ++drop;
  }
  if (drop > 0) pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void Graphics::recount_pending() {
  pending_bytes_ = 0;
  for (const auto& g : pending_) pending_bytes_ += g.pixels.size();
}

UpdateQueues Graphics::take_queues() {
  UpdateQueues out;
  out.pending.swap(pending_);
  pending_bytes_ = 0;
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
