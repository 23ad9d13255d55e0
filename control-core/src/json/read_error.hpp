#pragma once
// Why a record could not be read: the kind, the reader's message, and the
// keys leading to the failing value (outermost first).

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace hy::control::json {

enum class ReadErrorKind {
    Syntax,
    TrailingCharacters,
    MissingField,
    DuplicateField,
    InvalidType,
    InvalidValue,
    InvalidLength,
    UnknownVariant,
};

struct ReadError {
    ReadErrorKind kind = ReadErrorKind::Syntax;
    std::string message;
    std::vector<std::string> path;

    // The message followed by the path, e.g. "missing field `role` at operator_agent".
    std::string to_string() const;

    static ReadError syntax(std::string message);
    static ReadError trailing_characters();
    static ReadError missing_field(std::string_view key);
    static ReadError duplicate_field(std::string_view key);
    static ReadError invalid_type(std::string_view found, std::string_view expected);
    static ReadError invalid_value(std::string_view found, std::string_view expected);
    static ReadError invalid_length(std::size_t length, std::string_view expected);
    static ReadError unknown_variant(std::string_view text, const std::vector<std::string_view>& expected);
};

template <class T>
using ReadResult = Result<T, ReadError>;

inline Unexpected<ReadError> fail_read(ReadError e) { return Unexpected<ReadError>{std::move(e)}; }

// Prefixes a key (or "[n]") to the path of a failure coming up from a nested value.
inline ReadError at(ReadError e, std::string segment) {
    e.path.insert(e.path.begin(), std::move(segment));
    return e;
}

}  // namespace hy::control::json
