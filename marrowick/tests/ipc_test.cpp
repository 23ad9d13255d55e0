#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "input/mouse.hpp"
#include "program_shell/cli.hpp"
#include "program_shell/ipc.hpp"

namespace marrowick {
namespace {

// Sends bytes on one end of a socket pair and lets the listener read the other.
std::deque<UserEvent> serve(const std::string& bytes, bool close_writer = true) {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::thread writer([&] {
    std::size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::write(sv[1], bytes.data() + off, bytes.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    if (close_writer) shutdown(sv[1], SHUT_WR);
  });
  EventQueue queue;
  ipc::handle_connection(sv[0], queue);
  writer.join();
  ::close(sv[1]);
  return queue.drain();
}

TEST(IpcListener, RequestsBecomeEvents) {
  auto events = serve(R"({"GetConfig":{"window_id":-1}})" "\n" "trailing garbage");
  ASSERT_EQ(events.size(), 1u);
  auto* get = std::get_if<IpcGetConfigEvent>(&events.front());
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->window_id, -1);

  events = serve(R"({"Config":{"options":["font.size=12"],"window_id":null,"reset":false,"unknown":1}})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<IpcConfigEvent>(events.front()).config.options, std::vector<std::string>{"font.size=12"});

  cli::WindowOptions w;
  w.terminal_options.command = {"sh", "-c", "true"};
  events = serve(cli::to_json(w).dump());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<CreateWindowEvent>(events.front()).options.terminal_options.command, w.terminal_options.command);
}

TEST(IpcListener, BadRequestsAreDropped) {
  const char* cases[] = {
      R"("GetConfig")",
      R"({"Config":{"options":["a=1"]}})",  // no reset
      R"({"Nope":{}})",
      "   ",
      "not json",
  };
  for (const char* c : cases) EXPECT_TRUE(serve(c).empty()) << c;
  EXPECT_TRUE(serve(std::string(200, '[') + std::string(200, ']')).empty());
  // Over the size cap, however it arrives.
  EXPECT_TRUE(serve(std::string(ipc::MAX_MESSAGE + 10, ' ')).empty());
}

TEST(IpcListener, SilentPeerCostsAtMostTheBudget) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(serve(R"({"GetConfig":{)", false).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(MouseReports, EncodingsAndLimits) {
  namespace mt = marrowick_terminal;
  using marrowick_config::mods::CONTROL;
  EXPECT_EQ(input::mouse_report(0, true, 0, 0, CONTROL, mt::mode::SGR_MOUSE), "\x1b[<16;1;1M");
  EXPECT_EQ(input::mouse_report(0, false, 0, 0, CONTROL, mt::mode::SGR_MOUSE), "\x1b[<16;1;1m");
  EXPECT_EQ(input::mouse_report(0, true, 0, 0, CONTROL, 0), std::string("\x1b[M") + char(48) + char(33) + char(33));
  EXPECT_EQ(input::mouse_report(0, false, 0, 0, CONTROL, 0), std::string("\x1b[M") + char(51) + char(33) + char(33));
  EXPECT_EQ(input::mouse_report(0, true, 222, 0, 0, 0).substr(4, 1), std::string(1, char(255)));
  EXPECT_EQ(input::mouse_report(0, true, 223, 0, 0, 0), "");
  EXPECT_EQ(input::mouse_report(0, true, 95, 0, 0, mt::mode::UTF8_MOUSE).substr(4, 2), "\xc2\x80");
}

TEST(Paste, BracketedPasteCannotBeEndedEarly) {
  EXPECT_EQ(input::paste_bytes("a\x1b[201~b", true), "\x1b[200~a[201~b\x1b[201~");
  EXPECT_EQ(input::paste_bytes("a\r\nb\nc", false), "a\rb\rc");
  EXPECT_EQ(input::dropped_path_text("/tmp/a\nb\x1b"), "/tmp/a b  ");
}

TEST(CommandLine, WindowOptionsAndMessages) {
  auto r = cli::try_parse({"hy-glass", "-o", "a=1", "--title", "T", "--class", "g,i", "-e", "sh", "-c", "-e x"});
  ASSERT_TRUE(std::holds_alternative<cli::Options>(r));
  auto& o = std::get<cli::Options>(r);
  EXPECT_EQ(o.window_options.option, std::vector<std::string>{"a=1"});
  EXPECT_EQ(o.window_options.window_identity.title, "T");
  EXPECT_EQ(o.window_options.window_identity.window_class->instance, "i");
  EXPECT_EQ(o.window_options.terminal_options.command, (std::vector<std::string>{"sh", "-c", "-e x"}));
  EXPECT_EQ(o.verbosity_filter(), marrowick_config::LogLevel::Warn);

  auto v = std::get<cli::Options>(cli::try_parse({"hy-glass", "-v", "-v"}));
  EXPECT_EQ(v.verbosity_filter(), marrowick_config::LogLevel::Debug);
  auto q = std::get<cli::Options>(cli::try_parse({"hy-glass", "-q", "-q"}));
  EXPECT_EQ(q.verbosity_filter(), marrowick_config::LogLevel::Off);
  using Usage = std::pair<int, std::string>;
  EXPECT_TRUE((std::holds_alternative<Usage>(cli::try_parse({"hy-glass", "-q", "-v"}))));
  EXPECT_TRUE((std::holds_alternative<Usage>(cli::try_parse({"hy-glass", "msg", "config"}))));

  auto m = std::get<cli::Options>(cli::try_parse({"hy-glass", "msg", "config", "-w", "-1", "x=1"}));
  auto& msg = std::get<cli::MessageOptions>(*m.subcommand);
  auto& cfg = std::get<cli::IpcConfig>(msg.message);
  EXPECT_EQ(cfg.window_id, -1);
  EXPECT_EQ(cfg.options, std::vector<std::string>{"x=1"});
  // The wire form reads back the same.
  auto back = cli::message_from_json(cli::to_json(msg.message));
  ASSERT_TRUE(std::holds_alternative<cli::SocketMessage>(back));
  EXPECT_EQ(std::get<cli::IpcConfig>(std::get<cli::SocketMessage>(back)).options, cfg.options);
}

}  // namespace
}  // namespace marrowick
