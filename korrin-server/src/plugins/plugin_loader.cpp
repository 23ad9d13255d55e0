#include "plugins/plugin_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "consts.hpp"

namespace korrin::plugins {

namespace fs = std::filesystem;

std::vector<fs::path> plugin_candidate_paths(const fs::path& path, const fs::path& plugin_dir) {
    fs::path with_ext = path;
    with_ext.replace_extension("wasm");
    std::vector<fs::path> out{path, with_ext, plugin_dir / with_ext};
    std::vector<fs::path> unique;
    for (auto& p : out) {
        if (unique.empty() || unique.back() != p) unique.push_back(std::move(p));
    }
    return unique;
}

Result<std::vector<std::uint8_t>> read_plugin_file(const fs::path& path, std::uintmax_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Err(Error::msg(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Err(Error::msg(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return Err(Error::msg("not a regular file"));
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        return Err(Error::msg("larger than " + std::to_string(max_bytes) + " bytes"));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Err(Error::msg(std::strerror(errno)));
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            return Err(Error::msg("larger than " + std::to_string(max_bytes) + " bytes"));
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

namespace {

bool is_builtin(const PluginConfig& config) {
    return std::holds_alternative<RunPluginLocation::Korrin>(config.location.value);
}

}  // namespace

Result<std::vector<std::uint8_t>> find_plugin_bytes(const PluginConfig& config, const fs::path& plugin_dir) {
    Error chain = Error::msg("failed to load plugin from disk");
    for (const fs::path& candidate : plugin_candidate_paths(config.path, plugin_dir)) {
        if (is_builtin(config)) {
            const auto& assets = asset_map();
            auto it = assets.find((fs::path("plugins") / candidate).string());
            if (it != assets.end()) {
                spdlog::debug("Loaded plugin '{}' from internal assets", candidate.string());
                fs::path shadow = plugin_dir / candidate;
                shadow.replace_extension("wasm");
                std::error_code ec;
                if (fs::exists(shadow, ec)) {
                    spdlog::info("Plugin '{}' exists in the 'PLUGIN DIR' at '{}' but is being ignored",
                                 candidate.string(), plugin_dir.string());
                }
                return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
            }
        }
        auto read = read_plugin_file(candidate, MAX_PLUGIN_FILE_BYTES);
        if (read) {
            spdlog::debug("Loaded plugin '{}' from disk", candidate.string());
            return read;
        }
        chain = std::move(chain).context(read.error().display() + ": '" + candidate.string() + "'");
    }
    if (is_builtin(config)) {
        fs::path name = config.path;
        name.replace_extension("wasm");
        return Err(std::move(chain)
                       .context("It seems you tried to load the following builtin plugin:\nPlugin name: '" +
                                name.string() + "'\nThis is not a builtin plugin known to this version of korrin.")
                       .context("failed to load a plugin"));
    }
    return Err(std::move(chain));
}

Result<std::shared_ptr<const hy::wasm::Module>> interpret_module(const PluginConfig& config,
                                                                 const fs::path& plugin_dir, ModuleCache& cache,
                                                                 bool skip_cache) {
    if (!skip_cache) {
        std::lock_guard lock(cache.mutex);
        auto it = cache.modules.find(config.path);
        if (it != cache.modules.end()) return it->second;
    }
    auto bytes = find_plugin_bytes(config, plugin_dir);
    if (!bytes) return Err(std::move(bytes.error()));
    const auto started = std::chrono::steady_clock::now();
    auto module = hy::wasm::compile(*bytes);
    if (!module) return Err(Error::msg(module.error().full_text()));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    spdlog::info("Loaded plugin '{}' in {:.1f}ms", config.path.string(), ms);
    return *module;
}

}  // namespace korrin::plugins
