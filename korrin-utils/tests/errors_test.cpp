#include "errors.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "log.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

struct CapturedLogs {
    std::vector<LogRecord> records;
    CapturedLogs() {
        old = set_log_sink([this](const LogRecord& r) { records.push_back(r); });
    }
    ~CapturedLogs() { set_log_sink(old); }
    LogSink old;
};

TEST(Error, ChainAndDebugForm) {
    Error e = Error::msg("root").context("middle").context("outer");
    EXPECT_EQ(e.display(), "outer");
    EXPECT_EQ(e.debug(), "outer\n\nCaused by:\n    0: middle\n    1: root");
    EXPECT_EQ(Error::msg("a").context("b").debug(), "b\n\nCaused by:\n    a");
}

TEST(KorrinError, MessagesAndSources) {
    EXPECT_EQ(KorrinError(KorrinError::ClientTooSlow{3}).message(), "Client 3 is too slow to handle incoming messages");
    EXPECT_EQ(KorrinError(KorrinError::CommandNotFound{4, "vim"}).message(), "could not find command 'vim' for terminal 4");
    EXPECT_EQ(KorrinError(KorrinError::CommandNotFound{4, "vim"}).debug(),
              "CommandNotFound { terminal_id: 4, command: \"vim\" }");
    KorrinError missing(KorrinError::BuiltinPluginMissing{"tab-bar", "/data/plugins", Error::msg("not found")});
    std::string text = missing.message();
    EXPECT_NE(text.find("    Plugin name: 'tab-bar'\n    Plugin directory: '/data/plugins'\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("    further arguments, it will use the default 'DATA DIR'.\n"));
    Error e = missing.into_error();
    EXPECT_EQ(e.chain().back(), "not found");
    EXPECT_NE(e.root_as<KorrinError>(), nullptr);
    EXPECT_FALSE(KorrinError(KorrinError::PaneSizeUnchanged{}).source());
}

TEST(NonFatal, LogsOnlyFailuresAtTheCaller) {
    CapturedLogs logs;
    non_fatal(Result<int>(5));
    EXPECT_TRUE(logs.records.empty());
    non_fatal(Result<int>(Err(Error::msg("inner").context("outer")))); const unsigned line = __LINE__;
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.records[0].message, "a non-fatal error occured\n\nCaused by:\n    0: outer\n    1: inner");
    EXPECT_EQ(logs.records[0].line, line);
    EXPECT_EQ(logs.records[0].level, LogLevel::Error);
    EXPECT_TRUE(logs.records[0].target.empty());
}

TEST(PanicReport, LayersFollowContext) {
    PanicInfo info{"boom", "src/x.cpp", 10, 5};
    Error plain = build_panic_report(info, "worker", ErrorContext{});
    ASSERT_EQ(plain.chain().size(), 3u);
    EXPECT_EQ(plain.chain()[0], "Thread '\x1b[0;31mworker\x1b[0;0m' panicked.");
    EXPECT_EQ(plain.chain()[1], "At src/x.cpp:10:5");
    EXPECT_EQ(plain.chain()[2], "\x1b[0;31mboom\x1b[0;0m");

    ErrorContext ctx;
    for (int i = 0; i < 6; ++i) ctx.add_call(ContextType::screen(ScreenContext::Render));
    Error full = build_panic_report(PanicInfo{std::nullopt, "f", 1, 1}, "worker", ctx);
    ASSERT_EQ(full.chain().size(), 4u);
    EXPECT_NE(full.chain()[1].find("6. "), std::string::npos);
    EXPECT_EQ(full.chain()[3], "\x1b[0;31mAn unexpected error occurred!\x1b[0;0m");
}

TEST(PanicReport, BacktraceOnlyWhenSwitchSet) {
    testing::ScopedEnv env;
    env.set(BACKTRACE_SWITCH, "0");
    EXPECT_EQ(Panic("x").message(), "x");
    env.set(BACKTRACE_SWITCH, "1");
    EXPECT_TRUE(Panic("x").message().starts_with("x\n\nPanic backtrace:\n"));
    env.set(BACKTRACE_SWITCH, std::nullopt);
    std::string help = *Panic("x").help();
    EXPECT_TRUE(help.starts_with("If you are seeing this message, it means that something went wrong.\n\n"));
    EXPECT_NE(help.find("-> To get additional information, check the log at: "), std::string::npos);
}

TEST(PanicHook, ThreadPanicGoesToMainLoopAndIsLogged) {
    CapturedLogs logs;
    std::string received;
    std::thread([&] {
        ErrorContext ctx;
        ctx.add_call(ContextType::plugin(PluginContext::Load));
        run_thread_body(
            "plugin", [] { fatal(Result<int>(Err(Error::msg("disk gone")))); },
            [&](std::string report) { received = std::move(report); });
    }).join();
    EXPECT_NE(received.find("plugin"), std::string::npos);
    EXPECT_NE(received.find("Originating Thread(s)"), std::string::npos);
    EXPECT_NE(received.find("Program terminates: a fatal error occured"), std::string::npos);
    EXPECT_NE(received.find("help:"), std::string::npos);
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_TRUE(logs.records[0].message.starts_with("Panic occured:\n             thread: plugin\n"));
    EXPECT_EQ(logs.records[0].target, "korrin_utils::errors::not_wasm");
}

TEST(PanicHook, MainThreadPanicPrintsAndExits) {
    EXPECT_EXIT(
        {
            set_log_sink([](const LogRecord&) {});
            set_current_thread_name("main");
            handle_panic(PanicInfo{"bad", "f", 1, 2}, [](std::string) {});
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace korrin
