#include "scaffold/form.hpp"

#include <algorithm>

namespace hy::web::scaffold {

std::variant<Form, std::string> read_form(std::string_view body, std::initializer_list<std::string_view> known,
                                          std::initializer_list<std::string_view> required) {
    Form form;
    for (auto& [key, value] : http::parse_query(body)) {
        if (std::find(known.begin(), known.end(), key) == known.end()) continue;
        if (!form.fields.emplace(key, std::move(value)).second) return "duplicate field `" + key + "`";
    }
    for (auto name : required) {
        if (!form.fields.count(name)) return "missing field `" + std::string(name) + "`";
    }
    return form;
}

http::Response form_refusal(const std::string& reason) {
    return http::Response::text(422, "Failed to deserialize form body: " + reason);
}

bool has_control_character(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace hy::web::scaffold
