#include "json/read_error.hpp"

namespace hy::control::json {

std::string ReadError::to_string() const {
    if (path.empty()) return message;
    std::string p;
    for (const auto& seg : path) {
        if (!p.empty() && seg.front() != '[') p += '.';
        p += seg;
    }
    return message + " at " + p;
}

ReadError ReadError::syntax(std::string message) {
    return {ReadErrorKind::Syntax, std::move(message), {}};
}

ReadError ReadError::trailing_characters() {
    return {ReadErrorKind::TrailingCharacters, "trailing characters", {}};
}

ReadError ReadError::missing_field(std::string_view key) {
    return {ReadErrorKind::MissingField, "missing field `" + std::string(key) + "`", {}};
}

ReadError ReadError::duplicate_field(std::string_view key) {
    return {ReadErrorKind::DuplicateField, "duplicate field `" + std::string(key) + "`", {}};
}

ReadError ReadError::invalid_type(std::string_view found, std::string_view expected) {
    return {ReadErrorKind::InvalidType,
            "invalid type: " + std::string(found) + ", expected " + std::string(expected),
            {}};
}

ReadError ReadError::invalid_value(std::string_view found, std::string_view expected) {
    return {ReadErrorKind::InvalidValue,
            "invalid value: " + std::string(found) + ", expected " + std::string(expected),
            {}};
}

ReadError ReadError::invalid_length(std::size_t length, std::string_view expected) {
    return {ReadErrorKind::InvalidLength,
            "invalid length " + std::to_string(length) + ", expected " + std::string(expected),
            {}};
}

ReadError ReadError::unknown_variant(std::string_view text,
                                     const std::vector<std::string_view>& expected) {
    std::string msg = "unknown variant `" + std::string(text) + "`, expected ";
    if (expected.size() == 1) {
        msg += "`" + std::string(expected[0]) + "`";
    } else {
        msg += "one of ";
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i) msg += ", ";
            msg += "`" + std::string(expected[i]) + "`";
        }
    }
    return {ReadErrorKind::UnknownVariant, std::move(msg), {}};
}

}  // namespace hy::control::json
