#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marrowick_terminal/graphic_records.hpp"

namespace marrowick_terminal::graphics::kitty {

enum class Action : std::uint8_t { Transmit, TransmitAndDisplay, Query, Display, Delete, TransmitFrame, AnimationControl, ComposeFrames };
enum class Format : std::uint8_t { Rgb, Rgba, Png };
enum class Medium : std::uint8_t { Direct, File, TempFile, SharedMemory };
enum class DeleteTarget : std::uint8_t {
  All, AllIncludingScrollback, ById, ByIdIncludingScrollback, ByNumber, ByNumberIncludingScrollback, AtCursor,
  AtCursorIncludingScrollback, AnimationFrames, AnimationFramesIncludingScrollback, ByPlacementId,
  ByPlacementIdIncludingScrollback, ByColumn, ByColumnIncludingScrollback, ByRow, ByRowIncludingScrollback, ByCell,
  ByCellIncludingScrollback, ByCellZ, ByCellZIncludingScrollback, ByZIndex, ByZIndexIncludingScrollback,
};
std::string action_name(Action a);
std::string format_name(Format f);
std::string medium_name(Medium m);
std::string delete_target_name(DeleteTarget t);

struct KittyCommand {
  std::vector<std::uint8_t> payload;
  bool payload_decoded = false;
  Action action = Action::Transmit;
  Format format = Format::Rgba;
  Medium medium = Medium::Direct;
  bool zlib = false;
  bool more = false;
  std::uint8_t quiet = 0;
  std::optional<DeleteTarget> delete_target;
  std::uint32_t i = 0, I = 0, p = 0, s = 0, v = 0, S = 0, O = 0, x = 0, y = 0, w = 0, h = 0, X = 0, Y = 0, c = 0,
                r = 0, C = 0, U = 0, P = 0, Q = 0;
  std::int32_t z = 0, H = 0, V = 0;
};

// Collects the bytes of one APC string.
class KittyApcBuffer {
 public:
  // The collected text is capped: nothing legitimate needs more, and the
  // shell must not be able to exhaust memory with an endless string.
  static constexpr std::size_t MAX_BYTES = 64u * 1024 * 1024;

  void start();
  void put(std::uint8_t byte);
  std::optional<KittyCommand> finish();

 private:
  enum class Mode : std::uint8_t { Undecided, Kitty, Ignored };
  std::vector<std::uint8_t> bytes_;
  Mode mode_ = Mode::Undecided;
  bool overflow_ = false;
  bool created_ = false;
};

struct KittyLoadingImage {
  KittyCommand command;
  std::vector<std::uint8_t> data;
};

struct KittyImage {
  GraphicData graphic;
  std::size_t byte_size = 0;
};

enum class PlaybackState : std::uint8_t { Stopped, Running, Loading };

struct AnimationFrame {
  std::vector<std::uint8_t> pixels;
  std::size_t width = 0, height = 0;
  std::int32_t gap = 0;
  std::uint32_t background = 0;
  bool blend = false;
};

struct AnimationState {
  std::vector<AnimationFrame> frames;
  std::size_t current_frame = 0;
  std::uint32_t loops = 0;
  PlaybackState playback = PlaybackState::Loading;
};

struct KittyState {
  static constexpr std::size_t QUOTA = 335544320;
  // Animation frames share the image quota; a few bytes of commands must not
  // be able to multiply a large root frame without end.
  static constexpr std::size_t MAX_FRAMES_PER_IMAGE = 256;
  static constexpr std::size_t MAX_ANIMATION_BYTES = 64u * 1024 * 1024;

  std::map<std::uint32_t, KittyImage> images;
  std::map<std::uint32_t, std::uint32_t> numbers;
  std::map<std::uint32_t, AnimationState> animations;
  std::optional<KittyLoadingImage> loading;
  std::size_t stored_bytes = 0;
  // Pixel bytes held by every animation's frames.
  std::size_t animation_bytes = 0;
  std::uint32_t next_id = 0;
  KittyApcBuffer apc;
  // Live kitty graphics on the grid; a delete scans the grid only while one lives.
  std::vector<std::weak_ptr<const TextureRef>> placed;

