#include <spdlog/spdlog.h>

#include "marrowick_terminal/kitty.hpp"

namespace marrowick_terminal::graphics::kitty {

std::uint32_t KittyState::resolve_or_assign_id(const KittyCommand& command) {
  std::uint32_t id = command.i;
  if (id == 0) {
    next_id = (next_id == 0 || next_id == UINT32_MAX) ? 1 : next_id + 1;
    id = next_id;
  }
  if (command.I != 0) numbers[command.I] = id;
  return id;
}

std::uint32_t KittyState::store_image(std::uint32_t id, GraphicData graphic) {
  if (auto it = images.find(id); it != images.end()) {
    stored_bytes -= std::min(stored_bytes, it->second.byte_size);
    images.erase(it);
  }
  const std::size_t size = graphic.pixels.size();
  stored_bytes += size;
  enforce_quota();
  images[id] = KittyImage{std::move(graphic), size};
  return id;
}

void KittyState::enforce_quota() {
  if (stored_bytes <= QUOTA) return;
  const std::size_t excess = stored_bytes - QUOTA;
  std::size_t freed = 0;
  for (auto it = images.begin(); it != images.end() && freed < excess;) {
    freed += it->second.byte_size;
    stored_bytes -= std::min(stored_bytes, it->second.byte_size);
    it = images.erase(it);
  }
  for (auto it = numbers.begin(); it != numbers.end();) {
    it = images.count(it->second) ? std::next(it) : numbers.erase(it);
  }
}

std::optional<std::uint32_t> KittyState::resolve_number(std::uint32_t number) const {
  if (auto it = numbers.find(number); it != numbers.end()) return it->second;
  return std::nullopt;
}

const KittyImage* KittyState::get_image(std::uint32_t id) const {
  auto it = images.find(id);
  return it == images.end() ? nullptr : &it->second;
}

void KittyState::remove(DeleteTarget target, const KittyCommand& command) {
  auto remove_image = [&](std::uint32_t id) {
    if (auto it = images.find(id); it != images.end()) {
      stored_bytes -= std::min(stored_bytes, it->second.byte_size);
      images.erase(it);
    }
    animations.erase(id);
  };
  switch (target) {
    case DeleteTarget::All:
    case DeleteTarget::AllIncludingScrollback:
      images.clear();
      numbers.clear();
      animations.clear();
      stored_bytes = 0;
      break;
    case DeleteTarget::ById:
    case DeleteTarget::ByIdIncludingScrollback:
      if (command.i == 0) break;
      remove_image(command.i);
      for (auto it = numbers.begin(); it != numbers.end();) {
        it = it->second == command.i ? numbers.erase(it) : std::next(it);
      }
      break;
    case DeleteTarget::ByNumber:
    case DeleteTarget::ByNumberIncludingScrollback: {
      auto it = numbers.find(command.I);
      if (command.I == 0 || it == numbers.end()) break;
      const std::uint32_t id = it->second;
      numbers.erase(it);
      remove_image(id);
      break;
    }
    case DeleteTarget::AnimationFrames:
    case DeleteTarget::AnimationFramesIncludingScrollback:
      if (command.i != 0) animations.erase(command.i);
      break;
    default:
      break;
  }
}

std::string ok_response(std::uint32_t id) { return "\x1b_Gi=" + std::to_string(id) + ";OK\x1b\\"; }

std::string error_response(std::uint32_t id, const std::string& code, const std::string& message) {
  return "\x1b_Gi=" + std::to_string(id) + ";" + code + ":" + message + "\x1b\\";
}

}  // namespace marrowick_terminal::graphics::kitty
