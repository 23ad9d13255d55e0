#include "dump_plugins.hpp"

#include <cstring>
#include <fstream>

#include "consts.hpp"

namespace hy_loom {

namespace fs = std::filesystem;

fs::path default_data_dir() {
    const auto& proj = korrin::korrin_proj_dir();
    std::optional<fs::path> product;
    if (proj) product = proj->data;
    std::error_code ec;
    if (product && fs::exists(*product, ec)) return *product;
    const fs::path system = fs::path("/usr") / "share/hy-loom";
    if (fs::exists(system, ec)) return system;
    return product.value_or(system);
}

DumpOutcome dump_plugins(const fs::path& target) {
    DumpOutcome o;
    o.out = "Dumping plugins to '" + target.string() + "'\n";
    for (const auto& [key, bytes] : korrin::asset_map()) {
        const fs::path dest = target / key;
        const fs::path parent = dest.parent_path();
        auto fail = [&](const std::string& wrap, const std::vector<std::string>& causes) {
            o.err = wrap + "\n\nCaused by:\n";
            if (causes.size() == 1) {
                o.err += "    " + causes.front() + "\n";
            } else {
                for (std::size_t i = 0; i < causes.size(); ++i) {
                    std::string n = std::to_string(i);
                    o.err += std::string(5 - std::min<std::size_t>(5, n.size()), ' ') + n + ": " + causes[i] + "\n";
                }
            }
            o.status = 1;
        };
        if (parent.empty()) {
            fail("failed to create folder '" + target.string() + "' to dump plugin '" + dest.string() + "' to",
                 {"failed to acquire parent path of '" + dest.string() + "'"});
            return o;
        }
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            fail("failed to create folder '" + target.string() + "' to dump plugin '" + dest.string() + "' to",
                 {"failed to create parent path", ec.message()});
            return o;
        }
        std::ofstream file(dest, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            fail("failed to dump builtin plugin '" + key + "'", {std::strerror(errno)});
            return o;
        }
    }
    return o;
}

}  // namespace hy_loom
