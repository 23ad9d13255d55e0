#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hy::kdl {

// A byte range of the source text: where a node, entry, value or error sits.
struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;

    std::size_t end() const { return offset + length; }
    // The text the span covers; empty when the span lies outside `source`.
    std::string_view slice(std::string_view source) const;
    bool operator==(const Span&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

// A number kept as its normalised literal ("15", "-0x1f", "1.0E+10"), so that
// values beyond 64 bits or beyond a double survive reading and writing exactly.
// Normalised means: no underscores, no leading zeros after a radix prefix,
// lower-case hex digits, and an exponent written "E" with an explicit sign.
class Number {
public:
    enum class Radix { Decimal, Hex, Octal, Binary };

    Number() : literal_("0") {}
    static Number from_int(std::int64_t v);
    static Number from_uint(std::uint64_t v);
    // Non-finite doubles have no KDL spelling; they become 0.0.
    static Number from_double(double v);
    // Reads a KDL number literal (underscores, any radix, sign); nullopt when
    // the text is not one.
    static std::optional<Number> parse(std::string_view literal);

    const std::string& literal() const { return literal_; }
    Radix radix() const;
    // An integer literal of any radix (no fraction, no exponent).
    bool is_integer() const;
    // Checked conversions: nullopt when out of range or not an integer.
    std::optional<std::int64_t> as_i64() const;
    std::optional<std::uint64_t> as_u64() const;
    // Any number as a double (may round; out of range gives infinity).
    double as_f64() const;

    bool operator==(const Number&) const = default;

private:
    explicit Number(std::string literal) : literal_(std::move(literal)) {}
    std::string literal_;
};

using Scalar = std::variant<Null, bool, Number, std::string>;

// One argument or property value, with what the source said about it.
struct Value {
    Scalar data = Null{};
    std::optional<std::string> type;  // the type annotation, e.g. (u8)
    // The value as written in the source (quotes, radix, raw-string hashes
    // and all); empty for values made in code.
    std::string repr;
    Span span;  // the literal, type annotation included

    Value() = default;
    Value(Scalar d) : data(std::move(d)) {}  // NOLINT: values read naturally
    static Value string(std::string s) { return Value(Scalar(std::move(s))); }
    static Value integer(std::int64_t v) { return Value(Scalar(Number::from_int(v))); }
    static Value floating(double v) { return Value(Scalar(Number::from_double(v))); }
    static Value boolean(bool b) { return Value(Scalar(b)); }
    static Value null() { return Value(Scalar(Null{})); }

    bool is_null() const { return std::holds_alternative<Null>(data); }
    bool is_bool() const { return std::holds_alternative<bool>(data); }
    bool is_number() const { return std::holds_alternative<Number>(data); }
    bool is_string() const { return std::holds_alternative<std::string>(data); }
    bool is_integer() const { return is_number() && std::get<Number>(data).is_integer(); }

    const std::string* as_string() const { return std::get_if<std::string>(&data); }
    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_i64() const;
    std::optional<std::uint64_t> as_u64() const;
    std::optional<double> as_f64() const;
    const Number* as_number() const { return std::get_if<Number>(&data); }
};

}  // namespace hy::kdl
