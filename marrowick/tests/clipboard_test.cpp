// The clipboard and primary selection between two connections to one X
// server, as between two programs, and the read time-out against an owner
// that never answers.
#include <gtest/gtest.h>

#include <cstring>

#include <xcb/xcb.h>

#include "clipboard/clipboard.hpp"
#include "xvfb.hpp"

namespace marrowick {
namespace {

using clipboard::Clipboard;
using clipboard::X11Selections;
using marrowick_terminal::ClipboardType;

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = testing::Xvfb::start(xvfb_pid_);
    if (!display) GTEST_SKIP() << "Xvfb is not available";
    name_ = ":" + std::to_string(*display);
  }
  void TearDown() override { testing::Xvfb::stop(xvfb_pid_); }

  std::unique_ptr<X11Selections> open(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    return X11Selections::open(name_.c_str(), timeout);
  }

  pid_t xvfb_pid_ = -1;
  std::string name_;
};

TEST_F(ClipboardTest, TextTravelsBetweenProgramsPerSelection) {
  Clipboard writer(open());
  Clipboard reader(open());
  EXPECT_EQ(reader.load(ClipboardType::Clipboard), "") << "nobody owns it yet";
  writer.store(ClipboardType::Clipboard, "copied \xc3\xa9 text");
  writer.store(ClipboardType::Selection, "selected");
  EXPECT_EQ(reader.load(ClipboardType::Clipboard), "copied \xc3\xa9 text");
  EXPECT_EQ(reader.load(ClipboardType::Selection), "selected");
  // The owner answers its own loads without a round trip.
  EXPECT_EQ(writer.load(ClipboardType::Selection), "selected");
  // A new owner takes over; the old one stops answering with stale text.
  reader.store(ClipboardType::Clipboard, "newer");
  EXPECT_EQ(writer.load(ClipboardType::Clipboard), "newer");
  // Text beyond the limit is refused, and the old text stays.
  writer.store(ClipboardType::Clipboard, std::string(X11Selections::MAX_TEXT_BYTES + 1, 'x'));
  EXPECT_EQ(reader.load(ClipboardType::Clipboard), "newer");
}

TEST_F(ClipboardTest, AnOwnerThatNeverAnswersCostsOnlyTheTimeOut) {
  // A bare connection takes the clipboard and never reads its events.
  xcb_connection_t* silent = xcb_connect(name_.c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(silent));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(silent)).data;
  const xcb_window_t window = xcb_generate_id(silent);
  xcb_create_window(silent, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  auto* atom = xcb_intern_atom_reply(silent, xcb_intern_atom(silent, 0, 9, "CLIPBOARD"), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(silent, window, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  xcb_flush(silent);

  Clipboard reader(open(std::chrono::milliseconds(200)));
  EXPECT_EQ(reader.load(ClipboardType::Clipboard), "");
  // The clipboard still works after the abandoned read.
  reader.store(ClipboardType::Selection, "after");
  EXPECT_EQ(reader.load(ClipboardType::Selection), "after");
  xcb_disconnect(silent);
}

TEST(ClipboardLocal, WithoutADisplayBothKindsStayInTheProgram) {
  Clipboard local(nullptr);
  local.store(ClipboardType::Clipboard, "a");
  local.store(ClipboardType::Selection, "b");
  EXPECT_EQ(local.load(ClipboardType::Clipboard), "a");
  EXPECT_EQ(local.load(ClipboardType::Selection), "b");
  EXPECT_EQ(X11Selections::open(":9999", std::chrono::milliseconds(100)), nullptr);
}

}  // namespace
}  // namespace marrowick
