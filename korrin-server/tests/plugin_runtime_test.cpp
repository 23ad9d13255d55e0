// Plugins loaded into the interpreter and driven through the bridge: call
// order, configuration, events, resizes, and the bounds that keep a plugin
// from costing the host memory or time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "plugins/event_wire.hpp"
#include "plugins/host_commands.hpp"
#include "plugins/pinned_executor.hpp"
#include "plugins/plugin_loader.hpp"
#include "plugins/running_plugin.hpp"
#include "plugins/wasm_bridge.hpp"

#ifdef HY_HAVE_TEST_GUESTS
extern "C" const unsigned char hy_test_echo_plugin[];
extern "C" const unsigned long hy_test_echo_plugin_size;
extern "C" const unsigned char hy_test_spin_plugin[];
extern "C" const unsigned long hy_test_spin_plugin_size;
#endif

namespace korrin::plugins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/hy-plugin-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(PinnedExecutor, BoundFollowsTheProcessorCount) {
    const std::pair<long, std::size_t> cases[] = {{-1, 4}, {2, 4}, {8, 8}, {64, 16}};
    for (auto [processors, bound] : cases) EXPECT_EQ(executor_thread_bound(processors), bound) << processors;
}

TEST(PinnedExecutor, PinsPluginsAndRunsTheirJobsInOrder) {
    PinnedExecutor executor(2);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> seen;
    const auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mu);
            seen.push_back(n);
            cv.notify_all();
        };
    };
    ASSERT_TRUE(executor.try_execute_plugin_load_job(1, record(1)).ok());
    EXPECT_EQ(executor.assignment(1), 0u);
    ASSERT_TRUE(executor.try_execute_plugin_load_job(2, record(2)).ok());
    EXPECT_EQ(executor.assignment(2), 1u);
    // At the bound, the third plugin shares a thread.
    ASSERT_TRUE(executor.try_execute_plugin_load_job(3, record(3)).ok());
    EXPECT_EQ(executor.live_threads(), 2u);
    for (int n = 10; n < 20; ++n) ASSERT_TRUE(executor.try_execute_for_plugin_job(1, record(n)).ok());

    auto unpinned = executor.try_execute_for_plugin_job(7, record(99));
    ASSERT_FALSE(unpinned.ok());
    EXPECT_EQ(unpinned.error(), "failed to find executor assignment for plugin 7");

    std::string panic;
    ASSERT_TRUE(executor.try_execute_for_plugin_job(1, [] { throw 42; }, [&](const std::string& why) {
                    std::lock_guard lock(mu);
                    panic = why;
                }).ok());
    ASSERT_TRUE(executor.try_execute_for_plugin_job(1, record(20)).ok());
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return seen.size() == 14; }));
    std::vector<int> ones;
    for (int n : seen) {
        if (n == 1 || n >= 10) ones.push_back(n);
    }
    EXPECT_EQ(ones, (std::vector<int>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(panic, "plugin executor job panicked with a non-string payload");
    lock.unlock();

    executor.unregister_plugin(2);
    executor.unregister_plugin(3);
    EXPECT_EQ(executor.live_threads(), 1u);  // thread 0 stays
}

TEST(PluginLoader, CandidatePathsAreTriedWithoutRepeats) {
    const fs::path dir = "/plugins";
    EXPECT_EQ(plugin_candidate_paths("tab-bar", dir),
              (std::vector<fs::path>{"tab-bar", "tab-bar.wasm", "/plugins/tab-bar.wasm"}));
    EXPECT_EQ(plugin_candidate_paths("x.wasm", dir), (std::vector<fs::path>{"x.wasm", "/plugins/x.wasm"}));
    EXPECT_EQ(plugin_candidate_paths("/abs/x.wasm", dir), (std::vector<fs::path>{"/abs/x.wasm"}));
}

TEST(PluginLoader, OddFilesAreRefusedWithoutBlocking) {
    TempDir tmp;
    const fs::path fifo = tmp.path / "fifo.wasm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_plugin_file(fifo, 1024).ok());
    EXPECT_FALSE(read_plugin_file(tmp.path, 1024).ok());
    const fs::path big = tmp.path / "big.wasm";
    std::ofstream(big) << std::string(2048, 'x');
    auto refused = read_plugin_file(big, 1024);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().display().find("larger than 1024"), std::string::npos);
    EXPECT_TRUE(read_plugin_file(big, 4096).ok());
}

