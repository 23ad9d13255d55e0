#include "panes/sixel.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace korrin::panes {

// ------------------------------------------------------------------ shapes

bool PixelRect::intersects(const PixelRect& o) const {
  const Line ax = static_cast<Line>(x), bx = static_cast<Line>(o.x);
  return ax < bx + static_cast<Line>(o.width) && bx < ax + static_cast<Line>(width) &&
         y < o.y + static_cast<Line>(o.height) && o.y < y + static_cast<Line>(height);
}

bool PixelRect::inside(const PixelRect& o) const {
  return x >= o.x && x + width <= o.x + o.width && y >= o.y &&
         y + static_cast<Line>(height) <= o.y + static_cast<Line>(o.height);
}

void SixelImage::clear_rect(size_t x, size_t y, size_t w, size_t h) {
  for (size_t row = y; row < std::min(height, y + h); ++row) {
    for (size_t col = x; col < std::min(width, x + w); ++col) pixels[row * width + col] = 0;
  }
}

// ----------------------------------------------------------------- decoder

namespace {

constexpr uint32_t rgb_percent(uint32_t r, uint32_t g, uint32_t b) {
  auto c = [](uint32_t p) { return (p > 100 ? 100 : p) * 255 / 100; };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

uint32_t hls(uint32_t h, uint32_t l, uint32_t s) {
  // Hue 0 is blue in sixel colour space; shift it to the usual wheel.
  const double hue = std::fmod(static_cast<double>(h) + 240.0, 360.0) / 360.0;
  const double lum = std::min<uint32_t>(l, 100) / 100.0;
  const double sat = std::min<uint32_t>(s, 100) / 100.0;
  auto channel = [&](double t) {
    const double q = lum < 0.5 ? lum * (1 + sat) : lum + sat - lum * sat;
    const double p = 2 * lum - q;
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    double v;
    if (t < 1.0 / 6) {
      v = p + (q - p) * 6 * t;
    } else if (t < 0.5) {
      v = q;
    } else if (t < 2.0 / 3) {
      v = p + (q - p) * (2.0 / 3 - t) * 6;
    } else {
      v = p;
    }
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return 0xFF000000u | (channel(hue + 1.0 / 3) << 16) | (channel(hue) << 8) | channel(hue - 1.0 / 3);
}

constexpr uint32_t VT340[16] = {
    rgb_percent(0, 0, 0),    rgb_percent(20, 20, 80), rgb_percent(80, 13, 13), rgb_percent(20, 80, 20),
    rgb_percent(80, 20, 80), rgb_percent(20, 80, 80), rgb_percent(80, 80, 20), rgb_percent(53, 53, 53),
    rgb_percent(26, 26, 26), rgb_percent(33, 33, 60), rgb_percent(60, 26, 26), rgb_percent(33, 60, 33),
    rgb_percent(60, 33, 60), rgb_percent(33, 60, 60), rgb_percent(60, 60, 33), rgb_percent(80, 80, 80)};

}  // namespace

SixelDecoder::SixelDecoder(std::optional<size_t> max_height) : max_height_(max_height) {
  for (size_t i = 0; i < palette_.size(); ++i) palette_[i] = VT340[i % 16];
}

size_t SixelDecoder::height_limit() const {
  return max_height_ ? std::min(*max_height_, MAX_HEIGHT) : MAX_HEIGHT;
}

void SixelDecoder::ensure_size(size_t w, size_t h) {
  w = std::min(w, MAX_WIDTH);
  h = std::min(h, height_limit());
  if (w <= width_ && h <= height_) return;
  size_t new_w = std::max(width_, w), new_h = std::max(height_, h);
  if (new_w * new_h > MAX_PIXELS) return;
  if (new_w != width_) {
    // Grow the stride with headroom so wide images are not copied per column.
    size_t stride = std::min(MAX_WIDTH, std::max(new_w, width_ * 2));
    if (stride * new_h > MAX_PIXELS) stride = new_w;
    std::vector<uint32_t> grown(stride * new_h, 0);
    for (size_t r = 0; r < height_; ++r) {
      std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(r * width_), width_,
                  grown.begin() + static_cast<std::ptrdiff_t>(r * stride));
    }
    pixels_ = std::move(grown);
    width_ = stride;
  } else {
    pixels_.resize(width_ * new_h, 0);
  }
  height_ = new_h;
}

void SixelDecoder::draw(uint8_t sixel) {
  const uint32_t bits = sixel - 0x3Fu;
  const uint32_t count = std::max<uint32_t>(repeat_, 1);
  repeat_ = 1;
  const size_t top = band_ * 6;
  const size_t x_end = std::min<size_t>(x_ + count, MAX_WIDTH);
  if (bits != 0 && x_ < MAX_WIDTH && top < height_limit()) {
    size_t lowest = 0;
    for (size_t i = 0; i < 6; ++i) {
      if (bits & (1u << i)) lowest = i + 1;
    }
    ensure_size(x_end, top + lowest);
    for (size_t i = 0; i < 6; ++i) {
      if (!(bits & (1u << i))) continue;
      const size_t y = top + i;
      if (y >= height_) break;
      for (size_t x = x_; x < std::min(x_end, width_); ++x) pixels_[y * width_ + x] = palette_[colour_];
    }
    max_y_ = std::max(max_y_, std::min(top + lowest, height_));
    max_x_ = std::max(max_x_, std::min(x_end, width_));
  }
  x_ += count;
}

void SixelDecoder::end_command() {
  if (have_number_) numbers_.push_back(number_);
  switch (state_) {
    case State::Colour:
      if (!numbers_.empty()) {
        const size_t reg = numbers_[0] % palette_.size();
        if (numbers_.size() >= 5) {
          if (numbers_[1] == 1) palette_[reg] = hls(numbers_[2], numbers_[3], numbers_[4]);
          if (numbers_[1] == 2) palette_[reg] = rgb_percent(numbers_[2], numbers_[3], numbers_[4]);
        }
        colour_ = static_cast<uint32_t>(reg);
      }
      break;
    case State::Raster:
      if (numbers_.size() >= 4) {
        ensure_size(numbers_[2], numbers_[3]);
        max_x_ = std::max(max_x_, std::min<size_t>(numbers_[2], width_));
        max_y_ = std::max(max_y_, std::min<size_t>(numbers_[3], height_));
      }
      break;
    case State::Repeat: repeat_ = numbers_.empty() ? 1 : numbers_[0]; break;
    default: break;
  }
  numbers_.clear();
  number_ = 0;
  have_number_ = false;
  state_ = State::Data;
}

void SixelDecoder::handle_byte(uint8_t b) {
  if (state_ == State::Introducer) {
    if (b >= '0' && b <= '9') {
      number_ = std::min<uint32_t>(number_ * 10 + (b - '0'), 1u << 20);
      have_number_ = true;
    } else if (b == ';') {
      intro_params_.push_back(number_);
      number_ = 0;
      have_number_ = false;
    } else if (b == 'q') {
      if (have_number_) intro_params_.push_back(number_);
      transparent_background_ = intro_params_.size() > 1 && intro_params_[1] == 1;
      number_ = 0;
      have_number_ = false;
      started_ = true;
      state_ = State::Data;
    }
    return;
  }
  if (state_ != State::Data) {
    if (b >= '0' && b <= '9') {
      number_ = std::min<uint32_t>(number_ * 10 + (b - '0'), 1u << 20);
      have_number_ = true;
      return;
    }
    if (b == ';') {
      numbers_.push_back(number_);
      number_ = 0;
      have_number_ = false;
      return;
    }
    end_command();
  }
  switch (b) {
    case '#': state_ = State::Colour; break;
    case '"': state_ = State::Raster; break;
    case '!': state_ = State::Repeat; break;
    case '$': x_ = 0; break;
    case '-':
      x_ = 0;
      ++band_;
      break;
    default:
      if (b >= 0x3F && b <= 0x7E) draw(b);
      break;
  }
}

std::optional<SixelImage> SixelDecoder::finish() {
  if (state_ != State::Data && state_ != State::Introducer) end_command();
  if (!started_ || max_x_ == 0 || max_y_ == 0) return std::nullopt;
  SixelImage image;
  image.width = max_x_;
  image.height = max_y_;
  image.pixels.resize(image.width * image.height);
  for (size_t y = 0; y < image.height; ++y) {
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y * width_), image.width,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(y * image.width));
  }
  (void)transparent_background_;
  return image;
}

