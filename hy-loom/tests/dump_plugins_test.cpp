#include "dump_plugins.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "consts.hpp"
#include "platform/temp_folder.hpp"

namespace hy_loom {
namespace {

namespace fs = std::filesystem;

TEST(DumpPlugins, WritesEveryEmbeddedPluginAndReportsFailures) {
    korrin::register_asset("plugins/probe.wasm", {0x00, 0x61, 0x73, 0x6d});
    auto tmp = std::move(hy::platform::TempFolder::create("dump").value());
    const fs::path target = tmp.path() / "out";
    auto done = dump_plugins(target);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "Dumping plugins to '" + target.string() + "'\n");
    std::ifstream in(target / "plugins" / "probe.wasm", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), std::string("\0asm", 4));

    // A file where the plugins folder should go.
    std::ofstream(tmp.path() / "blocked") << "x";
    auto blocked = dump_plugins(tmp.path() / "blocked");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err.rfind("failed to create folder '" + (tmp.path() / "blocked").string() + "'", 0), 0u)
        << blocked.err;
    EXPECT_NE(blocked.err.find("\n\nCaused by:\n    0: failed to create parent path\n    1: "), std::string::npos)
        << blocked.err;
}

}  // namespace
}  // namespace hy_loom