TEST(PluginLoader, UnknownBuiltInPluginNamesTheModuleLookedFor) {
    PluginConfig config;
    config.path = "nope";
    config.location.value = RunPluginLocation::Korrin{"nope"};
    auto bytes = find_plugin_bytes(config, "/nonexistent");
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().display(), "failed to load a plugin");
    EXPECT_NE(bytes.error().debug().find("Plugin name: 'nope.wasm'"), std::string::npos);
}

#ifdef HY_HAVE_TEST_GUESTS

std::span<const std::uint8_t> echo_bytes() { return {hy_test_echo_plugin, hy_test_echo_plugin_size}; }
std::span<const std::uint8_t> spin_bytes() { return {hy_test_spin_plugin, hy_test_spin_plugin_size}; }

std::shared_ptr<RunningPlugin> start_echo(std::map<std::string, std::string> configuration = {}) {
    auto module = hy::wasm::compile(echo_bytes());
    EXPECT_TRUE(module.ok());
    InstanceSetup setup;
    setup.env = std::make_shared<PluginEnv>();
    setup.env->plugin_config.configuration.inner = std::move(configuration);
    setup.env->run_command = [](PluginEnv& env, std::span<const std::uint8_t> bytes) {
        (void)run_plugin_command(env, bytes);
    };
    auto plugin = RunningPlugin::start(*module, setup);
    EXPECT_TRUE(plugin.ok()) << (plugin.ok() ? "" : plugin.error().debug());
    return plugin.ok() ? *plugin : nullptr;
}

TEST(RunningPlugin, StartsWithItsConfigurationAndRendersEvents) {
    auto plugin = start_echo({{"a", "b"}, {"c", ""}});
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->env().subscriptions->contains(EventType::Key));
    EXPECT_FALSE(plugin->env().subscriptions->contains(EventType::Mouse));
    std::lock_guard lock(plugin->mutex);
    auto frame = plugin->render(5, 20);
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(*frame, "5x20 [a=b;c=;] nothing #0\n\rsecond line");

    auto key = encode_event(Event{ev::Key{KeyWithModifier(BareKey::character(U'x'), {KeyModifier::Ctrl})}});
    auto asks = plugin->update(*key);
    ASSERT_TRUE(asks.ok());
    EXPECT_TRUE(*asks);
    EXPECT_EQ(*plugin->render(1, 2), "1x2 [a=b;c=;] key x ctrl #1\n\rsecond line");


    // Commands that answer write their reply before the plugin's call returns.
    plugin->env().plugin_id = 7;
    plugin->env().client_id = 3;
    ASSERT_TRUE(plugin->update(*encode_event(Event{ev::CustomMessage{"ids", ""}})).ok());
    EXPECT_NE(plugin->render(1, 1)->find("ids 7 client 3 version 4.5.4"), std::string::npos);
    ASSERT_TRUE(plugin->update(*encode_event(Event{ev::CustomMessage{"ask-refused", ""}})).ok());
    EXPECT_NE(plugin->render(1, 1)->find("no reply"), std::string::npos);

    auto quiet = plugin->update(*encode_event(Event{ev::CustomMessage{"quiet", ""}}));
    ASSERT_TRUE(quiet.ok());
    EXPECT_FALSE(*quiet);
}

