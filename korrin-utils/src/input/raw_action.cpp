#include "input/raw_action.hpp"

#include "kdl/writer.hpp"

namespace korrin {

namespace {

void strip_format(hy::kdl::Node& n) {
    n.format.reset();
    if (n.children) {
        for (auto& c : *n.children) strip_format(c);
    }
}

}  // namespace

ConfigResult<RawAction> RawAction::from_node(const hy::kdl::Node& node, const Options&) {
    RawAction a{node, {}};
    strip_format(a.node);
    hy::kdl::WriteOptions options;
    options.keep_format = false;
    a.canonical = hy::kdl::write(a.node, options);
    return a;
}

}  // namespace korrin