// ----------------------------------------------------------------- encoder

std::string encode_sixel(const SixelImage& image, const PixelRect& part) {
  const size_t x0 = std::min(part.x, image.width);
  const size_t y0 = static_cast<size_t>(std::clamp<Line>(part.y, 0, static_cast<Line>(image.height)));
  const size_t x1 = std::min(image.width, x0 + part.width);
  const size_t y1 = std::min(image.height, y0 + part.height);
  const size_t w = x1 - x0, h = y1 - y0;

  // Palette: exact colours while they fit in 256 registers, else 3-3-2 bits.
  std::unordered_map<uint32_t, uint32_t> registers;
  bool quantise = false;
  for (size_t y = y0; y < y1 && !quantise; ++y) {
    for (size_t x = x0; x < x1; ++x) {
      uint32_t p = image.at(x, y);
      if ((p >> 24) == 0) continue;
      p &= 0xFFFFFF;
      if (!registers.count(p)) {
        if (registers.size() == 256) {
          quantise = true;
          break;
        }
        registers.emplace(p, static_cast<uint32_t>(registers.size()));
      }
    }
  }
  auto key_of = [&](uint32_t p) -> uint32_t {
    p &= 0xFFFFFF;
    if (quantise) return ((p >> 16) & 0xE0) | ((p >> 11) & 0x1C) | ((p >> 6) & 0x03);
    return registers.at(p);
  };
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(w) + ";" + std::to_string(h);
  auto percent = [](uint32_t c) { return std::to_string((c * 100 + 127) / 255); };
  std::vector<uint32_t> reg_colour;
  if (quantise) {
    for (uint32_t k = 0; k < 256; ++k) {
      reg_colour.push_back((((k >> 5) & 7) * 255 / 7) << 16 | (((k >> 2) & 7) * 255 / 7) << 8 | ((k & 3) * 255 / 3));
    }
  } else {
    reg_colour.resize(registers.size());
    for (auto [colour, reg] : registers) reg_colour[reg] = colour;
  }
  for (size_t k = 0; k < reg_colour.size(); ++k) {
    const uint32_t c = reg_colour[k];
    out += "#" + std::to_string(k) + ";2;" + percent((c >> 16) & 0xFF) + ";" + percent((c >> 8) & 0xFF) + ";" +
           percent(c & 0xFF);
  }
  std::vector<uint8_t> bits(w);
  for (size_t band = y0; band < y1; band += 6) {
    std::vector<uint32_t> used;
    for (size_t y = band; y < std::min(band + 6, y1); ++y) {
      for (size_t x = x0; x < x1; ++x) {
        uint32_t p = image.at(x, y);
        if ((p >> 24) == 0) continue;
        uint32_t k = key_of(p);
        if (std::find(used.begin(), used.end(), k) == used.end()) used.push_back(k);
      }
    }
    for (size_t u = 0; u < used.size(); ++u) {
      std::fill(bits.begin(), bits.end(), 0);
      for (size_t y = band; y < std::min(band + 6, y1); ++y) {
        for (size_t x = x0; x < x1; ++x) {
          uint32_t p = image.at(x, y);
          if ((p >> 24) != 0 && key_of(p) == used[u]) bits[x - x0] |= static_cast<uint8_t>(1u << (y - band));
        }
      }
      out += "#" + std::to_string(used[u]);
      for (size_t x = 0; x < w;) {
        size_t run = 1;
        while (x + run < w && bits[x + run] == bits[x]) ++run;
        const char ch = static_cast<char>(0x3F + bits[x]);
        if (run > 3) {
          out += "!" + std::to_string(run) + ch;
        } else {
          out.append(run, ch);
        }
        x += run;
      }
      if (u + 1 < used.size()) out += "$";
    }
    out += "-";
  }
  out += "\x1b\\";
  return out;
}