TEST(RunningPlugin, MisbehavingPluginsCostBoundedMemoryAndTime) {
    auto plugin = start_echo();
    ASSERT_TRUE(plugin);
    std::lock_guard lock(plugin->mutex);
    // 64 MiB of printing is cut at the output cap.
    ASSERT_TRUE(plugin->update(*encode_event(Event{ev::CustomMessage{"flood", ""}})).ok());
    auto frame = plugin->render(1, 1);
    ASSERT_TRUE(frame.ok());
    EXPECT_LE(frame->size(), MAX_STDOUT_BYTES + 256);
    // Text before a command spoils it; the plugin carries on.
    ASSERT_TRUE(plugin->update(*encode_event(Event{ev::CustomMessage{"garbage-command", ""}})).ok());
    ASSERT_TRUE(plugin->update(*encode_event(Event{ev::CustomMessage{"panic", "line\x1b[2J"}})).ok());
    EXPECT_NE(plugin->render(1, 1)->find("message panic:"), std::string::npos);

    auto module = hy::wasm::compile(spin_bytes());
    ASSERT_TRUE(module.ok());
    InstanceSetup setup;
    setup.env = std::make_shared<PluginEnv>();
    setup.env->call_time_limit = 200ms;
    setup.env->run_command = [](PluginEnv& env, std::span<const std::uint8_t> bytes) {
        (void)run_plugin_command(env, bytes);
    };
    auto spin = RunningPlugin::start(*module, setup);
    ASSERT_TRUE(spin.ok()) << spin.error().debug();
    std::lock_guard spin_lock((*spin)->mutex);
    auto endless = (*spin)->update(*encode_event(Event{ev::CustomMessage{"loop", ""}}));
    ASSERT_FALSE(endless.ok());
    EXPECT_NE(endless.error().display().find("time limit exceeded"), std::string::npos);
    auto grow = (*spin)->update(*encode_event(Event{ev::CustomMessage{"grow", ""}}));
    ASSERT_FALSE(grow.ok());
}

TEST(RunningPlugin, ModulesWithForeignImportsOrWithoutLoadAreRefused) {
    // (module (import "env" "f" (func)) (func (export "_start")) (func (export "load")))
    const std::vector<std::uint8_t> foreign = {
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x02, 0x09, 0x01,
        0x03, 'e',  'n',  'v',  0x01, 'f',  0x00, 0x00, 0x03, 0x03, 0x02, 0x00, 0x00, 0x07, 0x11, 0x02, 0x06,
        '_',  's',  't',  'a',  'r',  't',  0x00, 0x01, 0x04, 'l',  'o',  'a',  'd',  0x00, 0x02, 0x0a, 0x07,
        0x02, 0x02, 0x00, 0x0b, 0x02, 0x00, 0x0b};
    // (module (func (export "_start")))
    const std::vector<std::uint8_t> no_load = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01,
                                               0x60, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00, 0x07, 0x0a, 0x01, 0x06,
                                               '_',  's',  't',  'a',  'r',  't',  0x00, 0x00, 0x0a, 0x04, 0x01,
                                               0x02, 0x00, 0x0b};
    for (const auto* bytes : {&foreign, &no_load}) {
        auto module = hy::wasm::compile(*bytes);
        ASSERT_TRUE(module.ok()) << module.error().full_text();
        InstanceSetup setup;
        setup.env = std::make_shared<PluginEnv>();
        EXPECT_FALSE(RunningPlugin::start(*module, setup).ok());
    }
}

class Recorder : public BridgeOutput {
public:
    void plugin_bytes(std::vector<PluginRenderAsset> assets) override {
        std::lock_guard lock(mu_);
        for (auto& a : assets) frames_.push_back(std::move(a));
        cv_.notify_all();
    }
    void plugin_loaded(std::uint32_t id, std::uint16_t) override {
        std::lock_guard lock(mu_);
        loaded_.push_back(id);
        cv_.notify_all();
    }
    void plugin_load_failed(std::uint32_t id, std::uint16_t, const std::string& error) override {
        std::lock_guard lock(mu_);
        failed_.emplace_back(id, error);
        cv_.notify_all();
    }
    // Rechecks often: some conditions change without a notification.
    template <class F>
    bool wait(F done) {
        std::unique_lock lock(mu_);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done(*this)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            cv_.wait_for(lock, 10ms);
        }
        return true;
    }
    std::vector<PluginRenderAsset> frames_;
    std::vector<std::uint32_t> loaded_;
    std::vector<std::pair<std::uint32_t, std::string>> failed_;

private:
    std::mutex mu_;
    std::condition_variable cv_;
};

struct BridgeFixture {
    TempDir tmp;
    std::shared_ptr<Recorder> out = std::make_shared<Recorder>();
    std::unique_ptr<WasmBridge> bridge;
    fs::path echo_file, spin_file;

