#include "scaffold/strict_json.hpp"

#include <algorithm>

namespace hy::control::scaffold {

using nlohmann::json;

std::string escape_pointer_token(const std::string& token) {
    std::string out;
    for (char c : token) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

namespace {

// Builds the value like the library's own parser and notes repeated keys
// with the pointer of their object.
class RepeatTracker : public nlohmann::json_sax<json> {
public:
    explicit RepeatTracker(StrictDocument& doc) : doc_(doc), builder_(doc.value, true) {}

    bool null() override { next_child(); return builder_.null(); }
    bool boolean(bool v) override { next_child(); return builder_.boolean(v); }
    bool number_integer(number_integer_t v) override { next_child(); return builder_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override { next_child(); return builder_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) override { next_child(); return builder_.number_float(v, s); }
    bool string(string_t& v) override { next_child(); return builder_.string(v); }
    bool binary(binary_t& v) override { next_child(); return builder_.binary(v); }

    bool start_object(std::size_t n) override {
        std::string ptr = child_pointer();
        stack_.push_back({true, ptr, {}, "", 0});
        return builder_.start_object(n);
    }
    bool key(string_t& k) override {
        auto& top = stack_.back();
        if (!top.keys.insert(k).second) doc_.repeated_keys.insert({top.pointer, k});
        top.current_key = k;
        return builder_.key(k);
    }
    bool end_object() override {
        stack_.pop_back();
        return builder_.end_object();
    }
    bool start_array(std::size_t n) override {
        std::string ptr = child_pointer();
        stack_.push_back({false, ptr, {}, "", 0});
        return builder_.start_array(n);
    }
    bool end_array() override {
        stack_.pop_back();
        return builder_.end_array();
    }
    bool parse_error(std::size_t pos, const std::string& tok, const nlohmann::detail::exception& ex) override {
        return builder_.parse_error(pos, tok, ex);
    }

private:
    struct Frame {
        bool object;
        std::string pointer;
        std::set<std::string> keys;
        std::string current_key;
        size_t next_index;
    };

    // Pointer for a container that starts now, and advances array indices.
    std::string child_pointer() {
        if (stack_.empty()) return "";
        auto& top = stack_.back();
        if (top.object) return top.pointer + "/" + escape_pointer_token(top.current_key);
        return top.pointer + "/" + std::to_string(top.next_index++);
    }
    void next_child() {
        if (!stack_.empty() && !stack_.back().object) ++stack_.back().next_index;
    }

    StrictDocument& doc_;
    nlohmann::detail::json_sax_dom_parser<json> builder_;
    std::vector<Frame> stack_;
};

}  // namespace

std::optional<StrictDocument> parse_strict(const std::string& text, std::string& error) {
    StrictDocument doc;
    RepeatTracker tracker(doc);
    try {
        bool ok = json::sax_parse(text, &tracker, json::input_format_t::json, true);
        if (!ok) {
            error = "invalid JSON";
            return std::nullopt;
        }
    } catch (const json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    return doc;
}

std::string describe_json_type(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case json::value_t::string: return "string " + value.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const json& value, const std::string& expected) {
    return "invalid type: " + describe_json_type(value) + ", expected " + expected;
}

RecordReader::RecordReader(const StrictDocument& doc, const json& value, std::string pointer,
                           std::vector<std::string> fields, std::string record_name)
    : doc_(doc), value_(value), pointer_(std::move(pointer)), fields_(std::move(fields)),
      record_name_(std::move(record_name)) {
    if (!value_.is_object() && !value_.is_array()) fail(invalid_type(value_, record_name_));
}

std::string RecordReader::pointer_of(const std::string& name) const {
    if (value_.is_array()) {
        auto it = std::find(fields_.begin(), fields_.end(), name);
        return pointer_ + "/" + std::to_string(it - fields_.begin());
    }
    return pointer_ + "/" + escape_pointer_token(name);
}

const json* RecordReader::lookup(const std::string& name, bool required) {
    if (failed()) return nullptr;
    if (value_.is_array()) {
        auto it = std::find(fields_.begin(), fields_.end(), name);
        size_t index = static_cast<size_t>(it - fields_.begin());
        if (index < value_.size()) return &value_[index];
        if (required)
            fail("invalid length " + std::to_string(value_.size()) + ", expected " + record_name_);
        return nullptr;
    }
    if (doc_.repeated_keys.count({pointer_, name})) {
        fail("duplicate field `" + name + "`");
        return nullptr;
    }
    auto it = value_.find(name);
    if (it == value_.end()) {
        if (required) fail("missing field `" + name + "`");
        return nullptr;
    }
    return &*it;
}

const json* RecordReader::required(const std::string& name) { return lookup(name, true); }
const json* RecordReader::optional(const std::string& name) { return lookup(name, false); }

std::optional<std::string> RecordReader::string(const std::string& name) {
    const json* v = required(name);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        fail(invalid_type(*v, "a string"));
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<bool> RecordReader::boolean(const std::string& name) {
    const json* v = required(name);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) {
        fail(invalid_type(*v, "a boolean"));
        return std::nullopt;
    }
    return v->get<bool>();
}

}  // namespace hy::control::scaffold