  std::uint32_t resolve_or_assign_id(const KittyCommand& command);
  std::uint32_t store_image(std::uint32_t id, GraphicData graphic);
  void enforce_quota();
  std::optional<std::uint32_t> resolve_number(std::uint32_t number) const;
  const KittyImage* get_image(std::uint32_t id) const;
  // The store side of a Delete action.
  void remove(DeleteTarget target, const KittyCommand& command);
  void forget_animation(std::uint32_t id);
  // Whether adding `bytes` of frames to an animation that holds `held` stays
  // inside the per-image cap and the shared quota.
  bool animation_fits(std::size_t held, std::size_t bytes) const;
  void note_placed(const std::shared_ptr<const TextureRef>& texture);
  bool any_placed();
};

// Decoding (transmission media, compression, formats).
struct DecodeError {
  std::string text;
};
using Decoded = std::variant<GraphicData, DecodeError>;

// Limits on decoded data: the shell cannot make the terminal allocate more.
constexpr std::size_t MAX_DIMENSION = 10000;
constexpr std::size_t MAX_PAYLOAD_BYTES = 400u * 1024 * 1024 + 4;

std::vector<std::uint8_t> decode_chunk_payload(bool raw, const std::vector<std::uint8_t>& bytes);
KittyCommand finalize_chunked(KittyLoadingImage loading);
Decoded decode_payload(const KittyCommand& command, const std::vector<std::uint8_t>& payload);
std::variant<std::vector<std::uint8_t>, DecodeError> read_file_payload(const std::vector<std::uint8_t>& payload,
                                                                        std::uint32_t size, std::uint32_t offset,
                                                                        bool temporary);
std::vector<std::string> known_temp_dirs();
std::vector<std::uint8_t> rgb_bytes_to_rgba(const std::uint8_t* bytes, std::size_t count);
// Lenient padding, strict trailing bits.
std::optional<std::vector<std::uint8_t>> base64_decode_lenient(const std::vector<std::uint8_t>& text, std::string* error);

// Placement helpers.
struct Pixels {
  std::vector<std::uint8_t> rgba;
  std::size_t width = 0, height = 0;
};
struct SourceRect {
  std::size_t left = 0, top = 0, width = 0, height = 0;
};
std::variant<SourceRect, std::string> source_rect(const GraphicData& image, const KittyCommand& command);
std::variant<Pixels, std::string> crop_image(const GraphicData& image, const KittyCommand& command);
std::variant<Pixels, std::string> scale_image(Pixels pixels, std::size_t cell_width, std::size_t cell_height,
                                              std::uint32_t c, std::uint32_t r);
// Crop and scale straight from the stored image, copying only the result.
std::variant<Pixels, std::string> prepare_placement(const GraphicData& image, const KittyCommand& command,
                                                    std::size_t cell_width, std::size_t cell_height);
Pixels apply_pixel_offsets(Pixels pixels, std::uint32_t x, std::uint32_t y);

// Animation.
void blit(std::vector<std::uint8_t>& destination, const std::vector<std::uint8_t>& source, std::size_t width,
          std::size_t height, bool blend);
std::optional<std::string> load_animation_frame(KittyState& state, const KittyCommand& command,
                                                const std::vector<std::uint8_t>& payload);
std::optional<std::string> compose_frames(KittyState& state, const KittyCommand& command);
void control_animation(KittyState& state, const KittyCommand& command);

std::string ok_response(std::uint32_t id);
// Text from the shell as it may appear in a reply: C0, DEL, C1 and bytes
// that are not UTF-8 become \xNN escapes.
std::string reply_text(const std::string& text);
std::string error_response(std::uint32_t id, const std::string& code, const std::string& message);

}  // namespace marrowick_terminal::graphics::kitty