    BridgeFixture() {
        BridgeSettings s;
        s.plugin_dir = tmp.path / "plugins";
        s.plugin_data_dir = tmp.path / "data";
        s.cache_dir = tmp.path / "cache";
        s.tmp_dir = tmp.path / "tmp";
        s.default_cwd = tmp.path;
        s.executor_threads = 4;
        s.call_time_limit = 300ms;
        bridge = std::make_unique<WasmBridge>(s, out);
        echo_file = tmp.path / "echo.wasm";
        spin_file = tmp.path / "spin.wasm";
        std::ofstream(echo_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(echo_bytes().data()), static_cast<std::streamsize>(echo_bytes().size()));
        std::ofstream(spin_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(spin_bytes().data()), static_cast<std::streamsize>(spin_bytes().size()));
    }

    static RunPlugin file_plugin(const fs::path& p) {
        RunPlugin run;
        run.location.value = RunPluginLocation::File{p};
        return run;
    }

    std::uint32_t load(const fs::path& file) {
        auto id = bridge->load_plugin(file_plugin(file), 0, Size{}, std::nullopt, false, 1);
        EXPECT_TRUE(id.ok());
        EXPECT_TRUE(out->wait([&](Recorder& r) {
            return std::count(r.loaded_.begin(), r.loaded_.end(), *id) > 0 ||
                   std::any_of(r.failed_.begin(), r.failed_.end(), [&](auto& f) { return f.first == *id; });
        }));
        bridge->apply_cached_events({*id});
        return *id;
    }