// ------------------------------------------------------------------- store

uint32_t SixelImageStore::insert(SixelImage image) {
  while (images_.count(next_id_)) ++next_id_;
  const uint32_t id = next_id_++;
  images_.emplace(id, Entry{std::move(image), {}});
  return id;
}

const std::string* SixelImageStore::serialised(uint32_t id, const PixelRect& part) {
  Entry* e = find(id);
  if (!e) return nullptr;
  auto it = e->cache.find(part);
  if (it == e->cache.end()) it = e->cache.emplace(part, encode_sixel(e->image, part)).first;
  return &it->second;
}

// --------------------------------------------------------------- placements

std::optional<std::vector<uint32_t>> SixelGrid::clear() {
  if (locations_.empty() && to_reap_.empty()) return std::nullopt;
  std::vector<uint32_t> ids = std::move(to_reap_);
  for (const auto& [id, rect] : locations_) ids.push_back(id);
  locations_.clear();
  to_reap_.clear();
  placed_.clear();
  image_bytes_ = 0;
  return ids;
}

void SixelGrid::reap_images(const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    store_->remove(id);
    forget_bytes(id);
  }
}

void SixelGrid::forget_bytes(uint32_t id) {
  for (auto it = placed_.begin(); it != placed_.end(); ++it) {
    if (it->first != id) continue;
    image_bytes_ -= it->second;
    placed_.erase(it);
    return;
  }
}

