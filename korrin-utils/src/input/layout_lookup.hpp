// The built-in layout texts that are handed out on their own; the lookup of
// layouts by path, name, folder, URL or reference is part of `Layout`.
#pragma once

#include <string>

#include "input/layout.hpp"

namespace korrin {

std::string stringified_classic_from_assets();
std::string stringified_classic_swap_from_assets();
std::string stringified_welcome_from_assets();
std::string stringified_ruvazur_swap_from_assets();
std::string stringified_hy_workflow_from_assets();
std::string stringified_hy_research_from_assets();

}  // namespace korrin
