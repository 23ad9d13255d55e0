#include "kdl/kdl_util.hpp"

namespace korrin::kdlu {

const Node* first_named(const std::vector<Node>& nodes, std::string_view name) {
    for (const auto& n : nodes) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

const Value* first_entry_value(const Node& n) { return n.entries.empty() ? nullptr : &n.entries.front().value; }

std::optional<std::int64_t> int_bits(const Value& v) {
    const auto* num = v.as_number();
    if (num == nullptr || !num->is_integer()) return std::nullopt;
    if (auto i = num->as_i64()) return i;
    if (auto u = num->as_u64()) return static_cast<std::int64_t>(*u);
    // Wider than 64 bits: keep the low-order bits of the magnitude.
    std::string lit = num->literal();
    bool negative = !lit.empty() && lit[0] == '-';
    if (!lit.empty() && (lit[0] == '-' || lit[0] == '+')) lit.erase(0, 1);
    unsigned base = 10;
    if (lit.starts_with("0x")) {
        base = 16;
        lit.erase(0, 2);
    } else if (lit.starts_with("0o")) {
        base = 8;
        lit.erase(0, 2);
    } else if (lit.starts_with("0b")) {
        base = 2;
        lit.erase(0, 2);
    }
    std::uint64_t acc = 0;
    for (char c : lit) {
        unsigned d = c >= 'a' ? static_cast<unsigned>(c - 'a' + 10) : static_cast<unsigned>(c - '0');
        acc = acc * base + d;
    }
    if (negative) acc = ~acc + 1;
    return static_cast<std::int64_t>(acc);
}

std::optional<std::int64_t> first_int(const Node& n) {
    const Value* v = first_entry_value(n);
    return v ? int_bits(*v) : std::nullopt;
}

std::optional<std::string> first_string(const Node& n) {
    const Value* v = first_entry_value(n);
    if (v == nullptr || v->as_string() == nullptr) return std::nullopt;
    return *v->as_string();
}

std::optional<bool> first_bool(const Node& n) {
    const Value* v = first_entry_value(n);
    return v ? v->as_bool() : std::nullopt;
}

const Value* first_property(const Node& n, std::string_view name) {
    for (const auto& e : n.entries) {
        if (e.name && *e.name == name) return &e.value;
    }
    return nullptr;
}

const Value* first_argument(const Node& n) {
    for (const auto& e : n.entries) {
        if (!e.name) return &e.value;
    }
    return nullptr;
}

Node node(std::string name) { return Node(std::move(name)); }

Node node_with(std::string name, Value v) {
    Node n(std::move(name));
    n.add_argument(std::move(v));
    return n;
}

Node int_node(std::string name, std::int64_t v) { return node_with(std::move(name), Value::integer(v)); }
Node bool_node(std::string name, bool v) { return node_with(std::move(name), Value::boolean(v)); }
Node string_node(std::string name, std::string v) { return node_with(std::move(name), Value::string(std::move(v))); }

Node block(std::string name) {
    Node n(std::move(name));
    n.children = std::vector<Node>{};
    return n;
}

}  // namespace korrin::kdlu
