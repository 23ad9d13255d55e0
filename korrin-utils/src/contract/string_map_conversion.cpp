#include "contract/string_map_conversion.hpp"

namespace korrin::contract {

std::map<std::string, std::string> string_map_from_proto(const WireStringMap& entries) {
    std::map<std::string, std::string> out;
    for (const auto& e : entries) out.insert_or_assign(e.key(), e.value());
    return out;
}

void string_map_to_proto(const std::map<std::string, std::string>& map, WireStringMap& out) {
    for (const auto& [key, value] : map) {
        auto* e = out.Add();
        e->set_key(key);
        e->set_value(value);
    }
}

}  // namespace korrin::contract
