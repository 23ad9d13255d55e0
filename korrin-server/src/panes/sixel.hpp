// Sixel images: the decoder, the encoder, the screen-wide image store and a
// grid's placements.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "position.hpp"
#include "size_in_pixels.hpp"

namespace korrin::panes {

using SizeInPixels = korrin::SizeInPixels;

struct PixelRect {
  size_t x = 0;
  Line y = 0;
  size_t width = 0;
  size_t height = 0;
  friend auto operator<=>(const PixelRect&, const PixelRect&) = default;
  bool intersects(const PixelRect& o) const;
  bool inside(const PixelRect& o) const;
};

// Pixels as 0xAARRGGBB; alpha 0 means the pixel is not drawn.
struct SixelImage {
  size_t width = 0;
  size_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(size_t x, size_t y) const { return pixels[y * width + x]; }
  // Switches off the pixels of a rectangle given in the image's own pixels.
  void clear_rect(size_t x, size_t y, size_t w, size_t h);
};

// Decodes one sixel device-control string, introducer included.
class SixelDecoder {
 public:
  // Images beyond these bounds are cut: a program must not be able to make
  // the server allocate without limit.
  static constexpr size_t MAX_WIDTH = 4096;
  static constexpr size_t MAX_HEIGHT = 4096;
  static constexpr size_t MAX_PIXELS = 8u << 20;

  explicit SixelDecoder(std::optional<size_t> max_height = std::nullopt);
  void handle_byte(uint8_t b);
  bool started() const { return started_; }
  // The decoded image, or none when nothing was drawn.
  std::optional<SixelImage> finish();

 private:
  enum class State : uint8_t { Introducer, Data, Repeat, Colour, Raster };
  void end_command();
  void draw(uint8_t sixel);
  void ensure_size(size_t w, size_t h);
  size_t height_limit() const;

  State state_ = State::Introducer;
  bool started_ = false;
  std::optional<size_t> max_height_;
  std::vector<uint32_t> numbers_;
  uint32_t number_ = 0;
  bool have_number_ = false;
  std::vector<uint32_t> intro_params_;
  bool transparent_background_ = false;
  std::array<uint32_t, 256> palette_{};
  uint32_t colour_ = 0;
  size_t x_ = 0;
  size_t band_ = 0;
  uint32_t repeat_ = 1;
  size_t width_ = 0, height_ = 0;
  size_t max_x_ = 0, max_y_ = 0;
  uint32_t background_ = 0;
  std::vector<uint32_t> pixels_;
};

// Serialises a part of an image as a sixel device-control string.
std::string encode_sixel(const SixelImage& image, const PixelRect& part);

class SixelImageStore {
 public:
  struct Entry {
    SixelImage image;
    std::map<PixelRect, std::string> cache;
  };
  uint32_t insert(SixelImage image);
  void remove(uint32_t id) { images_.erase(id); }
  Entry* find(uint32_t id) {
    auto it = images_.find(id);
    return it == images_.end() ? nullptr : &it->second;
  }
  bool contains(uint32_t id) const { return images_.count(id) != 0; }
  size_t size() const { return images_.size(); }
  // The serialised text of a part, cached.
  const std::string* serialised(uint32_t id, const PixelRect& part);

 private:
  std::map<uint32_t, Entry> images_;
  uint32_t next_id_ = 0;
};

using SharedCellSize = std::shared_ptr<std::optional<SizeInPixels>>;
using SharedImageStore = std::shared_ptr<SixelImageStore>;

class SixelGrid {
 public:
  SixelGrid(SharedCellSize cell_size, SharedImageStore store)
      : previous_cell_size_(*cell_size), cell_size_(std::move(cell_size)), store_(std::move(store)) {}

  std::optional<SizeInPixels> cell_size() const { return *cell_size_; }
  SixelImageStore& store() { return *store_; }
  const SharedCellSize& shared_cell_size() const { return cell_size_; }
  const SharedImageStore& shared_store() const { return store_; }

  std::map<uint32_t, PixelRect>& locations() { return locations_; }
  const std::map<uint32_t, PixelRect>& locations() const { return locations_; }
  std::vector<uint32_t>& image_ids_to_reap() { return to_reap_; }

  std::optional<std::vector<uint32_t>> clear();
  void reap_images(const std::vector<uint32_t>& ids);
  void clear_and_reap() {
    if (auto ids = clear()) reap_images(*ids);
  }
  // Text written over a cell switches off the image pixels beneath it.
  void cut_cell(size_t column, size_t line);
  // The oldest scrollback row went away: images move up one cell.
  void scroll_out_one_line();
  void on_cell_size_change();
  // Removes placements lying entirely inside `rect`.
  void reap_covered(const PixelRect& rect);
  // Places an image, evicting this grid's oldest images while their pixels
  // together exceed MAX_IMAGE_BYTES: each image is capped by the decoder,
  // and this caps how many a program can pile up.
  uint32_t place(const PixelRect& rect, SixelImage image);
  size_t image_bytes() const { return image_bytes_; }

  static constexpr size_t MAX_IMAGE_BYTES = 64u << 20;

  // Decoding in progress.
  std::optional<SixelDecoder> decoder;

 private:
  void forget_bytes(uint32_t id);

  std::map<uint32_t, PixelRect> locations_;
  std::vector<uint32_t> to_reap_;
  // Placement order with each image's pixel bytes, oldest first.
  std::vector<std::pair<uint32_t, size_t>> placed_;
  size_t image_bytes_ = 0;
  std::optional<SizeInPixels> previous_cell_size_;
  SharedCellSize cell_size_;
  SharedImageStore store_;
};

}  // namespace korrin::panes
