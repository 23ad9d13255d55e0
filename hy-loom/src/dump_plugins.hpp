// `setup --dump-plugins [DIR]`: the plugins built into this program written
// out as files, for users who want to inspect or replace them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hy_loom {

// The data folder used when --data-dir is not given: the product's data
// folder, else /usr/share/hy-loom when it exists, else the product's anyway.
std::filesystem::path default_data_dir();

struct DumpOutcome {
    std::string out;
    std::string err;
    int status = 0;
};

// Writes every embedded plugin below `target` ("plugins/<name>.wasm").
DumpOutcome dump_plugins(const std::filesystem::path& target);

}  // namespace hy_loom
