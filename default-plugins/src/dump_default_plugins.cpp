#include <sys/stat.h>

#include "consts.hpp"
#include "default_plugins.hpp"
#include "platform/durable_write.hpp"

namespace hy_loom {

namespace fs = std::filesystem;

DumpOutcome dump_default_plugins(const std::optional<fs::path>& folder) {
    fs::path dir;
    if (folder) {
        dir = *folder;
    } else if (const auto& dirs = korrin::korrin_proj_dir()) {
        dir = dirs->data / "plugins";
    } else {
        return {1, "", "Could not find the data folder: no home folder is known.\n"};
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return {1, "", "Failed to create " + dir.string() + ": " + ec.message() + "\n"};
    std::string out;
    for (const auto& [key, bytes] : korrin::asset_map()) {
        const fs::path target = dir / fs::path(key).filename();
        auto written = hy::platform::write_file_durably(
            target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!written) return {1, out, "Failed to write " + target.string() + ": " + written.error().message + "\n"};
        out += "Wrote " + target.string() + "\n";
    }
    return {0, out, ""};
}

}  // namespace hy_loom
