#pragma once

#include <string>
#include <vector>

#include "input/layout.hpp"

namespace korrin::testing_util {

inline TiledPaneLayout named(std::string name, std::vector<TiledPaneLayout> children = {}) {
    TiledPaneLayout n;
    n.name = std::move(name);
    n.children = std::move(children);
    return n;
}

}  // namespace korrin::testing_util
