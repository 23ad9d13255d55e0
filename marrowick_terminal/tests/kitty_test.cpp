#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "harness.hpp"
#include "marrowick_terminal/base64.hpp"
#include "marrowick_terminal/kitty.hpp"

namespace marrowick_terminal {
namespace {

using testing::TempDir;

namespace fs = std::filesystem;
using namespace graphics::kitty;
using testing::Harness;

std::optional<KittyCommand> parse(const std::string& text) {
  KittyApcBuffer buffer;
  buffer.start();
  for (unsigned char c : text) buffer.put(c);
  return buffer.finish();
}

std::string b64(const std::string& s) {
  return base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}
std::string b64(const std::vector<std::uint8_t>& v) { return base64_encode(v); }
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string apc(const std::string& body) { return "\x1b_" + body + "\x1b\\"; }

std::string rgba_pixels(std::size_t w, std::size_t h, std::uint8_t alpha = 255) {
  std::string out;
  for (std::size_t i = 0; i < w * h; ++i) out += std::string{'\x10', '\x20', '\x30', static_cast<char>(alpha)};
  return out;
}

TEST(KittyCommand, ParsingTable) {
  auto d = parse("G");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->action, Action::Transmit);
  EXPECT_EQ(d->format, Format::Rgba);
  EXPECT_EQ(d->medium, Medium::Direct);
  EXPECT_FALSE(d->zlib);
  EXPECT_FALSE(d->delete_target);
  EXPECT_TRUE(d->payload.empty());

  auto t = parse("Ga=T,f=100;AAAA");
  EXPECT_EQ(t->action, Action::TransmitAndDisplay);
  EXPECT_EQ(t->format, Format::Png);
  EXPECT_EQ(t->payload, bytes("AAAA"));

  struct Case {
    std::string text;
    std::uint32_t i;
    std::int32_t z;
  };
  for (const auto& c : std::vector<Case>{{"Gi=7,i=x", 7, 0}, {"Gi=7,i=8", 8, 0}, {"Gi=4294967296", 0, 0},
                                         {"Gz=-3", 0, -3}, {"Gi=-3", 0, 0}, {"Gi=+5", 5, 0}}) {
    auto cmd = parse(c.text);
    EXPECT_EQ(cmd->i, c.i) << c.text;
    EXPECT_EQ(cmd->z, c.z) << c.text;
  }
  EXPECT_EQ(parse("Gq=3")->quiet, 0);
  EXPECT_EQ(parse("Gf=8")->format, Format::Rgba);
  EXPECT_TRUE(parse("Gm=2")->more);
  EXPECT_FALSE(parse("Gm=2,m=0")->more);
  EXPECT_FALSE(parse("Gd=k")->delete_target);
  EXPECT_FALSE(parse("Gd=")->delete_target);
  EXPECT_EQ(parse("Gd=Xyz")->delete_target, DeleteTarget::ByCellIncludingScrollback);
  EXPECT_EQ(parse("Ga=T,,i=1,")->i, 1u);
  EXPECT_EQ(parse("G;;;")->payload, bytes(";;"));
  EXPECT_FALSE(parse("Xa=T"));
  EXPECT_EQ(delete_target_name(DeleteTarget::ByZIndexIncludingScrollback), "ByZIndexIncludingScrollback");
}

Decoded decode(const std::string& control, const std::vector<std::uint8_t>& payload) {
  auto cmd = parse("G" + control);
  return decode_payload(*cmd, payload);
}

std::string error_of(const Decoded& d) {
  const auto* e = std::get_if<DecodeError>(&d);
  return e ? e->text : "";
}

std::vector<std::uint8_t> make_png(std::size_t w, std::size_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(w * h * 3, 7);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

TEST(KittyDecode, FormatsTable) {
  EXPECT_EQ(error_of(decode("f=24,s=2,v=2", bytes(b64(std::string(12, 'a'))))), "");
  EXPECT_EQ(error_of(decode("f=24,s=2,v=2", bytes(b64(std::string(18, 'a'))))), "");
  EXPECT_EQ(error_of(decode("f=24,s=2,v=2", bytes(b64(std::string(19, 'a'))))),
            "invalid dimensions: expected 12 bytes for 2x2x3 (RGB), got 19");
  EXPECT_EQ(error_of(decode("s=10001,v=1", bytes(b64(std::string(40004, 'a'))))),
            "invalid dimensions: 10001x1 exceeds max 10000x10000");
  EXPECT_EQ(error_of(decode("s=10001,v=1", bytes(b64(std::string(8, 'a'))))),
            "invalid dimensions: expected 40004 bytes for 10001x1x4, got 8");
  EXPECT_EQ(error_of(decode("s=1", bytes(b64(std::string(4, 'a'))))), "missing width/height for raw format");
  EXPECT_EQ(error_of(decode("f=100", bytes(b64(make_png(5000, 100))))),
            "invalid dimensions: PNG 5000x100 exceeds max graphic dimensions");
  EXPECT_EQ(error_of(decode("f=100", bytes(b64(make_png(20000, 1))))),
            "invalid dimensions: PNG 20000x1 exceeds max 10000x10000");
  const auto png = decode("f=100", bytes(b64(make_png(3, 2))));
  ASSERT_EQ(error_of(png), "");
  EXPECT_EQ(std::get<graphics::GraphicData>(png).pixels.size(), 3u * 2 * 4);

  // "=" anywhere in a direct payload is ignored.
  const std::string text = b64(std::string(4, 'a'));
  auto padded = bytes(text.substr(0, 2) + "==" + text.substr(2));
  EXPECT_EQ(error_of(decode("s=1,v=1", padded)), "");
  EXPECT_TRUE(decode_chunk_payload(false, padded).empty());

  std::vector<std::uint8_t> raw(8, 9);
  uLongf size = compressBound(raw.size());
  std::vector<std::uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), raw.size());
  packed.resize(size);
  EXPECT_EQ(error_of(decode("o=z,s=2,v=1", bytes(b64(packed)))), "");
  EXPECT_EQ(error_of(decode("o=z,s=2,v=1", bytes(b64(std::string("garbage"))))).rfind("zlib decompress error: ", 0), 0u);
  EXPECT_EQ(error_of(decode("s=1,v=1", bytes("@@@@"))).rfind("base64 decode error: ", 0), 0u);
}


