#include "session_registry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "consts.hpp"
#include "ipc.hpp"

namespace hy_loom {

namespace fs = std::filesystem;

namespace {

bool answers(const fs::path& socket) {
    return korrin::ipc_connect_timeout(socket, std::chrono::seconds(1)).ok();
}

}  // namespace

std::vector<std::string> live_sessions() {
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(korrin::korrin_sock_dir(), ec)) {
        std::error_code e2;
        if (!fs::is_socket(entry.symlink_status(e2))) continue;
        if (!answers(entry.path())) continue;
        found.emplace_back(fs::last_write_time(entry.path(), e2), entry.path().filename().string());
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

bool session_exists(const std::string& name) {
    auto live = live_sessions();
    return std::find(live.begin(), live.end(), name) != live.end();
}

std::vector<std::string> resurrectable_sessions() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(korrin::korrin_session_info_cache_dir(), ec)) {
        std::error_code e2;
        if (!entry.is_directory(e2)) continue;
        if (!fs::exists(entry.path() / "session-layout.kdl", e2)) continue;
        std::string name = entry.path().filename().string();
        if (!session_exists(name)) names.push_back(name);
    }
    return names;
}

std::optional<std::string> generate_unique_session_name() {
    static const char* adjectives[] = {"amber", "brisk", "calm", "deft", "eager", "fleet", "glad", "hale",
                                       "keen", "lucid", "merry", "noble", "plucky", "quiet", "rapid", "sunny"};
    static const char* nouns[] = {"badger", "cedar", "delta", "ember", "falcon", "grove", "harbor", "island",
                                  "juniper", "lagoon", "meadow", "nebula", "otter", "pine", "quartz", "river"};
    std::random_device rd;
    auto live = live_sessions();
    auto saved = resurrectable_sessions();
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = std::string(adjectives[rd() % 16]) + "-" + nouns[rd() % 16];
        if (std::find(live.begin(), live.end(), name) == live.end() &&
            std::find(saved.begin(), saved.end(), name) == saved.end()) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> invalid_session_name(const std::string& name) {
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
        return "Session name cannot be empty. Please provide a specific session name.";
    }
    if (name == "." || name == "..") return "Invalid session name: \"" + name + "\".";
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        return "Session name cannot contain path separators.";
    }
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        return "Session name cannot contain a Windows drive prefix.";
    }
    if (name.find('\0') != std::string::npos) return "Session name cannot contain a NUL byte.";
    return std::nullopt;
}

}  // namespace hy_loom
