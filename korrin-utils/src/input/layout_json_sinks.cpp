#include <charconv>

#include "input/layout_json.hpp"

namespace korrin::layout_json {

void ByteSink::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_element_.empty()) return;
    if (has_element_.back()) out_ += ',';
    has_element_.back() = true;
}

void ByteSink::begin_object() {
    before_value();
    out_ += '{';
    has_element_.push_back(false);
}

void ByteSink::end_object() {
    out_ += '}';
    has_element_.pop_back();
}

void ByteSink::begin_array() {
    before_value();
    out_ += '[';
    has_element_.push_back(false);
}

void ByteSink::end_array() {
    out_ += ']';
    has_element_.pop_back();
}

void ByteSink::key(std::string_view name) {
    string(name);
    out_ += ':';
    after_key_ = true;
}

void ByteSink::string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    before_value();
    out_ += '"';
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (b < 0x20) {
                    out_ += "\\u00";
                    out_ += HEX[b >> 4];
                    out_ += HEX[b & 0xF];
                } else {
                    out_ += c;
                }
        }
    }
    out_ += '"';
}

void ByteSink::number(std::uint64_t n) {
    before_value();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    out_.append(buf, end);
}

void ByteSink::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void ByteSink::null() {
    before_value();
    out_ += "null";
}

void ValueSink::put(nlohmann::json value) {
    if (frames_.empty()) {
        root_ = std::move(value);
    } else if (frames_.back().value.is_array()) {
        frames_.back().value.push_back(std::move(value));
    } else {
        frames_.back().value[key_] = std::move(value);
    }
}

void ValueSink::begin_object() { frames_.push_back(Frame{nlohmann::json::object(), key_}); }
void ValueSink::begin_array() { frames_.push_back(Frame{nlohmann::json::array(), key_}); }

void ValueSink::end_object() {
    auto frame = std::move(frames_.back());
    frames_.pop_back();
    key_ = std::move(frame.key_in_parent);
    put(std::move(frame.value));
}

void ValueSink::end_array() { end_object(); }
void ValueSink::key(std::string_view name) { key_ = std::string(name); }
void ValueSink::string(std::string_view text) { put(nlohmann::json(std::string(text))); }
void ValueSink::number(std::uint64_t n) { put(nlohmann::json(n)); }
void ValueSink::boolean(bool b) { put(nlohmann::json(b)); }
void ValueSink::null() { put(nlohmann::json(nullptr)); }

}  // namespace korrin::layout_json
