#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "marrowick_terminal/kitty.hpp"
#include "vte_graphics/parser.hpp"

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
    forget_animation(id);
  };
  switch (target) {
    case DeleteTarget::All:
    case DeleteTarget::AllIncludingScrollback:
      images.clear();
      numbers.clear();
      animations.clear();
      animation_bytes = 0;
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
      if (command.i != 0) forget_animation(command.i);
      break;
    default:
      break;
  }
}

void KittyState::forget_animation(std::uint32_t id) {
  auto it = animations.find(id);
  if (it == animations.end()) return;
  for (const auto& frame : it->second.frames) animation_bytes -= std::min(animation_bytes, frame.pixels.size());
  animations.erase(it);
}

bool KittyState::animation_fits(std::size_t held, std::size_t bytes) const {
  if (bytes > MAX_ANIMATION_BYTES || held > MAX_ANIMATION_BYTES - bytes) return false;
  const std::size_t used = stored_bytes + animation_bytes;
  return used <= QUOTA && bytes <= QUOTA - used;
}

void KittyState::note_placed(const std::shared_ptr<const TextureRef>& texture) {
  std::erase_if(placed, [](const auto& w) { return w.expired(); });
  placed.push_back(texture);
}

bool KittyState::any_placed() {
  std::erase_if(placed, [](const auto& w) { return w.expired(); });
  return !placed.empty();
}

std::string ok_response(std::uint32_t id) { return "\x1b_Gi=" + std::to_string(id) + ";OK\x1b\\"; }

std::string reply_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto escape = [&](std::uint8_t b) { out += fmt::format("\\x{:02X}", b); };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) {
        escape(b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = 0;
    const bool whole = len > 1 && i + len <= text.size() && vte_graphics::check_utf8(bytes + i, len).ok &&
                       vte_graphics::decode_utf8_char(bytes + i, c) == len;
    if (!whole || c <= 0x9F) {
      // A lone or broken byte, or a C1 control in its two-byte form.
      const std::size_t n = whole ? len : 1;
      for (std::size_t k = 0; k < n; ++k) escape(bytes[i + k]);
      i += n;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}

std::string error_response(std::uint32_t id, const std::string& code, const std::string& message) {
  return "\x1b_Gi=" + std::to_string(id) + ";" + code + ":" + reply_text(message) + "\x1b\\";
}

}  // namespace marrowick_terminal::graphics::kitty
