#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "marrowick_terminal/kitty.hpp"

namespace marrowick_terminal::graphics::kitty {
namespace {

std::vector<std::uint8_t> canvas(std::size_t w, std::size_t h, std::uint32_t color) {
  std::vector<std::uint8_t> out(w * h * 4);
  const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(color >> 24), static_cast<std::uint8_t>(color >> 16),
                                static_cast<std::uint8_t>(color >> 8), static_cast<std::uint8_t>(color)};
  for (std::size_t i = 0; i < w * h; ++i) std::copy_n(rgba, 4, out.data() + i * 4);
  return out;
}

const char* playback_name(PlaybackState s) {
  switch (s) {
    case PlaybackState::Stopped: return "Stopped";
    case PlaybackState::Running: return "Running";
    case PlaybackState::Loading: return "Loading";
  }
  return "";
}

}  // namespace

void blit(std::vector<std::uint8_t>& dst, const std::vector<std::uint8_t>& src, std::size_t width, std::size_t height,
          bool blend) {
  const std::size_t n = std::min({width * height, dst.size() / 4, src.size() / 4});
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* d = dst.data() + i * 4;
    const std::uint8_t* s = src.data() + i * 4;
    if (!blend) {
      std::copy_n(s, 4, d);
      continue;
    }
    const unsigned sa = s[3];
    if (sa == 0) continue;
    if (sa == 255) {
      std::copy_n(s, 4, d);
      continue;
    }
    const unsigned da = d[3];
    const unsigned k = (255 - sa) * da;
    const unsigned a = sa + k / 255;
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * sa + k * d[c] / 255) / a);
    d[3] = static_cast<std::uint8_t>(a);
  }
}

std::optional<std::string> load_animation_frame(KittyState& state, const KittyCommand& cmd,
                                                const std::vector<std::uint8_t>& payload) {
  auto decoded = decode_payload(cmd, payload);
  if (auto* e = std::get_if<DecodeError>(&decoded)) return e->text;
  const GraphicData& data = std::get<GraphicData>(decoded);
  if (cmd.i == 0) return std::string("image id=0 not found");
  auto anim_it = state.animations.find(cmd.i);
  if (anim_it == state.animations.end()) {
    const KittyImage* image = state.get_image(cmd.i);
    if (!image) return fmt::format("image id={} not found", cmd.i);
    // The root copy and the new frame are both counted before either exists.
    const std::size_t root = image->graphic.pixels.size();
    if (!state.animation_fits(0, root * 2)) return std::string("animation frames exceed the memory limit");
    AnimationState anim;
    anim.frames.push_back({image->graphic.pixels, image->graphic.width, image->graphic.height, 0, 0, false});
    state.animation_bytes += root;
    anim_it = state.animations.emplace(cmd.i, std::move(anim)).first;
    spdlog::debug("[kitty] promoted image id={} to animation", cmd.i);
  }
  AnimationState& anim = anim_it->second;
  const std::size_t n = anim.frames.size();
  const std::size_t W = anim.frames[0].width, H = anim.frames[0].height;
  const bool edit = cmd.r >= 1 && cmd.r <= n;
  if (!edit) {
    const std::size_t frame_bytes = W * H * 4;
    if (n >= KittyState::MAX_FRAMES_PER_IMAGE) {
      return fmt::format("animation id={} already holds {} frames", cmd.i, n);
    }
    if (!state.animation_fits(n * frame_bytes, frame_bytes)) {
      return std::string("animation frames exceed the memory limit");
    }
  }
  std::vector<std::uint8_t> base;
  if (cmd.c >= 1 && cmd.c <= n) {
    base = anim.frames[cmd.c - 1].pixels;
  } else if (edit && cmd.c == 0) {
    base = anim.frames[cmd.r - 1].pixels;
  } else {
    base = canvas(W, H, cmd.Y);
  }
  const bool blend = cmd.X == 1;
  if (cmd.x == 0 && cmd.y == 0 && data.width == W && data.height == H) {
    blit(base, data.pixels, W, H, blend);
  } else {
    std::vector<std::uint8_t> layer(W * H * 4, 0);
    const std::size_t cols = cmd.x < W ? std::min<std::size_t>(W - cmd.x, data.width) : 0;
    for (std::size_t row = 0; row < data.height && cmd.y + row < H; ++row) {
      std::copy_n(data.pixels.data() + row * data.width * 4, cols * 4, layer.data() + ((cmd.y + row) * W + cmd.x) * 4);
    }
    blit(base, layer, W, H, blend);
  }
  AnimationFrame frame{std::move(base), W, H, std::max<std::int32_t>(cmd.z, 0), cmd.Y, blend};
  if (edit) {
    anim.frames[cmd.r - 1] = std::move(frame);
  } else {
    state.animation_bytes += frame.pixels.size();
    anim.frames.push_back(std::move(frame));
  }
  spdlog::debug("[kitty] animation id={}: {} (total {} frames)", cmd.i, edit ? "edited frame" : "added frame",
                anim.frames.size());
  return std::nullopt;
}

std::optional<std::string> compose_frames(KittyState& state, const KittyCommand& cmd) {
  if (cmd.i == 0) return std::nullopt;
  if (cmd.c == 0) return std::string("source frame must be > 0");
  if (cmd.r == 0) return std::string("target frame must be > 0");
  auto it = state.animations.find(cmd.i);
  if (it == state.animations.end()) return fmt::format("no animation for image id={}", cmd.i);
  auto& frames = it->second.frames;
  if (cmd.c > frames.size()) return fmt::format("source frame {} out of range (have {} frames)", cmd.c, frames.size());
  if (cmd.r > frames.size()) return fmt::format("target frame {} out of range (have {} frames)", cmd.r, frames.size());
  const AnimationFrame source = frames[cmd.c - 1];
  blit(frames[cmd.r - 1].pixels, source.pixels, source.width, source.height, cmd.X == 1);
  spdlog::debug("[kitty] composed frame {} → {} for image id={}", cmd.c, cmd.r, cmd.i);
  return std::nullopt;
}

void control_animation(KittyState& state, const KittyCommand& cmd) {
  if (cmd.i == 0) return;
  auto it = state.animations.find(cmd.i);
  if (it == state.animations.end()) return;
  AnimationState& anim = it->second;
  if (cmd.s >= 1 && cmd.s <= 3) anim.playback = static_cast<PlaybackState>(cmd.s - 1);
  if (cmd.v != 0) anim.loops = cmd.v;
  if (cmd.r >= 1 && cmd.r <= anim.frames.size()) anim.current_frame = cmd.r - 1;
  if (cmd.z > 0) anim.frames[anim.current_frame].gap = cmd.z;
  spdlog::debug("[kitty] animation control id={}: state={}, loops={}, current={}", cmd.i, playback_name(anim.playback),
                anim.loops, anim.current_frame);
}

}  // namespace marrowick_terminal::graphics::kitty
