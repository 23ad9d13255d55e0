#include <array>
#include <charconv>
#include <string_view>

#include <spdlog/spdlog.h>

#include "marrowick_terminal/kitty.hpp"
#include "vte_graphics/parser.hpp"

namespace marrowick_terminal::graphics::kitty {
namespace {

template <class T>
std::optional<T> parse_number(std::string_view v, bool allow_minus) {
  if (!v.empty() && v[0] == '+') {
    v.remove_prefix(1);
  } else if (!v.empty() && v[0] == '-' && !allow_minus) {
    return std::nullopt;
  }
  if (v.empty() || v == "-") return std::nullopt;
  T out{};
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

std::optional<DeleteTarget> delete_target(char c) {
  // Pairs in variant order: lower case, then the scrollback form.
  const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const auto pos = std::string_view("aincfpqrxyz").find(lower);
  if (pos == std::string_view::npos) return std::nullopt;
  const bool upper = c >= 'A' && c <= 'Z';
  return static_cast<DeleteTarget>(pos * 2 + (upper ? 1 : 0));
}

}  // namespace

void KittyApcBuffer::start() {
  if (!created_) {
    bytes_.reserve(8192);
    created_ = true;
  }
  bytes_.clear();
  overflow_ = false;
  mode_ = Mode::Undecided;
}

void KittyApcBuffer::put(std::uint8_t byte) {
  switch (mode_) {
    case Mode::Undecided: mode_ = byte == 'G' ? Mode::Kitty : Mode::Ignored; return;
    case Mode::Kitty:
      if (bytes_.size() >= MAX_BYTES) {
        overflow_ = true;
      } else {
        bytes_.push_back(byte);
      }
      return;
    case Mode::Ignored: return;
  }
}

std::optional<KittyCommand> KittyApcBuffer::finish() {
  if (mode_ != Mode::Kitty) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.swap(bytes_);
  bytes_.reserve(8192);
  mode_ = Mode::Undecided;
  if (overflow_) {
    spdlog::warn("[kitty] dropping command longer than {} bytes", MAX_BYTES);
    overflow_ = false;
    return std::nullopt;
  }
  KittyCommand cmd;
  std::size_t semi = 0;
  while (semi < bytes.size() && bytes[semi] != ';') ++semi;
  if (semi < bytes.size()) cmd.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(semi) + 1, bytes.end());
  if (!vte_graphics::check_utf8(bytes.data(), semi).ok) return std::nullopt;
  const std::string_view control(reinterpret_cast<const char*>(bytes.data()), semi);
  std::size_t start = 0;
  while (start <= control.size()) {
    const auto comma = control.find(',', start);
    const std::string_view piece = control.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? control.size() + 1 : comma + 1;
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (key.size() != 1) {
      spdlog::debug("[kitty] ignoring multi-char key: {}", key);
      continue;
    }
    const char k = key[0];
    auto u32 = [&](std::uint32_t& field) {
      if (auto n = parse_number<std::uint32_t>(value, false)) field = *n;
    };
    auto i32 = [&](std::int32_t& field) {
      if (auto n = parse_number<std::int32_t>(value, true)) field = *n;
    };
    static constexpr std::string_view KNOWN = "aqftomsvSOiIpxywhXYcrzCUPQHVd";
    if (KNOWN.find(k) == std::string_view::npos) {
      spdlog::debug("[kitty] unknown key: {} = {}", k, value);
      continue;
    }
    if (value.empty()) continue;
    switch (k) {
      case 'a':
        switch (value[0]) {
          case 't': cmd.action = Action::Transmit; break;
          case 'T': cmd.action = Action::TransmitAndDisplay; break;
          case 'q': cmd.action = Action::Query; break;
          case 'p': cmd.action = Action::Display; break;
          case 'd': cmd.action = Action::Delete; break;
          case 'f': cmd.action = Action::TransmitFrame; break;
          case 'a': cmd.action = Action::AnimationControl; break;
          case 'c': cmd.action = Action::ComposeFrames; break;
          default: break;
        }
        break;
      case 'q':
        if (auto n = parse_number<std::uint32_t>(value, false); n && *n <= 2) cmd.quiet = static_cast<std::uint8_t>(*n);
        break;
      case 'f':
        if (auto n = parse_number<std::uint32_t>(value, false)) {
          if (*n == 24) cmd.format = Format::Rgb;
          if (*n == 32) cmd.format = Format::Rgba;
          if (*n == 100) cmd.format = Format::Png;
        }
        break;
      case 't':
        switch (value[0]) {
          case 'd': cmd.medium = Medium::Direct; break;
          case 'f': cmd.medium = Medium::File; break;
          case 't': cmd.medium = Medium::TempFile; break;
          case 's': cmd.medium = Medium::SharedMemory; break;
          default: break;
        }
        break;
      case 'o':
        if (value[0] == 'z') cmd.zlib = true;
        break;
      case 'm':
        if (auto n = parse_number<std::uint32_t>(value, false)) cmd.more = *n != 0;
        break;
      case 'd': cmd.delete_target = delete_target(value[0]); break;
      case 's': u32(cmd.s); break;
      case 'v': u32(cmd.v); break;
      case 'S': u32(cmd.S); break;
      case 'O': u32(cmd.O); break;
      case 'i': u32(cmd.i); break;
      case 'I': u32(cmd.I); break;
      case 'p': u32(cmd.p); break;
      case 'x': u32(cmd.x); break;
      case 'y': u32(cmd.y); break;
      case 'w': u32(cmd.w); break;
      case 'h': u32(cmd.h); break;
      case 'X': u32(cmd.X); break;
      case 'Y': u32(cmd.Y); break;
      case 'c': u32(cmd.c); break;
      case 'r': u32(cmd.r); break;
      case 'C': u32(cmd.C); break;
      case 'U': u32(cmd.U); break;
      case 'P': u32(cmd.P); break;
      case 'Q': u32(cmd.Q); break;
      case 'z': i32(cmd.z); break;
      case 'H': i32(cmd.H); break;
      case 'V': i32(cmd.V); break;
      default: break;
    }
  }
  return cmd;
}

std::string action_name(Action a) {
  static constexpr std::array<const char*, 8> N = {"Transmit", "TransmitAndDisplay", "Query", "Display",
                                                   "Delete", "TransmitFrame", "AnimationControl", "ComposeFrames"};
  return N[static_cast<std::size_t>(a)];
}
std::string format_name(Format f) {
  static constexpr std::array<const char*, 3> N = {"Rgb", "Rgba", "Png"};
  return N[static_cast<std::size_t>(f)];
}
std::string medium_name(Medium m) {
  static constexpr std::array<const char*, 4> N = {"Direct", "File", "TempFile", "SharedMemory"};
  return N[static_cast<std::size_t>(m)];
}
std::string delete_target_name(DeleteTarget t) {
  static constexpr std::array<const char*, 11> BASE = {"All", "ById", "ByNumber", "AtCursor", "AnimationFrames",
                                                       "ByPlacementId", "ByColumn", "ByRow", "ByCell", "ByCellZ",
                                                       "ByZIndex"};
  const auto v = static_cast<std::size_t>(t);
  return std::string(BASE[v / 2]) + (v % 2 ? "IncludingScrollback" : "");
}

}  // namespace marrowick_terminal::graphics::kitty
