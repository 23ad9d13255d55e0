// An action node of a `bind` block kept as written. The key-binding model is
// generic over its action type; the configuration holds actions in this form
// so that bindings read, compare and write back faithfully.
#pragma once

#include <optional>
#include <string>

#include "input/config_error.hpp"
#include "input/options.hpp"
#include "kdl/document.hpp"

namespace korrin {

struct RawAction {
    hy::kdl::Node node;
    std::string canonical;  // the node's canonical text, for equality

    static ConfigResult<RawAction> from_node(const hy::kdl::Node& node, const Options& options);
    std::optional<hy::kdl::Node> to_kdl() const { return node; }
    friend bool operator==(const RawAction& a, const RawAction& b) { return a.canonical == b.canonical; }
};

}  // namespace korrin
