// The screen thread's loop: each instruction reaches its handler, and one
// that no handler takes fails its caller instead of passing for done.
#include <gtest/gtest.h>

#include <thread>

#include "bus_recorder.hpp"
#include "screen_thread.hpp"

using namespace korrin;
using namespace korrin::testing;

TEST(ScreenLoop, DispatchesToHandlersAndRefusesWhatNoneTakes) {
  BusRecorder recorder;
  auto [tx, rx] = unbounded<ContextItem<ScreenInstruction>>();
  SenderWithContext<ScreenInstruction> to_screen(std::move(tx));
  std::vector<Receiver<ContextItem<ScreenInstruction>>> receivers;
  receivers.push_back(std::move(rx));
  Bus<ScreenInstruction> bus(std::move(receivers), recorder.senders, nullptr);
  std::thread screen([&bus] { (void)screen_thread_main(std::move(bus), ScreenThreadArgs{std::nullopt, Size{10, 40}, "inc"}); });

  auto [unhandled, unhandled_rx] = completion_channel();
  ASSERT_TRUE(to_screen.send(screen_instr::PanelsNext{1, std::move(unhandled)}).ok());
  auto [query, query_rx] = completion_channel();
  ASSERT_TRUE(to_screen.send(screen_instr::QueryTabNames{7, std::move(query)}).ok());
  ASSERT_TRUE(to_screen.send(screen_instr::Exit{}).ok());
  screen.join();

  auto refused = unhandled_rx.try_recv();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error_message, "PanelsNext is not supported by this session server yet");
  EXPECT_EQ(refused->exit_status, 1);
  auto logs = recorder.server_sent<server_instr::Log>();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].client_id, 7);
  EXPECT_TRUE(logs[0].lines.empty()) << "no tabs yet";
}
