#pragma once
// Compact JSON text written straight into a growing buffer: no white space,
// keys in the order the caller writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hy::control::json {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Starts a member of the enclosing object: separator, key and colon.
    void key(std::string_view k);

    void string(std::string_view s);
    void int64(std::int64_t v);
    void uint64(std::uint64_t v);
    void boolean(bool v);
    void null();
    void generic(const nlohmann::json& v);

    // Member helpers.
    void member(std::string_view k, std::string_view s) { key(k); string(s); }
    void member_bool(std::string_view k, bool v) { key(k); boolean(v); }
    void member_i64(std::string_view k, std::int64_t v) { key(k); int64(v); }
    void member_u64(std::string_view k, std::uint64_t v) { key(k); uint64(v); }
    // Writes null when absent.
    void member_opt_i64(std::string_view k, const std::optional<std::int64_t>& v);
    void member_if_not_empty(std::string_view k, std::string_view s) {
        if (!s.empty()) member(k, s);
    }

    std::string& buffer() { return out_; }

private:
    void value_prefix();

    std::string& out_;
    // One entry per open container: whether a value was already written in it.
    std::vector<bool> has_value_;
    bool after_key_ = false;
};

// Appends `s` as a quoted, escaped JSON string.
void append_quoted(std::string& out, std::string_view s);

// A record's compact text, through its `write_json(Writer&, const T&)`.
template <class T>
std::string to_json_text(const T& v) {
    std::string out;
    Writer w(out);
    write_json(w, v);
    return out;
}

// A record as a generic value: the same keys and omissions as its text, held
// with keys in ascending byte order.
template <class T>
nlohmann::json to_json_value(const T& v) {
    return nlohmann::json::parse(to_json_text(v));
}

}  // namespace hy::control::json
