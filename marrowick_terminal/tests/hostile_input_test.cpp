// Small hostile inputs must cost little: what a program in the shell, or a
// file shown from a remote machine, can make the terminal hold or reveal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.hpp"
#include "marrowick_terminal/base64.hpp"
#include "marrowick_terminal/kitty.hpp"

namespace marrowick_terminal {
namespace {

namespace fs = std::filesystem;
using namespace graphics::kitty;
using testing::Harness;
using testing::TempDir;

std::string b64(const std::string& s) {
  return base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}
std::string apc(const std::string& body) { return "\x1b_" + body + "\x1b\\"; }

std::optional<KittyCommand> parse(const std::string& text) {
  KittyApcBuffer buffer;
  buffer.start();
  for (unsigned char c : text) buffer.put(c);
  return buffer.finish();
}

TEST(HostileInput, AnimationFramesStayInsideTheirBudget) {
  // A large root frame and many one-pixel frames: each frame has the root's size.
  KittyState state;
  graphics::GraphicData root;
  root.width = 2000;
  root.height = 2000;
  root.pixels.assign(root.width * root.height * 4, 0);
  state.store_image(7, std::move(root));
  const std::string pixel = b64(std::string(4, '\xff'));
  std::size_t refused = 0;
  for (int i = 0; i < 40; ++i) {
    auto cmd = parse("Ga=f,i=7,s=1,v=1;" + pixel);
    if (load_animation_frame(state, *cmd, cmd->payload)) ++refused;
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LE(state.animation_bytes, KittyState::MAX_ANIMATION_BYTES);
  EXPECT_EQ(state.animations.at(7).frames.size() * 2000 * 2000 * 4, state.animation_bytes);
  // Editing a frame in place costs nothing new and is still allowed.
  auto edit = parse("Ga=f,i=7,r=2,s=1,v=1;" + pixel);
  EXPECT_EQ(load_animation_frame(state, *edit, edit->payload), std::nullopt);
  // Forgetting the animation gives its bytes back.
  auto forget = parse("Ga=d,d=f,i=7");
  state.remove(*forget->delete_target, *forget);
  EXPECT_EQ(state.animation_bytes, 0u);

  // Small frames are capped in number.
  KittyState tiny;
  graphics::GraphicData one;
  one.width = one.height = 1;
  one.pixels.assign(4, 0);
  tiny.store_image(1, std::move(one));
  std::optional<std::string> last;
  for (std::size_t i = 0; i < KittyState::MAX_FRAMES_PER_IMAGE + 10; ++i) {
    auto cmd = parse("Ga=f,i=1,s=1,v=1;" + pixel);
    last = load_animation_frame(tiny, *cmd, cmd->payload);
  }
  EXPECT_EQ(tiny.animations.at(1).frames.size(), KittyState::MAX_FRAMES_PER_IMAGE);
  EXPECT_EQ(last, "animation id=1 already holds 256 frames");
}

TEST(HostileInput, TitlesAndTheTitleStackAreBounded) {
  Harness h(2, 5);
  const std::string long_title(100 * 1024, 'x');
  h.feed("\x1b]2;" + long_title + "\x07");
  ASSERT_TRUE(h.term->title());
  EXPECT_EQ(h.term->title()->size(), Term::MAX_TITLE_BYTES);
  // A multi-byte character is never cut in half.
  h.feed("\x1b]2;" + std::string(Term::MAX_TITLE_BYTES - 1, 'a') + "\xc3\xa9\x07");
  EXPECT_EQ(h.term->title()->size(), Term::MAX_TITLE_BYTES - 1);

  h.feed("\x1b]2;" + long_title + "\x07");
  for (int i = 0; i < 1000; ++i) h.feed("\x1b[22t");
  std::size_t total = 0;
  for (const auto& t : h.term->title_stack()) total += t ? t->size() : 0;
  EXPECT_LE(total, Term::TITLE_STACK_BYTES);
  EXPECT_EQ(h.term->title_stack().back(), h.term->title());
  // Popping everything back still works and ends with the oldest kept title.
  for (int i = 0; i < 1000; ++i) h.feed("\x1b[23t");
  EXPECT_TRUE(h.term->title_stack().empty());
}

TEST(HostileInput, PlacementScalingIsCroppedFirstAndBounded) {
  Harness h(10, 20);
  // Store a 10000 x 10000 image directly: the wire form would take 530 MB.
  auto& state = const_cast<KittyState&>(h.term->kitty_state());
  graphics::GraphicData huge;
  huge.width = huge.height = 10000;
  huge.pixels.assign(huge.width * huge.height * 4, 200);
  state.store_image(3, std::move(huge));
  // The whole image squeezed into 10 cells: refused, not computed.
  h.feed(apc("Ga=p,i=3,c=10"));
  EXPECT_EQ(h.listener->pty_writes().rfind("\x1b_Gi=3;EINVAL:scaling 10000x10000 to 80x80 exceeds the work limit", 0),
            0u)
      << h.listener->pty_writes();
  // A small crop of it scales from the crop alone.
  h.listener->events.clear();
  h.feed(apc("Ga=p,i=3,x=5000,y=5000,w=64,h=64,c=4"));
  EXPECT_EQ(h.listener->pty_writes(), "\x1b_Gi=3;OK\x1b\\");
  const auto queues = h.term->graphics().take_queues();
  ASSERT_EQ(queues.pending.size(), 1u);
  EXPECT_EQ(queues.pending[0].width, 32u);
  EXPECT_EQ(queues.pending[0].pixels[0], 200);
  // Unscaled, a source beyond what the grid takes is refused before copying.
  h.listener->events.clear();
  h.feed(apc("Ga=p,i=3"));
  EXPECT_EQ(h.listener->pty_writes(),
            "\x1b_Gi=3;EINVAL:image 10000x10000 exceeds the maximum graphic dimensions\x1b\\");
}

TEST(HostileInput, DeleteScansRunOnlyWhileKittyGraphicsLive) {
  Harness h(4, 10, 50);
  const auto& state = h.term->kitty_state();
  h.feed(apc("Ga=d"));
  EXPECT_FALSE(const_cast<KittyState&>(state).any_placed());
  h.feed(apc("Ga=T,i=1,s=8,v=16,q=2;" + b64(std::string(8 * 16 * 4, '\x7f'))));
  EXPECT_TRUE(const_cast<KittyState&>(state).any_placed());
  // Text scrolled over it keeps it alive in the history...
  for (int i = 0; i < 20; ++i) h.feed("line\r\n");
  EXPECT_TRUE(const_cast<KittyState&>(state).any_placed());
  // ...and the delete strips it, after which nothing is scanned.
  h.feed(apc("Ga=d,d=A"));
  (void)h.term->graphics().take_queues();
  EXPECT_FALSE(const_cast<KittyState&>(state).any_placed());
}

TEST(HostileInput, PendingImagesKeepToTheirBudget) {
  Harness h(10, 20);
  // A few dozen bytes declare a 4000 x 4000 image; nobody takes the queue.
  const std::string sixel = "\x1bPq\"1;1;4000;4000#0;2;100;0;0#0!4000~\x1b\\";
  h.feed(sixel);
  const std::size_t each = h.term->graphics().pending_bytes();
  ASSERT_GT(each, 0u);
  for (std::size_t i = 0; i <= graphics::Graphics::PENDING_BUDGET / each + 1; ++i) h.feed(sixel);
  const auto& g = h.term->graphics();
  EXPECT_LE(g.pending_bytes(), graphics::Graphics::PENDING_BUDGET);
  std::size_t sum = 0;
  for (const auto& p : g.pending()) sum += p.pixels.size();
  EXPECT_EQ(sum, g.pending_bytes());
  ASSERT_FALSE(g.pending().empty());
  EXPECT_EQ(g.pending().back().id, g.last_id()) << "the newest image is kept, the oldest dropped";
}

TEST(HostileInput, FileRepliesRevealNothingAboutFiles) {
  TempDir dir;
  const fs::path small = dir.path / "small";
  std::ofstream(small) << std::string(775, 'q');
  auto reply_for = [](const std::string& path, const std::string& keys) {
    Harness h(4, 10);
    h.feed(apc("Ga=t,i=5," + keys + ";" + b64(path)));
    return h.listener->pty_writes();
  };
  const std::string generic = "\x1b_Gi=5;EINVAL:I/O error: cannot read the file\x1b\\";
  struct Case {
    std::string path, keys;
  };
  const std::vector<Case> cases = {
      {small.string(), "t=f,s=1,v=1"},                    // exists, wrong size
      {(dir.path / "missing").string(), "t=f,s=1,v=1"},   // does not exist
      {dir.path.string(), "t=f,s=1,v=1"},                 // a folder
      {small.string(), "t=f,f=100"},                      // not an image
      {(dir.path / "missing").string(), "t=t,s=1,v=1"},   // temporary, missing
      {"/etc/hostname", "t=t,s=1,v=1"},                   // temporary, outside
  };
  for (const auto& c : cases) EXPECT_EQ(reply_for(c.path, c.keys), generic) << c.path << " " << c.keys;
}

TEST(HostileInput, RepliesEscapeControlsAndInvalidBytes) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain é text", "plain é text"},
      {"bell\x07", "bell\\x07"},
      {"esc\x1b[2J", "esc\\x1B[2J"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b" "2J", "csi\\xC2\\x9B2J"},
      {"st\xc2\x9c", "st\\xC2\\x9C"},
      {"raw\x9b", "raw\\x9B"},
      {"bad\xff\xfe", "bad\\xFF\\xFE"},
      {"cut\xe2\x82", "cut\\xE2\\x82"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_text(c.in), c.out) << c.in;
  EXPECT_EQ(error_response(4, "EINVAL", "x\xc2\x9by"), "\x1b_Gi=4;EINVAL:x\\xC2\\x9By\x1b\\");
}

}  // namespace
}  // namespace marrowick_terminal