void SixelGrid::cut_cell(size_t column, size_t line) {
  const auto cs = cell_size();
  if (!cs) return;
  const PixelRect cell{column * cs->width, static_cast<Line>(line * cs->height), cs->width, cs->height};
  for (const auto& [id, loc] : locations_) {
    if (!loc.intersects(cell)) continue;
    auto* entry = store_->find(id);
    if (!entry) continue;
    const size_t ix = std::max(cell.x, loc.x) - loc.x;
    const Line iy = std::max(cell.y, loc.y) - loc.y;
    entry->image.clear_rect(ix, static_cast<size_t>(iy), cs->width, cs->height);
    entry->cache.clear();
  }
}

void SixelGrid::scroll_out_one_line() {
  const auto cs = cell_size();
  if (!cs) return;
  for (auto it = locations_.begin(); it != locations_.end();) {
    it->second.y -= static_cast<Line>(cs->height);
    if (it->second.y + static_cast<Line>(it->second.height) <= 0) {
      to_reap_.push_back(it->first);
      it = locations_.erase(it);
    } else {
      ++it;
    }
  }
}

void SixelGrid::on_cell_size_change() {
  const auto current = cell_size();
  if (previous_cell_size_ && current && *previous_cell_size_ != *current) {
    const auto old = *previous_cell_size_;
    for (auto& [id, loc] : locations_) {
      if (old.width != 0) loc.x = (loc.x / old.width) * current->width;
      if (old.height != 0) loc.y = (loc.y / static_cast<Line>(old.height)) * static_cast<Line>(current->height);
    }
  }
  previous_cell_size_ = current;
}

void SixelGrid::reap_covered(const PixelRect& rect) {
  for (auto it = locations_.begin(); it != locations_.end();) {
    if (it->second.inside(rect)) {
      to_reap_.push_back(it->first);
      it = locations_.erase(it);
    } else {
      ++it;
    }
  }
}

uint32_t SixelGrid::place(const PixelRect& rect, SixelImage image) {
  const size_t bytes = image.pixels.size() * sizeof(uint32_t);
  while (!placed_.empty() && image_bytes_ + bytes > MAX_IMAGE_BYTES) {
    const uint32_t oldest = placed_.front().first;
    locations_.erase(oldest);
    std::erase(to_reap_, oldest);
    store_->remove(oldest);
    forget_bytes(oldest);
  }
  const uint32_t id = store_->insert(std::move(image));
  locations_[id] = rect;
  placed_.emplace_back(id, bytes);
  image_bytes_ += bytes;
  return id;
}

}  // namespace korrin::panes
