// Kitty image data: chunk joining, media (direct, files, shared memory),
// zlib and the pixel formats.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <spdlog/spdlog.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "marrowick_terminal/kitty.hpp"
#include "vte_graphics/parser.hpp"

namespace marrowick_terminal::graphics::kitty {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t PNG_MEMORY_LIMIT = 64u * 1024 * 1024;
constexpr std::size_t MAX_GRAPHIC = 4096;

DecodeError io(std::string text) { return DecodeError{"I/O error: " + std::move(text)}; }
std::string quoted(const std::string& path) { return nlohmann::json(path).dump(); }

int b64_value(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool inside(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

std::optional<std::string> base64_text(const std::vector<std::uint8_t>& payload, DecodeError& error) {
  std::string why;
  auto bytes = base64_decode_lenient(payload, &why);
  if (!bytes) {
    error = DecodeError{"base64 decode error: " + why};
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

std::variant<std::vector<std::uint8_t>, DecodeError> inflate_zlib(const std::vector<std::uint8_t>& in) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return DecodeError{"zlib decompress error: init failed"};
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> chunk{};
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      const std::string msg = zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "unexpected end of stream" : "invalid data");
      inflateEnd(&zs);
      return DecodeError{"zlib decompress error: " + msg};
    }
    const std::size_t produced = chunk.size() - zs.avail_out;
    if (out.size() + produced > MAX_PAYLOAD_BYTES) {
      inflateEnd(&zs);
      return DecodeError{"zlib decompress error: inflated data exceeds the size limit"};
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (rc == Z_OK && zs.avail_in == 0 && produced == 0) {
      inflateEnd(&zs);
      return DecodeError{"zlib decompress error: unexpected end of stream"};
    }
  }
  inflateEnd(&zs);
  return out;
}

Decoded decode_png(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return DecodeError{std::string("PNG decode error: ") + image.message};
  }
  const std::size_t w = image.width, h = image.height;
  if (w > MAX_DIMENSION || h > MAX_DIMENSION) {
    png_image_free(&image);
    return DecodeError{fmt::format("invalid dimensions: PNG {}x{} exceeds max {}x{}", w, h, MAX_DIMENSION, MAX_DIMENSION)};
  }
  if (w > MAX_GRAPHIC || h > MAX_GRAPHIC) {
    png_image_free(&image);
    return DecodeError{fmt::format("invalid dimensions: PNG {}x{} exceeds max graphic dimensions", w, h)};
  }
  if (image.format & PNG_FORMAT_FLAG_COLORMAP) {
    png_image_free(&image);
    return DecodeError{"PNG decode error: indexed PNG not directly supported"};
  }
  image.format = PNG_FORMAT_RGBA;
  const std::size_t size = PNG_IMAGE_SIZE(image);
  if (size > PNG_MEMORY_LIMIT) {
    png_image_free(&image);
    return DecodeError{"PNG decode error: image exceeds the memory limit"};
  }
  GraphicData data;
  data.pixels.resize(size);
  if (!png_image_finish_read(&image, nullptr, data.pixels.data(), 0, nullptr)) {
    const std::string msg = image.message;
    png_image_free(&image);
    return DecodeError{"PNG decode error: " + msg};
  }
  data.width = w;
  data.height = h;
  data.color_type = ColorType::Rgba;
  return data;
}

std::variant<std::vector<std::uint8_t>, DecodeError> read_shared_memory(const KittyCommand& cmd) {
  DecodeError error;
  auto name = base64_text(cmd.payload, error);
  if (!name) return error;
  if (!vte_graphics::check_utf8(reinterpret_cast<const std::uint8_t*>(name->data()), name->size()).ok) {
    return io("invalid UTF-8 in shm name");
  }
  // One object name: no folder parts, nothing that reaches beyond the
  // shared-memory folder.
  if (name->empty() || name->find('\0') != std::string::npos || name->find('/', 1) != std::string::npos ||
      *name == "/" || *name == "/." || *name == "/..") {
    return io("invalid shm name: " + *name);
  }
  const int fd = shm_open(name->c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (fd < 0) return io(fmt::format("shm_open '{}': {}", *name, std::strerror(errno)));
  struct stat st {};
  if (fstat(fd, &st) < 0) {
    const int err = errno;
    ::close(fd);
    return io(fmt::format("fstat shm '{}': {}", *name, std::strerror(err)));
  }
  // Only the user's own objects are read, and only they are ever unlinked.
  if (st.st_uid != geteuid() || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return io(fmt::format("shm '{}' is not owned by this user", *name));
  }
  const auto total = static_cast<std::size_t>(st.st_size);
  if (total == 0) {
    ::close(fd);
    return io(fmt::format("shm '{}' has zero size", *name));
  }
  const std::size_t count = cmd.S != 0 ? cmd.S : (cmd.O < total ? total - cmd.O : 0);
  if (std::size_t(cmd.O) + count > total) {
    ::close(fd);
    return io(fmt::format("shm '{}': offset({}) + size({}) exceeds total({})", *name, cmd.O, count, total));
  }
  if (count > MAX_PAYLOAD_BYTES) {
    ::close(fd);
    return io(fmt::format("shm '{}': size({}) exceeds the limit", *name, count));
  }
  void* map = mmap(nullptr, total, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return io(fmt::format("mmap shm '{}': {}", *name, std::strerror(errno)));
  const auto* base = static_cast<const std::uint8_t*>(map) + cmd.O;
  std::vector<std::uint8_t> out(base, base + count);
  munmap(map, total);
  // The object is the sender's hand-over: it goes once it has been read.
  if (shm_unlink(name->c_str()) < 0) spdlog::warn("[kitty] shm_unlink '{}': {}", *name, std::strerror(errno));
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode_lenient(const std::vector<std::uint8_t>& text, std::string* error) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  std::vector<std::uint8_t> out;
  out.reserve(end / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = b64_value(text[i]);
    if (v < 0) {
      if (error) *error = fmt::format("Invalid symbol {}, offset {}.", text[i], i);
      return std::nullopt;
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  if (bits == 6) {
    if (error) *error = "Invalid input length.";
    return std::nullopt;
  }
  if (acc != 0) {
    if (error) *error = fmt::format("Invalid last symbol {}, offset {}.", text[end - 1], end - 1);
    return std::nullopt;
  }
  return out;
}

std::vector<std::uint8_t> decode_chunk_payload(bool raw, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return {};
  if (raw) return bytes;
  std::string error;
  auto out = base64_decode_lenient(bytes, &error);
  if (!out) {
    spdlog::debug("[kitty] chunk base64 decode error: {}", error);
    return {};
  }
  return std::move(*out);
}

KittyCommand finalize_chunked(KittyLoadingImage loading) {
  KittyCommand cmd = std::move(loading.command);
  cmd.payload = std::move(loading.data);
  cmd.more = false;
  cmd.payload_decoded = true;
  return cmd;
}

std::vector<std::string> known_temp_dirs() {
  std::vector<std::string> out;
  std::error_code ec;
  auto add = [&](const fs::path& p) {
    const auto canon = fs::canonical(p, ec);
    if (!ec) out.push_back(canon.string());
  };
  add(fs::temp_directory_path(ec));
  add("/tmp");
  if (const char* t = std::getenv("TMPDIR")) add(t);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::variant<std::vector<std::uint8_t>, DecodeError> read_file_payload(const std::vector<std::uint8_t>& payload,
                                                                        std::uint32_t size, std::uint32_t offset,
                                                                        bool temporary) {
  DecodeError error;
  auto text = base64_text(payload, error);
  if (!text) return error;
  if (!vte_graphics::check_utf8(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()).ok) {
    return io("invalid UTF-8 in path: " + *text);
  }
  fs::path path = *text;
  std::error_code ec;
  if (temporary && !path.is_absolute()) path = fs::temp_directory_path(ec) / path;
  const fs::path given_path = path;
  // Files are read only from ordinary places: never devices, pipes or the
  // kernel's pseudo file systems.
  const fs::path canon = fs::canonical(path, ec);
  if (ec) return io(fmt::format("canonicalize {}: {}", quoted(path.string()), ec.message()));
  const auto temp_dirs = known_temp_dirs();
  auto in_temp = [&](const fs::path& p) {
    return std::any_of(temp_dirs.begin(), temp_dirs.end(), [&](const std::string& d) { return inside(p, d); });
  };
  if (temporary) {
    if (!in_temp(canon)) {
      return DecodeError{"path traversal rejected: temp file resolves outside temp dir: " + quoted(canon.string())};
    }
    path = canon;
  }
  for (const char* system : {"/proc", "/sys", "/dev"}) {
    if (inside(canon, system)) return io("not a regular file: " + quoted(path.string()));
  }
  struct stat st {};
  if (stat(path.c_str(), &st) < 0) return io(fmt::format("stat {}: {}", quoted(path.string()), std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return io("not a regular file: " + quoted(path.string()));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return io(fmt::format("open {}: {}", quoted(path.string()), std::strerror(errno)));
  struct stat opened {};
  if (fstat(fd, &opened) < 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return io("not a regular file: " + quoted(path.string()));
  }
  if (offset != 0 && lseek(fd, offset, SEEK_SET) < 0) {
    const int err = errno;
    ::close(fd);
    return io(fmt::format("seek: {}", std::strerror(err)));
  }
  std::vector<std::uint8_t> data;
  if (size != 0) {
    if (size > MAX_PAYLOAD_BYTES) {
      ::close(fd);
      return io("read_exact: requested size exceeds the limit");
    }
    data.resize(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, data.data() + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return io(n == 0 ? "read_exact: failed to fill whole buffer" : fmt::format("read_exact: {}", std::strerror(errno)));
      }
      got += static_cast<std::size_t>(n);
    }
  } else {
    std::array<std::uint8_t, 65536> chunk{};
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        ::close(fd);
        return io(fmt::format("read_to_end: {}", std::strerror(err)));
      }
      if (n == 0) break;
      if (data.size() + static_cast<std::size_t>(n) > MAX_PAYLOAD_BYTES) {
        ::close(fd);
        return io("read_to_end: file exceeds the size limit");
      }
      data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    }
  }
  // A temporary file is removed only when the file actually read carries the
  // marker in its own name, lies in a temporary folder, was not reached
  // through a link, and is still the file that was read.
  struct stat given {};
  const bool through_link = lstat(given_path.c_str(), &given) == 0 && S_ISLNK(given.st_mode);
  struct stat now {};
  const bool same_file = lstat(canon.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == opened.st_dev &&
                         now.st_ino == opened.st_ino;
  ::close(fd);
  if (temporary && !through_link && same_file && in_temp(canon) &&
      canon.filename().string().find("tty-graphics-protocol") != std::string::npos) {
    if (::unlink(canon.c_str()) < 0) {
      spdlog::warn("[kitty] failed to remove temp file {}: {}", quoted(canon.string()), std::strerror(errno));
    }
  }
  return data;
}

std::vector<std::uint8_t> rgb_bytes_to_rgba(const std::uint8_t* bytes, std::size_t count) {
  std::vector<std::uint8_t> out;
  out.reserve(count / 3 * 4);
  for (std::size_t i = 0; i + 3 <= count; i += 3) {
    out.insert(out.end(), {bytes[i], bytes[i + 1], bytes[i + 2], 255});
  }
  return out;
}

namespace {

Decoded decode_media(const KittyCommand& cmd, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> bytes;
  if (cmd.payload_decoded) {
    bytes = payload;
  } else {
    switch (cmd.medium) {
      case Medium::Direct: {
        std::vector<std::uint8_t> text;
        text.reserve(payload.size());
        for (auto b : payload) {
          if (b != '=') text.push_back(b);
        }
        std::string why;
        auto decoded = base64_decode_lenient(text, &why);
        if (!decoded) return DecodeError{"base64 decode error: " + why};
        bytes = std::move(*decoded);
        break;
      }
      case Medium::File:
      case Medium::TempFile: {
        auto r = read_file_payload(payload, cmd.S, cmd.O, cmd.medium == Medium::TempFile);
        if (auto* e = std::get_if<DecodeError>(&r)) return *e;
        bytes = std::move(std::get<0>(r));
        break;
      }
      case Medium::SharedMemory: {
        KittyCommand named = cmd;
        named.payload = payload;
        auto r = read_shared_memory(named);
        if (auto* e = std::get_if<DecodeError>(&r)) return *e;
        bytes = std::move(std::get<0>(r));
        break;
      }
    }
  }
  if (cmd.zlib) {
    auto r = inflate_zlib(bytes);
    if (auto* e = std::get_if<DecodeError>(&r)) return *e;
    bytes = std::move(std::get<0>(r));
  }
  if (cmd.format == Format::Png) return decode_png(bytes);
  const std::size_t bpp = cmd.format == Format::Rgb ? 3 : 4;
  if (cmd.s == 0 || cmd.v == 0) return DecodeError{"missing width/height for raw format"};
  const std::size_t s = cmd.s, v = cmd.v;
  // Sizes saturate instead of wrapping; a saturated size never matches.
  auto mul = [](std::size_t a, std::size_t b) {
    std::size_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? SIZE_MAX : out;
  };
  const std::size_t expected = mul(mul(s, v), bpp);
  if (bytes.size() < expected || bytes.size() > mul(mul(s, v + 1), bpp)) {
    if (bpp == 3) {
      return DecodeError{fmt::format("invalid dimensions: expected {} bytes for {}x{}x3 (RGB), got {}", expected, s, v, bytes.size())};
    }
    return DecodeError{fmt::format("invalid dimensions: expected {} bytes for {}x{}x{}, got {}", expected, s, v, 4, bytes.size())};
  }
  if (s > MAX_DIMENSION || v > MAX_DIMENSION) {
    return DecodeError{fmt::format("invalid dimensions: {}x{} exceeds max {}x{}", s, v, MAX_DIMENSION, MAX_DIMENSION)};
  }
  GraphicData data;
  data.width = s;
  data.height = v;
  data.color_type = ColorType::Rgba;
  if (bpp == 3) {
    data.pixels = rgb_bytes_to_rgba(bytes.data(), expected);
  } else {
    bytes.resize(expected);
    data.pixels = std::move(bytes);
  }
  return data;
}

}  // namespace

Decoded decode_payload(const KittyCommand& cmd, const std::vector<std::uint8_t>& payload) {
  Decoded out = decode_media(cmd, payload);
  const bool local = !cmd.payload_decoded && cmd.medium != Medium::Direct;
  // What went wrong with a local file or object (missing, unreadable, its
  // size, its contents) stays in the log: the reply goes to whatever sent
  // the command, which may be a remote program.
  if (auto* e = std::get_if<DecodeError>(&out); e && local) {
    spdlog::debug("[kitty] {} medium: {}", medium_name(cmd.medium), e->text);
    return DecodeError{cmd.medium == Medium::SharedMemory ? "I/O error: cannot read the shared memory object"
                                                          : "I/O error: cannot read the file"};
  }
  return out;
}

}  // namespace marrowick_terminal::graphics::kitty
