#include "main/collector.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <text/rfc3339.hpp>

namespace hy::web::hub {

namespace fs = std::filesystem;

namespace {

fs::path stamp_path(const fs::path& home) { return home / "telemetry" / ".collect-local.json"; }

// The stamp is a few dozen bytes; anything larger is not ours.
constexpr std::size_t MAX_STAMP_BYTES = 4096;

// No usage projection is linked into this server yet: the turn says so
// instead of pretending to have collected.
CollectOutcome no_collection(const fs::path&) { return {false, "unavailable", "usage projection not available"}; }

}  // namespace

bool collection_is_recent(const fs::path& home, std::uint64_t interval_s) {
    int fd = ::open(stamp_path(home).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= MAX_STAMP_BYTES) {
        text.resize(static_cast<std::size_t>(st.st_size));
        ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("collected_at") || !j["collected_at"].is_string()) return false;
    auto at = hy::control::text::parse_rfc3339(j["collected_at"].get<std::string>());
    if (!at) return false;
    auto age = hy::control::text::now_utc() - *at;
    return age >= std::chrono::nanoseconds(0) && age < std::chrono::seconds(interval_s);
}

void write_collection_stamp(const fs::path& home) {
    std::error_code ec;
    fs::create_directories(home / "telemetry", ec);
    nlohmann::json j{{"collected_at", hy::control::text::format_rfc3339_utc(hy::control::text::now_utc())}};
    fs::path tmp = stamp_path(home);
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << j.dump();
    }
    fs::rename(tmp, stamp_path(home), ec);
}

CollectOutcome collect_turn(const fs::path& control_plane, std::uint64_t interval_s, const CollectFn& collect) {
    fs::path home = control_plane.parent_path();
    if (collection_is_recent(home, interval_s)) return {false, "skipped", "recent collection exists"};
    CollectOutcome outcome = collect(control_plane);
    if (outcome.started) write_collection_stamp(home);
    return outcome;
}

void spawn_local_usage_collector(fs::path control_plane, std::uint64_t interval_s) {
    std::thread([control_plane = std::move(control_plane), interval_s] {
        pthread_setname_np(pthread_self(), "usage-collector");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        while (true) {
            try {
                collect_turn(control_plane, interval_s, no_collection);
            } catch (...) {
                // One failed turn never ends the collector.
            }
            std::this_thread::sleep_for(std::chrono::seconds(interval_s));
        }
    }).detach();
}

}  // namespace hy::web::hub