TEST(KittyDecode, FileMedia) {
  TempDir dir;
  const fs::path marked = dir.path / "tty-graphics-protocol-a";
  const fs::path plain = dir.path / "plain";
  std::ofstream(marked) << "abcd";
  std::ofstream(plain) << "abcd";
  auto read = [](const fs::path& p, bool temporary) {
    return read_file_payload(bytes(b64(p.string())), 0, 0, temporary);
  };
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read(marked, true)));
  EXPECT_FALSE(fs::exists(marked));
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read(plain, true)));
  EXPECT_TRUE(fs::exists(plain));
  auto folder = read(dir.path, false);
  ASSERT_TRUE(std::holds_alternative<DecodeError>(folder));
  EXPECT_EQ(std::get<DecodeError>(folder).text.rfind("I/O error: not a regular file: ", 0), 0u);
  auto missing = read(dir.path / "nope", true);
  EXPECT_EQ(std::get<DecodeError>(missing).text.rfind("I/O error: canonicalize ", 0), 0u);
  auto outside = read("/etc/hostname", true);
  EXPECT_EQ(std::get<DecodeError>(outside).text.rfind("path traversal rejected: ", 0), 0u);
  auto device = read("/dev/zero", false);
  EXPECT_TRUE(std::holds_alternative<DecodeError>(device));
  auto proc = read("/proc/self/status", false);
  EXPECT_TRUE(std::holds_alternative<DecodeError>(proc));
  auto part = read_file_payload(bytes(b64(plain.string())), 2, 1, false);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(part), bytes("bc"));
}

// An object of the user's own, named like a client names it.
struct ShmObject {
  std::string name;
  explicit ShmObject(const std::string& suffix, const std::string& content)
      : name("/kitty-test-" + std::to_string(getpid()) + "-" + suffix) {
    const int fd = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    if (geteuid() == 0 && suffix == "foreign") {
      EXPECT_EQ(fchown(fd, 65534, 65534), 0);
    }
    close(fd);
  }
  ~ShmObject() { shm_unlink(name.c_str()); }
  bool exists() const {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }
};

