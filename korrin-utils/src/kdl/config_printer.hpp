// Prints a configuration document: each node's leading text verbatim in place
// of indentation, then the node in canonical form and a line break.
#pragma once

#include <string>
#include <vector>

#include "kdl/document.hpp"

namespace korrin {

std::string print_config_document(const std::vector<hy::kdl::Node>& nodes);

}  // namespace korrin
