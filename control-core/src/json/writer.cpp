#include "json/writer.hpp"

#include <charconv>

namespace hy::control::json {

void append_quoted(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(HEX[c >> 4]);
                    out.push_back(HEX[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void Writer::value_prefix() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_value_.empty()) {
        if (has_value_.back()) out_.push_back(',');
        has_value_.back() = true;
    }
}

void Writer::key(std::string_view k) {
    if (!has_value_.empty()) {
        if (has_value_.back()) out_.push_back(',');
        has_value_.back() = true;
    }
    append_quoted(out_, k);
    out_.push_back(':');
    after_key_ = true;
}

void Writer::begin_object() {
    value_prefix();
    out_.push_back('{');
    has_value_.push_back(false);
}

void Writer::end_object() {
    out_.push_back('}');
    has_value_.pop_back();
}

void Writer::begin_array() {
    value_prefix();
    out_.push_back('[');
    has_value_.push_back(false);
}

void Writer::end_array() {
    out_.push_back(']');
    has_value_.pop_back();
}

void Writer::string(std::string_view s) {
    value_prefix();
    append_quoted(out_, s);
}

void Writer::int64(std::int64_t v) {
    value_prefix();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out_.append(buf, end);
}

void Writer::uint64(std::uint64_t v) {
    value_prefix();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out_.append(buf, end);
}

void Writer::boolean(bool v) {
    value_prefix();
    out_ += v ? "true" : "false";
}

void Writer::null() {
    value_prefix();
    out_ += "null";
}

void Writer::generic(const nlohmann::json& v) {
    value_prefix();
    out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Writer::member_opt_i64(std::string_view k, const std::optional<std::int64_t>& v) {
    key(k);
    if (v) {
        int64(*v);
    } else {
        null();
    }
}

}  // namespace hy::control::json
