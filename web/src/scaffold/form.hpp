#pragma once
// URL-encoded request bodies read into named fields: a field given twice,
// or a required one missing, refuses the request before a handler acts.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "http/message.hpp"

namespace hy::web::scaffold {

struct Form {
    std::map<std::string, std::string, std::less<>> fields;
    const std::string& at(std::string_view name) const { return fields.find(name)->second; }
    std::optional<std::string> get(std::string_view name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Only the names in `known` are kept; `required` must all be there.
std::variant<Form, std::string> read_form(std::string_view body, std::initializer_list<std::string_view> known,
                                          std::initializer_list<std::string_view> required);

// The form extractor's refusal.
http::Response form_refusal(const std::string& reason);

// Whether a text holds a control character (a line feed, say), which
// could start a new line in a plan file or log.
bool has_control_character(std::string_view text);

}  // namespace hy::web::scaffold
