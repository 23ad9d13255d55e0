#include "kdl/config_printer.hpp"

#include "kdl/writer.hpp"

namespace korrin {

namespace {

void print_nodes(std::string& out, const std::vector<hy::kdl::Node>& nodes, std::size_t depth) {
    for (const auto& node : nodes) {
        if (node.format && !node.format->leading.empty()) {
            out += node.format->leading;
        } else {
            out.append(depth * 4, ' ');
        }
        hy::kdl::Node head = node;
        head.children.reset();
        head.format.reset();
        std::string text = hy::kdl::write(head);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out += text;
        if (node.children) {
            out += " {\n";
            print_nodes(out, *node.children, depth + 1);
            out.append(depth * 4, ' ');
            out += '}';
        }
        out += '\n';
    }
}

}  // namespace

std::string print_config_document(const std::vector<hy::kdl::Node>& nodes) {
    std::string out;
    print_nodes(out, nodes, 0);
    return out;
}

}  // namespace korrin
