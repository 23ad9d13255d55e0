#include "session_configuration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "bus_recorder.hpp"
#include "config_watchers.hpp"
#include "platform/temp_folder.hpp"

namespace korrin::session_configuration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Session {
    testing::BusRecorder rec;
    SharedSessionData data = std::make_shared<Shared<std::unique_ptr<SessionMetaData>>>();
    Session() {
        auto meta = std::make_unique<SessionMetaData>();
        meta->senders = rec.senders;
        meta->session_configuration.runtime_config[1] = Config{};
        meta->session_configuration.runtime_config[2] = Config{};
        data->value = std::move(meta);
    }
    Config& runtime(ClientId c) { return data->value->session_configuration.runtime_config[c]; }
    std::size_t screen_reconfigures() { return rec.screen_sent<screen_instr::Reconfigure>().size(); }
};

TEST(SessionConfiguration, UnsetOptionsGiveTheDefaultsOfTheScreen) {
    auto p = reconfigure_params(4, Config{});
    EXPECT_EQ(p.client_id, 4);
    EXPECT_TRUE(p.pane_frames && p.copy_on_select && p.auto_layout && p.stacked_resize && p.advanced_mouse_actions &&
                p.mouse_hover_effects && p.visual_bell);
    EXPECT_FALSE(p.simplified_ui || p.focus_follows_mouse || p.mouse_click_through);
    Config dark;
    dark.options.theme_dark = "missing";
    EXPECT_FALSE(reconfigure_params(4, dark).host_theme_dark.has_value());
}

TEST(SessionConfiguration, ReconfigureChangesOneClientAndPropagatesOnlyAChange) {
    Session s;
    server_instr::Reconfigure same{1, "", false};
    reconfigure(s.data, same);
    EXPECT_EQ(s.screen_reconfigures(), 0u) << "an equal configuration is not handed on";

    server_instr::Reconfigure frames{1, "pane_frames false\n", false};
    reconfigure(s.data, frames);
    EXPECT_EQ(s.runtime(1).options.pane_frames, std::optional<bool>(false));
    EXPECT_EQ(s.runtime(2).options.pane_frames, std::nullopt);
    EXPECT_EQ(s.screen_reconfigures(), 1u);
    EXPECT_EQ(s.rec.plugin_sent<plugin_instr::Reconfigure>().size(), 1u);
    EXPECT_EQ(s.rec.pty_sent<pty_instr::Reconfigure>().size(), 1u);

    server_instr::Reconfigure broken{1, "keybinds {", false};
    reconfigure(s.data, broken);
    EXPECT_EQ(s.runtime(1).options.pane_frames, std::optional<bool>(false)) << "a text that does not parse changes nothing";

    // Saving without a known file tells the plugins and keeps the entry.
    server_instr::Reconfigure save{1, "pane_frames true\n", true};
    reconfigure(s.data, save);
    EXPECT_EQ(s.rec.plugin_sent<plugin_instr::FailedToWriteConfigToDisk>().size(), 1u);
    EXPECT_EQ(s.runtime(1).options.pane_frames, std::optional<bool>(true));
}

TEST(SessionConfiguration, TheFilesContentReachesEveryClientThatDiffers) {
    Session s;
    Config file;
    file.options.pane_frames = false;
    s.runtime(2) = file;
    config_written_to_disk(s.data, file);
    EXPECT_EQ(s.runtime(1), file);
    EXPECT_EQ(s.screen_reconfigures(), 1u) << "client 2 already had it";
    EXPECT_EQ(s.rec.plugin_sent<plugin_instr::DetectPluginConfigChanges>().size(), 1u)
        << "a change from the file asks the plugins to look at their configuration";
}

// Replaced whole, as editors save, so a scan never sees a half-written file.
void replace_file(const fs::path& path, const std::string& text) {
    const fs::path tmp = path.string() + ".new";
    std::ofstream(tmp) << text;
    fs::rename(tmp, path);
}

TEST(ConfigWatchers, FileChangesAreReadAfterTheySettle) {
    auto tmp = std::move(hy::platform::TempFolder::create("watch").value());
    const fs::path file = tmp.path() / "config.kdl";
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::mutex mu;
    std::vector<Config> seen;
    config_watchers::Timing fast{20ms, 5ms, 20ms};
    std::thread watcher([&] {
        config_watchers::watch_config_file_changes(
            file,
            [&](Config c) {
                std::lock_guard l(mu);
                seen.push_back(std::move(c));
            },
            stop, fast);
    });
    auto count = [&] {
        std::lock_guard l(mu);
        return seen.size();
    };
    auto wait_for = [&](std::size_t n) {
        for (int i = 0; i < 500 && count() < n; ++i) std::this_thread::sleep_for(10ms);
        return count();
    };
    auto last_frames = [&] {
        std::lock_guard l(mu);
        return seen.back().options.pane_frames;
    };
    // Missing at first: the watch starts once the file exists, and reports
    // changes from then on.
    std::this_thread::sleep_for(50ms);
    replace_file(file, "pane_frames false\n");
    std::this_thread::sleep_for(100ms);
    const auto start = count();
    replace_file(file, "pane_frames true\n");
    ASSERT_EQ(wait_for(start + 1), start + 1);
    EXPECT_EQ(last_frames(), std::optional<bool>(true));

    replace_file(file, "keybinds {\n");  // does not load: nothing is sent
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(count(), start + 1);
    replace_file(file, "pane_frames false\n");
    ASSERT_EQ(wait_for(start + 2), start + 2);
    EXPECT_EQ(last_frames(), std::optional<bool>(false));
    stop->store(true);
    watcher.join();
}

TEST(ConfigWatchers, FingerprintsSeeChangesBelowAFolderWithoutFollowingLinks) {
    auto tmp = std::move(hy::platform::TempFolder::create("watch").value());
    fs::create_directories(tmp.path() / "layouts" / "sub");
    auto a = config_watchers::fingerprint(tmp.path() / "layouts", true);
    std::ofstream(tmp.path() / "layouts" / "sub" / "x.kdl") << "layout {}";
    auto b = config_watchers::fingerprint(tmp.path() / "layouts", true);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    fs::create_directory_symlink("/", tmp.path() / "layouts" / "root");
    auto c = config_watchers::fingerprint(tmp.path() / "layouts", true);
    ASSERT_TRUE(c);
    EXPECT_LT(c->size(), b->size() + 4096) << "a link to / is not walked";
    EXPECT_FALSE(config_watchers::fingerprint(tmp.path() / "missing", true));
}

}  // namespace
}  // namespace korrin::session_configuration
