#include "config_watchers.hpp"

#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include <thread>

#include "errors.hpp"
#include "input/layout.hpp"
#include "plugins/plugin_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin::config_watchers {

namespace fs = std::filesystem;

namespace {

void append_stat(std::string& out, const fs::path& path, const struct stat& st) {
    out += path.string();
    out += '|' + std::to_string(st.st_ino) + '|' + std::to_string(st.st_size) + '|' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '|' +
           std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec) + '\n';
}

// Sleeps in short steps so that a raised stop flag is seen soon.
bool sleep_unless_stopped(const Stop& stop, std::chrono::milliseconds total) {
    const auto end = std::chrono::steady_clock::now() + total;
    while (!stop->load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
    return false;
}

// Waits until the path exists; false when stopped meanwhile.
bool wait_for(const fs::path& path, const Stop& stop, const Timing& timing) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return true;
        if (!sleep_unless_stopped(stop, timing.missing)) return false;
    }
}

// Watches `path` by fingerprint; calls `changed` after each settled change.
void poll(const fs::path& path, bool recursive, const std::function<void()>& changed, const Stop& stop,
          const Timing& timing) {
    while (wait_for(path, stop, timing)) {
        auto last = fingerprint(path, recursive);
        while (last) {
            if (!sleep_unless_stopped(stop, timing.scan)) return;
            auto now = fingerprint(path, recursive);
            if (!now) break;  // removed: wait for it to come back
            if (*now == *last) continue;
            if (!sleep_unless_stopped(stop, timing.settle)) return;
            last = fingerprint(path, recursive);
            if (!last) break;
            changed();
        }
    }
}

}  // namespace

std::optional<std::string> fingerprint(const fs::path& path, bool recursive) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    std::string out;
    append_stat(out, path, st);
    if (!recursive || !S_ISDIR(st.st_mode)) return out;
    std::error_code ec;
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && seen < MAX_LAYOUT_ENTRIES; it.increment(ec), ++seen) {
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) == 0) append_stat(out, it->path(), entry);
    }
    return out;
}

void watch_config_file_changes(fs::path file, std::function<void(Config)> on_config, Stop stop, Timing timing) {
    poll(
        file, false,
        [&] {
            auto config = Config::try_from(ConfigArgs{file, std::nullopt, false});
            if (config) on_config(std::move(*config));
        },
        stop, timing);
}

void watch_layout_dir_changes(fs::path dir, std::function<void()> on_change, Stop stop, Timing timing) {
    poll(dir, true, on_change, stop, timing);
}

void report_changes_in_config_file(fs::path file, ThreadSenders senders, Stop stop) {
    std::thread([file = std::move(file), senders = std::move(senders), stop = std::move(stop)] {
        set_current_thread_name("config_watch");
        watch_config_file_changes(
            file,
            [&](Config config) {
                (void)senders.send_to_server(server_instr::ConfigWrittenToDisk{std::make_shared<Config>(std::move(config))});
            },
            stop);
    }).detach();
}

void report_changes_in_layout_dir(fs::path dir, std::optional<std::string> default_layout, ThreadSenders senders,
                                  Stop stop) {
    std::thread([dir = std::move(dir), default_layout = std::move(default_layout), senders = std::move(senders),
                 stop = std::move(stop)] {
        set_current_thread_name("layout_watch");
        watch_layout_dir_changes(
            dir,
            [&] {
                auto [layouts, with_errors] = Layout::list_available_layouts(dir, default_layout);
                (void)senders.send_to_plugin(plugin_instr::LayoutListUpdate{layouts, with_errors});
                (void)senders.send_to_screen(screen_instr::UpdateAvailableLayouts{std::move(layouts), std::move(with_errors)});
            },
            stop);
    }).detach();
}

}  // namespace korrin::config_watchers