TEST(KittyDecode, SharedMemoryIsUnlinkedOnlyAfterARead) {
  auto decode_shm = [](const std::string& keys, const std::string& name) {
    auto cmd = parse("Gt=s," + keys);
    cmd->payload = bytes(b64(name));
    return decode_payload(*cmd, cmd->payload);
  };
  {
    ShmObject shm("range", "12345");
    // The reply says nothing of the object's size; the object stays for the
    // sender to retry or remove.
    EXPECT_EQ(error_of(decode_shm("S=4,O=2,s=1,v=1", shm.name)), "I/O error: cannot read the shared memory object");
    EXPECT_TRUE(shm.exists());
  }
  {
    ShmObject shm("ok", "\x01\x02\x03\x04");
    EXPECT_EQ(error_of(decode_shm("s=1,v=1", shm.name)), "");
    EXPECT_FALSE(shm.exists());
  }
  {
    // Read fine, wrong size for the image: still read, so it is consumed.
    ShmObject shm("size", "123");
    EXPECT_NE(error_of(decode_shm("s=1,v=1", shm.name)), "");
    EXPECT_FALSE(shm.exists());
  }
  for (const std::string bad : {"/a/b", "a/b", "/", "/..", "/x/../y"}) {
    EXPECT_EQ(error_of(decode_shm("s=1,v=1", bad)), "I/O error: cannot read the shared memory object") << bad;
  }
  if (geteuid() == 0) {
    ShmObject foreign("foreign", "\x01\x02\x03\x04");
    EXPECT_NE(error_of(decode_shm("s=1,v=1", foreign.name)), "");
    EXPECT_TRUE(foreign.exists()) << "another user's object is neither read nor unlinked";
  }
}

TEST(KittyDecode, TemporaryFilesAreRemovedOnlyByTheirOwnMarkedName) {
  TempDir dir;
  const fs::path victim = dir.path / "victim";
  const fs::path marked_dir = dir.path / "tty-graphics-protocol";
  fs::create_directory(marked_dir);
  auto reset = [&] { std::ofstream(victim) << "abcd"; };
  auto read = [](const std::string& p) { return read_file_payload(bytes(b64(p)), 0, 0, true); };

  reset();
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read((marked_dir / ".." / "victim").string())));
  EXPECT_TRUE(fs::exists(victim)) << "the marker was only in a folder name on the way";

  const fs::path link = dir.path / "x-tty-graphics-protocol";
  fs::create_symlink(victim, link);
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read(link.string())));
  EXPECT_TRUE(fs::exists(victim)) << "a link is never followed to delete";
  EXPECT_TRUE(fs::is_symlink(link));

  const fs::path marked_target = dir.path / "y-tty-graphics-protocol";
  std::ofstream(marked_target) << "abcd";
  const fs::path link2 = dir.path / "z-tty-graphics-protocol";
  fs::create_symlink(marked_target, link2);
  (void)read(link2.string());
  EXPECT_TRUE(fs::exists(marked_target)) << "reached through a link: kept";

  const fs::path own = dir.path / "img-tty-graphics-protocol-1";
  std::ofstream(own) << "abcd";
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read(own.string())));
  EXPECT_FALSE(fs::exists(own));
}

TEST(KittyStore, IdsNumbersAndQuota) {
  KittyState state;
  KittyCommand cmd;
  EXPECT_EQ(state.resolve_or_assign_id(cmd), 1u);
  EXPECT_EQ(state.resolve_or_assign_id(cmd), 2u);
  state.next_id = UINT32_MAX;
  EXPECT_EQ(state.resolve_or_assign_id(cmd), 1u);
  cmd.I = 9;
  const auto id = state.resolve_or_assign_id(cmd);
  EXPECT_EQ(state.resolve_number(9), id);

  KittyState quota;
  quota.images[1] = KittyImage{{}, 200u * 1024 * 1024};
  quota.stored_bytes = 200u * 1024 * 1024;
  quota.numbers[5] = 1;
  graphics::GraphicData big;
  big.pixels.resize(16);
  quota.stored_bytes += 200u * 1024 * 1024 - 16;  // stands in for a second large image
  quota.store_image(2, big);
  EXPECT_FALSE(quota.get_image(1));
  EXPECT_TRUE(quota.get_image(2));
  EXPECT_FALSE(quota.resolve_number(5));
}

