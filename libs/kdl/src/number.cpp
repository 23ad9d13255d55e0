#include <charconv>
#include <cmath>
#include <limits>

#include "kdl/value.hpp"

namespace hy::kdl {
namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Digits of `base` separated by '_', the first one a digit; appends them
// without underscores. Returns the position after the run, or npos when the
// run does not start with a digit.
std::size_t take_digits(std::string_view s, std::size_t i, int base, bool allow_underscore,
                        std::string& out) {
    if (i >= s.size() || digit_value(s[i]) >= base) return std::string_view::npos;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '_' && allow_underscore) {
            ++i;
        } else if (digit_value(c) < base) {
            out += c;
            ++i;
        } else {
            break;
        }
    }
    return i;
}

std::string strip_leading_zeros(std::string digits) {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    return digits.substr(first);
}

struct Parts {
    bool negative = false;
    Number::Radix radix = Number::Radix::Decimal;
    std::string_view digits;  // after sign and prefix
};

Parts split(const std::string& lit) {
    Parts p;
    std::string_view s = lit;
    if (!s.empty() && s[0] == '-') {
        p.negative = true;
        s.remove_prefix(1);
    }
    if (s.size() > 2 && s[0] == '0') {
        switch (s[1]) {
            case 'x': p.radix = Number::Radix::Hex; break;
            case 'o': p.radix = Number::Radix::Octal; break;
            case 'b': p.radix = Number::Radix::Binary; break;
            default: break;
        }
        if (p.radix != Number::Radix::Decimal) s.remove_prefix(2);
    }
    p.digits = s;
    return p;
}

int base_of(Number::Radix r) {
    switch (r) {
        case Number::Radix::Decimal: return 10;
        case Number::Radix::Hex: return 16;
        case Number::Radix::Octal: return 8;
        case Number::Radix::Binary: return 2;
    }
    return 10;
}

// Magnitude of an integer literal, nullopt beyond 64 bits.
std::optional<std::uint64_t> magnitude(const Parts& p) {
    const std::uint64_t base = static_cast<std::uint64_t>(base_of(p.radix));
    std::uint64_t v = 0;
    for (char c : p.digits) {
        const auto d = static_cast<std::uint64_t>(digit_value(c));
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) return std::nullopt;
        v = v * base + d;
    }
    return v;
}

}  // namespace

Number Number::from_int(std::int64_t v) { return Number(std::to_string(v)); }
Number Number::from_uint(std::uint64_t v) { return Number(std::to_string(v)); }

Number Number::from_double(double v) {
    if (!std::isfinite(v)) return Number("0.0");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    if (e == std::string::npos) {
        if (s.find('.') == std::string::npos) s += ".0";
        return Number(s);
    }
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    std::string sign = "+";
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        if (exp[0] == '-') sign = "-";
        exp.erase(0, 1);
    }
    if (mant.find('.') == std::string::npos) mant += ".0";
    return Number(mant + "E" + sign + strip_leading_zeros(exp));
}

std::optional<Number> Number::parse(std::string_view s) {
    std::size_t i = 0;
    std::string out;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') out += '-';
        ++i;
    }
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'o' || s[i + 1] == 'b')) {
        const char kind = s[i + 1];
        const int base = kind == 'x' ? 16 : kind == 'o' ? 8 : 2;
        std::string digits;
        i = take_digits(s, i + 2, base, true, digits);
        if (i != s.size()) return std::nullopt;
        for (char& c : digits) {
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        }
        out += '0';
        out += kind;
        out += strip_leading_zeros(digits);
        return Number(out);
    }
    std::string whole;
    i = take_digits(s, i, 10, true, whole);
    if (i == std::string_view::npos) return std::nullopt;
    out += strip_leading_zeros(whole);
    if (i < s.size() && s[i] == '.') {
        // Fraction digits carry no separators, unlike the whole part and exponent.
        std::string frac;
        i = take_digits(s, i + 1, 10, false, frac);
        if (i == std::string_view::npos) return std::nullopt;
        out += '.';
        out += frac;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        char sign = '+';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++];
        std::string exp;
        i = take_digits(s, i, 10, true, exp);
        if (i == std::string_view::npos) return std::nullopt;
        out += 'E';
        out += sign;
        out += strip_leading_zeros(exp);
    }
    if (i != s.size()) return std::nullopt;
    return Number(out);
}

Number::Radix Number::radix() const { return split(literal_).radix; }

bool Number::is_integer() const {
    const Parts p = split(literal_);
    if (p.radix != Radix::Decimal) return true;
    return p.digits.find_first_of(".E") == std::string_view::npos;
}

std::optional<std::int64_t> Number::as_i64() const {
    if (!is_integer()) return std::nullopt;
    const Parts p = split(literal_);
    const auto m = magnitude(p);
    if (!m) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (p.negative) {
        if (*m > max + 1) return std::nullopt;
        return *m == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*m);
    }
    if (*m > max) return std::nullopt;
    return static_cast<std::int64_t>(*m);
}

std::optional<std::uint64_t> Number::as_u64() const {
    if (!is_integer()) return std::nullopt;
    const Parts p = split(literal_);
    const auto m = magnitude(p);
    if (!m || (p.negative && *m != 0)) return std::nullopt;
    return m;
}

double Number::as_f64() const {
    const Parts p = split(literal_);
    if (p.radix == Radix::Decimal) {
        double v = 0;
        const auto res = std::from_chars(literal_.data(), literal_.data() + literal_.size(), v);
        if (res.ec == std::errc::result_out_of_range) {
            const bool tiny = literal_.find("E-") != std::string::npos;
            v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            return p.negative ? -v : v;
        }
        return v;
    }
    long double v = 0;
    const int base = base_of(p.radix);
    for (char c : p.digits) v = v * base + digit_value(c);
    return static_cast<double>(p.negative ? -v : v);
}

std::string_view Span::slice(std::string_view source) const {
    if (offset > source.size() || length > source.size() - offset) return {};
    return source.substr(offset, length);
}

std::optional<bool> Value::as_bool() const {
    if (const auto* b = std::get_if<bool>(&data)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
    if (const auto* n = as_number()) return n->as_i64();
    return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
    if (const auto* n = as_number()) return n->as_u64();
    return std::nullopt;
}

std::optional<double> Value::as_f64() const {
    if (const auto* n = as_number()) return n->as_f64();
    return std::nullopt;
}

}  // namespace hy::kdl
