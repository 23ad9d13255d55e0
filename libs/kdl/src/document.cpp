#include "kdl/document.hpp"

#include <algorithm>
#include <unordered_map>

namespace hy::kdl {

std::vector<const Value*> Node::arguments() const {
    std::vector<const Value*> out;
    for (const auto& e : entries) {
        if (!e.is_property()) out.push_back(&e.value);
    }
    return out;
}

const Value* Node::argument(std::size_t index) const {
    for (const auto& e : entries) {
        if (e.is_property()) continue;
        if (index == 0) return &e.value;
        --index;
    }
    return nullptr;
}

std::size_t Node::argument_count() const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.is_property(); }));
}

const Entry* Node::property_entry(std::string_view key) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->is_property() && *it->name == key) return &*it;
    }
    return nullptr;
}

const Value* Node::property(std::string_view key) const {
    const Entry* e = property_entry(key);
    return e ? &e->value : nullptr;
}

std::vector<const Entry*> Node::properties() const {
    std::unordered_map<std::string_view, const Entry*> last;
    for (const auto& e : entries) {
        if (e.is_property()) last[*e.name] = &e;
    }
    std::vector<const Entry*> out;
    for (const auto& e : entries) {
        if (e.is_property() && last[*e.name] == &e) out.push_back(&e);
    }
    return out;
}

const Node* Node::child(std::string_view child_name) const {
    if (!children) return nullptr;
    for (const auto& c : *children) {
        if (c.name == child_name) return &c;
    }
    return nullptr;
}

Node* Node::child(std::string_view child_name) {
    return const_cast<Node*>(static_cast<const Node&>(*this).child(child_name));
}

const std::vector<Node>& Node::child_nodes() const {
    static const std::vector<Node> none;
    return children ? *children : none;
}

Node& Node::add_argument(Value v) {
    entries.push_back(Entry::argument(std::move(v)));
    return *this;
}

Node& Node::set_property(std::string key, Value v) {
    std::erase_if(entries, [&](const Entry& e) { return e.is_property() && *e.name == key; });
    entries.push_back(Entry::property(std::move(key), std::move(v)));
    return *this;
}

Node& Node::add_child(Node child) {
    if (!children) children.emplace();
    children->push_back(std::move(child));
    return *this;
}

const Node* Document::node(std::string_view name) const {
    for (const auto& n : nodes) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

Node* Document::node(std::string_view name) {
    return const_cast<Node*>(static_cast<const Document&>(*this).node(name));
}

}  // namespace hy::kdl