TEST(KittyExec, RepliesTable) {
  const std::string data = b64(rgba_pixels(1, 1));
  struct Case {
    std::string input;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {apc("Ga=t,i=5,s=1,v=1;" + data), "\x1b_Gi=5;OK\x1b\\"},
      {apc("Ga=t,i=5,q=1,s=1,v=1;" + data), ""},
      {apc("Ga=t,i=5,q=2,s=1,v=1;@@@@"), ""},
      {apc("Ga=t,s=1,v=1;" + data), ""},
      {apc("Ga=T,I=9,s=1,v=1;" + data), "\x1b_Gi=9;OK\x1b\\"},
      {apc("Ga=q,q=2"), "\x1b_Gi=1;OK\x1b\\"},
      {apc("Ga=p,i=4"), "\x1b_Gi=4;EINVAL:image id=4 not found in storage\x1b\\"},
      {apc("Ga=d"), ""},
      {apc("Ga=a,i=1"), ""},
      {apc("Ga=T,i=3,s=1,v=1,m=1;" + data.substr(0, 4)) + apc("Gm=1;") + apc("Gm=0;" + data.substr(4)),
       "\x1b_Gi=3;OK\x1b\\"},
      {apc("Xsomething"), ""},
      {apc("Ga=f,i=7;" + data), "\x1b_Gi=7;EINVAL:missing width/height for raw format\x1b\\"},
  };
  for (const auto& c : cases) {
    Harness h(4, 10);
    h.feed(c.input);
    EXPECT_EQ(h.listener->pty_writes(), c.reply) << c.input;
  }
  Harness bad(4, 10);
  bad.feed(apc("Ga=t,i=5,q=1,s=1,v=1;@@@@"));
  EXPECT_EQ(bad.listener->pty_writes().rfind("\x1b_Gi=5;EINVAL:base64 decode error: ", 0), 0u);
  Harness query(4, 10);
  query.feed(apc("Ga=q,i=3,s=1,v=1;@@@@"));
  EXPECT_EQ(query.listener->pty_writes().rfind("\x1b_Gi=3;EINVAL:base64 decode error: ", 0), 0u);
}

TEST(KittyExec, PlacementAndDelete) {
  Harness h(6, 10);
  // 16 x 32 pixels: 2 x 2 cells of 8 x 16.
  h.feed(apc("Ga=t,i=1,I=2,s=16,v=32;" + b64(rgba_pixels(16, 32))));
  h.feed("\x1b[2;3H" + apc("Ga=p,I=2,p=7,z=3"));
  EXPECT_EQ(h.listener->pty_writes(), "\x1b_Gi=1;OK\x1b\\");
  EXPECT_EQ(h.cell_json({1, 2})["flags"], "GRAPHICS");
  EXPECT_EQ(h.cell_json({2, 3})["extra"]["graphics"][0]["offset_x"], 8);
  EXPECT_EQ(h.cursor(), (Point{3, 0}));

  h.feed("\x1b[5;1H" + apc("Ga=p,i=1,C=1"));
  EXPECT_EQ(h.cursor(), (Point{4, 0}));

  h.feed(apc("Ga=d,d=z,z=3"));
  EXPECT_EQ(h.cell_json({1, 2})["flags"], "");
  EXPECT_EQ(h.cell_json({4, 0})["flags"], "GRAPHICS");
  EXPECT_TRUE(h.term->kitty_state().get_image(1));

  // Placing on the last line scrolled the screen: the second image now
  // starts on line 3.
  h.feed(apc("Ga=d,d=x,x=1,y=4"));
  EXPECT_EQ(h.cell_json({4, 0})["flags"], "");
  h.feed(apc("Ga=d,d=i,i=0"));
  EXPECT_TRUE(h.term->kitty_state().get_image(1));
  h.feed(apc("Ga=d"));
  EXPECT_FALSE(h.term->kitty_state().get_image(1));
}

