#pragma once
// A synthetic control-plane home: runs of every source kind and an event
// log split into retained segments and the active file.

#include <cstddef>
#include <filesystem>

namespace bench {

struct HomeShape {
    std::size_t runs = 1000;
    std::size_t event_lines = 200000;
    std::size_t segments = 5;  // the last one is the active file
};

void build_synthetic_home(const std::filesystem::path& home, const HomeShape& shape);

}  // namespace bench
