#pragma once

// The canonical text of a node's head (type, name, entries), shared by the
// writer and by the reader, which keeps it to notice later edits.

#include <string>

#include "kdl/document.hpp"
#include "kdl/writer.hpp"

namespace hy::kdl::detail {

void append_head(std::string& out, const Node& node, const WriteOptions& options);
std::string canonical_head(const Node& node);

}  // namespace hy::kdl::detail