TEST(KittyPlace, CropScaleOffsets) {
  graphics::GraphicData image;
  image.width = 100;
  image.height = 50;
  image.pixels.assign(100 * 50 * 4, 255);
  auto crop = [&](std::uint32_t x, std::uint32_t w) {
    KittyCommand c;
    c.x = x;
    c.w = w;
    return crop_image(image, c);
  };
  EXPECT_EQ(std::get<Pixels>(crop(10, 0)).width, 90u);
  EXPECT_EQ(std::get<std::string>(crop(100, 0)), "source rect has zero width or height");
  EXPECT_EQ(std::get<std::string>(crop(60, 50)), "source rect (60,0,50,50) exceeds image (100x50)");
  EXPECT_TRUE(std::holds_alternative<std::string>(crop(150, 0)));

  Pixels p{std::vector<std::uint8_t>(200 * 100 * 4, 255), 200, 100};
  auto size = [](const std::variant<Pixels, std::string>& r) {
    const auto& px = std::get<Pixels>(r);
    return std::pair{px.width, px.height};
  };
  EXPECT_EQ(size(scale_image(p, 10, 20, 4, 0)), (std::pair<std::size_t, std::size_t>{40, 20}));
  EXPECT_EQ(size(scale_image(p, 10, 20, 0, 2)), (std::pair<std::size_t, std::size_t>{80, 40}));
  EXPECT_EQ(size(scale_image(p, 10, 20, 4, 2)), (std::pair<std::size_t, std::size_t>{40, 40}));
  Pixels thin{std::vector<std::uint8_t>(1000 * 4, 255), 1000, 1};
  EXPECT_EQ(std::get<std::string>(scale_image(thin, 10, 20, 1, 0)), "scaled dimensions are zero");

  Pixels small{std::vector<std::uint8_t>(40 * 20 * 4, 255), 40, 20};
  const Pixels off = apply_pixel_offsets(small, 5, 3);
  EXPECT_EQ(off.width, 45u);
  EXPECT_EQ(off.height, 23u);
  EXPECT_EQ(off.rgba[3], 0);
  EXPECT_EQ(off.rgba[(3 * 45 + 5) * 4 + 3], 255);
}

TEST(KittyAnimation, FramesComposeAndControl) {
  KittyState state;
  graphics::GraphicData image;
  image.width = 100;
  image.height = 100;
  image.pixels.assign(100 * 100 * 4, 0);
  state.store_image(7, image);
  const std::string frame = b64(rgba_pixels(10, 10));
  auto cmd = parse("Ga=f,i=7,s=10,v=10,x=95,z=-40;" + frame);
  EXPECT_EQ(load_animation_frame(state, *cmd, cmd->payload), std::nullopt);
  const auto& anim = state.animations.at(7);
  ASSERT_EQ(anim.frames.size(), 2u);
  EXPECT_EQ(anim.playback, PlaybackState::Loading);
  EXPECT_EQ(anim.frames[1].gap, 0);
  EXPECT_EQ(anim.frames[1].pixels[(0 * 100 + 99) * 4 + 3], 255);
  EXPECT_EQ(anim.frames[1].pixels[(0 * 100 + 94) * 4 + 3], 0);

  auto append = parse("Ga=f,i=7,r=5,s=10,v=10;" + frame);
  EXPECT_EQ(load_animation_frame(state, *append, append->payload), std::nullopt);
  EXPECT_EQ(state.animations.at(7).frames.size(), 3u);

  auto missing = parse("Ga=f,i=8,s=10,v=10;" + frame);
  EXPECT_EQ(load_animation_frame(state, *missing, missing->payload), "image id=8 not found");

  EXPECT_EQ(compose_frames(state, *parse("Ga=c,i=7,c=0,r=1")), "source frame must be > 0");
  EXPECT_EQ(compose_frames(state, *parse("Ga=c,i=7,c=9,r=1")), "source frame 9 out of range (have 3 frames)");
  EXPECT_EQ(compose_frames(state, *parse("Ga=c,i=7,c=2,r=1")), std::nullopt);

  control_animation(state, *parse("Ga=a,i=7,s=2,v=3,r=2,z=50"));
  EXPECT_EQ(state.animations.at(7).playback, PlaybackState::Running);
  EXPECT_EQ(state.animations.at(7).current_frame, 1u);
  EXPECT_EQ(state.animations.at(7).frames[1].gap, 50);
  control_animation(state, *parse("Ga=a,i=7,s=4,r=9"));
  EXPECT_EQ(state.animations.at(7).playback, PlaybackState::Running);
  EXPECT_EQ(state.animations.at(7).current_frame, 1u);

  std::vector<std::uint8_t> dst = {0, 0, 255, 255};
  blit(dst, {255, 0, 0, 128}, 1, 1, true);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{128, 0, 127, 255}));
}

}  // namespace
}  // namespace marrowick_terminal