    std::string last_frame_with(std::string_view needle) {
        std::string found;
        out->wait([&](Recorder& r) {
            for (auto it = r.frames_.rbegin(); it != r.frames_.rend(); ++it) {
                if (it->bytes.find(needle) != std::string::npos) {
                    found = it->bytes;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
};

TEST(WasmBridge, LoadedPluginsRenderOnResizeAndOnEvents) {
    BridgeFixture f;
    // A resize that arrives while the plugin loads is applied after it.
    auto id = f.bridge->load_plugin(BridgeFixture::file_plugin(f.echo_file), 0, Size{}, std::nullopt, false, 1);
    ASSERT_TRUE(id.ok());
    f.bridge->resize_plugin(*id, 30, 4);
    ASSERT_TRUE(f.out->wait([&](Recorder& r) { return !r.loaded_.empty(); }));
    EXPECT_TRUE(f.out->failed_.empty());
    f.bridge->apply_cached_events({*id});
    EXPECT_EQ(f.last_frame_with("4x30"), "4x30 [] nothing #0\n\rsecond line");
    EXPECT_TRUE(fs::is_directory(f.tmp.path / "data" / (std::to_string(*id) + "-1")));

    TabInfo a, b;
    a.name = "one";
    b.name = "two";
    b.active = true;
    f.bridge->update_plugins({{std::nullopt, std::nullopt, Event{ev::TabUpdate{{a, b}}}}});
    EXPECT_EQ(f.last_frame_with("tabs"), "4x30 [] tabs one two* #1\n\rsecond line");
    // Events for other plugins, other clients and kinds it did not subscribe to never reach it.
    f.bridge->update_plugins({{*id + 1, std::nullopt, Event{ev::CustomMessage{"x", ""}}},
                              {std::nullopt, 2, Event{ev::CustomMessage{"y", ""}}},
                              {std::nullopt, std::nullopt, Event{ev::Visible{true}}},
                              {*id, 1, Event{ev::CustomMessage{"z", "!"}}}});
    EXPECT_EQ(f.last_frame_with("message"), "4x30 [] message z:! #2\n\rsecond line");
    // The same size twice renders once.
    const auto before = f.out->frames_.size();
    f.bridge->resize_plugin(*id, 30, 4);
    f.bridge->update_plugins({{*id, 1, Event{ev::CustomMessage{"after", ""}}}});
    f.last_frame_with("after");
    EXPECT_EQ(f.out->frames_.size(), before + 1);
}

TEST(WasmBridge, MissingFilesFailTheLoadAndStuckPluginsAreStopped) {
    BridgeFixture f;
    auto missing = f.bridge->load_plugin(BridgeFixture::file_plugin(f.tmp.path / "missing"), 0, Size{}, std::nullopt,
                                         false, 1);
    ASSERT_TRUE(f.out->wait([](Recorder& r) { return !r.failed_.empty(); }));
    EXPECT_EQ(f.out->failed_.front().first, *missing);
    EXPECT_NE(f.out->failed_.front().second.find("failed to load plugin from disk"), std::string::npos);

    const auto spin = f.load(f.spin_file);
    f.bridge->resize_plugin(spin, 10, 1);
    EXPECT_EQ(f.last_frame_with("spinning"), "spinning");
    const auto started = std::chrono::steady_clock::now();
    f.bridge->update_plugins({{spin, std::nullopt, Event{ev::CustomMessage{"loop", ""}}}});
    EXPECT_NE(f.last_frame_with("ERROR").find("time limit exceeded"), std::string::npos);
    // Unloading stops a call in progress instead of waiting for its limit.
    f.bridge->update_plugins({{spin, std::nullopt, Event{ev::CustomMessage{"loop", ""}}}});
    f.bridge->unload_plugin(spin);
    EXPECT_TRUE(f.out->wait([&](Recorder&) { return !f.bridge->executor().has_assignment(spin); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_TRUE(f.bridge->plugin_map().targets(spin, std::nullopt).empty());
}

TEST(WasmBridge, PipesReachTheirDestinationAndReportWhenHandled) {
    BridgeFixture f;
    const auto echo = f.load(f.echo_file);
    f.bridge->resize_plugin(echo, 20, 2);
    f.last_frame_with("2x20");

    std::atomic<int> done{0};
    PipeRequest request;
    request.source = PipeRequest::Source::Cli;
    request.cli_pipe_id = "p1";
    request.name = "hello";
    request.payload = "world";
    request.args = {{"k", "v"}};
    request.destination = BridgeFixture::file_plugin(f.echo_file);
    EXPECT_EQ(f.bridge->pipe_to_plugins(request, [&] { ++done; }), 1u);
    EXPECT_EQ(f.last_frame_with("pipe hello"), "2x20 [] pipe hello:world private k=v #0\n\rsecond line");
    EXPECT_TRUE(f.out->wait([&](Recorder&) { return done == 1; }));

    request.destination.reset();
    request.name = "all";
    EXPECT_EQ(f.bridge->pipe_to_plugins(request, [&] { ++done; }), 1u);
    EXPECT_EQ(f.last_frame_with("pipe all"), "2x20 [] pipe all:world k=v #0\n\rsecond line");
    EXPECT_TRUE(f.out->wait([&](Recorder&) { return done == 2; }));

    // A reload starts the plugin afresh at the same size, under the same id.
    ASSERT_TRUE(f.bridge->reload_plugin(echo));
    EXPECT_FALSE(f.bridge->reload_plugin(echo + 100));
    ASSERT_TRUE(f.out->wait([&](Recorder& r) { return std::count(r.loaded_.begin(), r.loaded_.end(), echo) == 2; }));
    f.bridge->apply_cached_events({echo});
    f.bridge->update_plugins({{echo, std::nullopt, Event{ev::CustomMessage{"again", ""}}}});
    EXPECT_EQ(f.last_frame_with("again"), "2x20 [] message again: #1\n\rsecond line");

    // A destination that is not running releases the pipe at once.
    request.destination = BridgeFixture::file_plugin(f.spin_file);
    EXPECT_EQ(f.bridge->pipe_to_plugins(request, [&] { ++done; }), 0u);
    EXPECT_EQ(done, 3);
}

TEST(WasmBridge, LayoutReservationsLoadOnActivationOnly) {
    BridgeFixture f;
    LayoutPluginRequest request;
    request.run_plugin = BridgeFixture::file_plugin(f.echo_file);
    request.client_id = 1;
    auto ids = f.bridge->reserve_layout_plugins(7, {request, request});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_TRUE(f.bridge->release_layout_plugins(8).empty());
    EXPECT_EQ(f.bridge->activate_layout_plugins(7), ids);
    EXPECT_TRUE(f.bridge->activate_layout_plugins(7).empty());
    ASSERT_TRUE(f.out->wait([](Recorder& r) { return r.loaded_.size() == 2; }));
    auto released = f.bridge->reserve_layout_plugins(9, {request});
    EXPECT_EQ(f.bridge->release_layout_plugins(9), released);
}

#endif

}  // namespace
}  // namespace korrin::plugins
