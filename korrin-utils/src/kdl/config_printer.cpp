#include "kdl/config_printer.hpp"

#include <algorithm>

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
        const bool one_line = node.name == "bind" && node.children &&
                              std::none_of(node.children->begin(), node.children->end(),
                                           [](const hy::kdl::Node& c) { return c.children.has_value(); });
        if (one_line) {
            // A binding of plain actions reads best on the line of its keys.
            out += " { ";
            for (const auto& action : *node.children) {
                hy::kdl::Node plain = action;
                plain.format.reset();
                std::string a = hy::kdl::write(plain);
                while (!a.empty() && a.back() == '\n') a.pop_back();
                out += a + "; ";
            }
            out += '}';
        } else if (node.children) {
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
