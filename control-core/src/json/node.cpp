#include "json/node.hpp"

#include <algorithm>
#include <map>

namespace hy::control::json {

const Node* Node::find(std::string_view key) const {
    const auto* obj = as_object();
    if (!obj) return nullptr;
    for (const auto& [k, v] : *obj) {
        if (k == key) return &v;
    }
    return nullptr;
}

nlohmann::json to_generic(const Node& node) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Array>) {
                nlohmann::json arr = nlohmann::json::array();
                for (const auto& e : v) arr.push_back(to_generic(e));
                return arr;
            } else if constexpr (std::is_same_v<T, Object>) {
                nlohmann::json obj = nlohmann::json::object();
                for (const auto& [k, e] : v) obj[k] = to_generic(e);
                return obj;
            } else {
                return nlohmann::json(v);
            }
        },
        node.value);
}

Node from_generic(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null:
        case T::discarded:
            return Node{};
        case T::boolean:
            return Node{value.get<bool>()};
        case T::number_integer:
            return Node{value.get<std::int64_t>()};
        case T::number_unsigned:
            return Node{value.get<std::uint64_t>()};
        case T::number_float:
            return Node{value.get<double>()};
        case T::string:
            return Node{value.get<std::string>()};
        case T::binary:
            return Node{};
        case T::array: {
            Array arr;
            arr.reserve(value.size());
            for (const auto& e : value) arr.push_back(from_generic(e));
            return Node{std::move(arr)};
        }
        case T::object: {
            Object obj;
            obj.reserve(value.size());
            for (const auto& [k, e] : value.items()) obj.emplace_back(k, from_generic(e));
            return Node{std::move(obj)};
        }
    }
    return Node{};
}

Node canonical(Node node) {
    if (auto* arr = std::get_if<Array>(&node.value)) {
        for (auto& e : *arr) e = canonical(std::move(e));
    } else if (auto* obj = std::get_if<Object>(&node.value)) {
        std::map<std::string, Node> sorted;
        for (auto& [k, v] : *obj) sorted.insert_or_assign(std::move(k), canonical(std::move(v)));
        Object out;
        out.reserve(sorted.size());
        for (auto& [k, v] : sorted) out.emplace_back(k, std::move(v));
        node.value = std::move(out);
    }
    return node;
}

std::string describe(const Node& node) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "boolean `true`" : "boolean `false`";
            } else if constexpr (std::is_same_v<T, std::int64_t> ||
                                 std::is_same_v<T, std::uint64_t>) {
                return "integer `" + std::to_string(v) + "`";
            } else if constexpr (std::is_same_v<T, double>) {
                return "floating point `" + nlohmann::json(v).dump() + "`";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return "string " + nlohmann::json(v).dump();
            } else if constexpr (std::is_same_v<T, Array>) {
                return "sequence";
            } else {
                return "map";
            }
        },
        node.value);
}

}  // namespace hy::control::json
