#include <algorithm>
#include <array>
#include <cstring>

#include "vte_graphics/processor.hpp"

namespace vte_graphics::ansi {
namespace {

constexpr std::array<std::uint8_t, 8> BSU = {0x1B, '[', '?', '2', '0', '2', '6', 'h'};
constexpr std::array<std::uint8_t, 8> ESU = {0x1B, '[', '?', '2', '0', '2', '6', 'l'};

}  // namespace

Processor::Processor() { sync_buffer_.reserve(SYNC_BUFFER_CAPACITY); }

void Processor::advance(Handler& handler, std::span<const std::uint8_t> bytes) {
  std::size_t p = 0;
  while (p < bytes.size()) {
    if (state_.sync_deadline) {
      p += advance_sync(handler, bytes.subspan(p));
    } else {
      Performer performer(state_, handler);
      p += parser_.advance_until_terminated(performer, bytes.subspan(p));
    }
  }
}

std::size_t Processor::advance_sync(Handler& handler, std::span<const std::uint8_t> bytes) {
  if (sync_buffer_.size() + bytes.size() > SYNC_BYTES_LIMIT) {
    stop_sync_internal(handler, std::nullopt);
    Performer performer(state_, handler);
    return parser_.advance_until_terminated(performer, bytes);
  }
  const std::size_t l0 = sync_buffer_.size();
  sync_buffer_.insert(sync_buffer_.end(), bytes.begin(), bytes.end());
  const std::size_t l1 = sync_buffer_.size();
  const std::size_t from = l0 > 7 ? l0 - 7 : 0;
  const std::size_t to = l1 > 7 ? l1 - 7 : 0;
  std::optional<std::size_t> restart;
  for (std::size_t i = to; i > from; --i) {
    const std::size_t at = i - 1;
    if (sync_buffer_[at] != 0x1B) continue;
    const std::uint8_t* seq = sync_buffer_.data() + at;
    if (std::memcmp(seq, BSU.data(), BSU.size()) == 0) {
      state_.sync_deadline = SyncClock::now() + SYNC_UPDATE_TIMEOUT;
      restart = at;
    } else if (std::memcmp(seq, ESU.data(), ESU.size()) == 0) {
      stop_sync_internal(handler, restart);
      break;
    }
  }
  return bytes.size();
}

void Processor::stop_sync_internal(Handler& handler, std::optional<std::size_t> offset) {
  std::vector<std::uint8_t> buffer;
  buffer.swap(sync_buffer_);
  const std::size_t upto = offset.value_or(buffer.size());
  {
    Performer performer(state_, handler);
    parser_.advance(performer, {buffer.data(), upto});
  }
  sync_buffer_.swap(buffer);
  if (offset) {
    sync_buffer_.erase(sync_buffer_.begin(), sync_buffer_.begin() + static_cast<std::ptrdiff_t>(*offset));
    return;
  }
  handler.unset_private_mode(PrivateMode::of(NamedPrivateMode::SyncUpdate));
  state_.sync_deadline.reset();
  sync_buffer_.clear();
}

}  // namespace vte_graphics::ansi
