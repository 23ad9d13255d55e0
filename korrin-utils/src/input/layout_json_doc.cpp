#include "input/layout_json_doc.hpp"

#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

namespace korrin::layout_json {

namespace {

// Hands the text to the JSON library byte by byte and records how far it has
// read, so that every event can be given the position where reading stands.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char* base, std::size_t* consumed)
        : at_(at), base_(base), consumed_(consumed) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        *consumed_ = static_cast<std::size_t>(at_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        auto before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at_ == b.at_; }
    friend bool operator!=(const CountingIterator& a, const CountingIterator& b) { return a.at_ != b.at_; }

private:
    const char* at_;
    const char* base_;
    std::size_t* consumed_;
};

bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The library's message without its own "[json.exception...] parse error at
// line 1, column 2: " prefix; the caller adds our position suffix.
std::string library_message(const std::string& what) {
    std::string_view m = what;
    if (!m.empty() && m.front() == '[') {
        auto close = m.find("] ");
        if (close != std::string_view::npos) m.remove_prefix(close + 2);
    }
    if (m.starts_with("parse error")) {
        auto colon = m.find(": ");
        if (colon != std::string_view::npos) m.remove_prefix(colon + 2);
    }
    return std::string(m);
}

class TreeBuilder {
public:
    TreeBuilder(std::string_view text, const std::size_t* consumed) : text_(text), consumed_(consumed) {}

    bool null() { return put(leaf(JsonNode::Kind::Null)); }
    bool boolean(bool v) {
        auto n = leaf(JsonNode::Kind::Bool);
        n.boolean = v;
        return put(std::move(n));
    }
    bool number_integer(std::int64_t v) {
        auto n = number(v < 0 ? JsonNode::Kind::Negative : JsonNode::Kind::Unsigned);
        if (v < 0) {
            n.negative_value = v;
        } else {
            n.unsigned_value = static_cast<std::uint64_t>(v);
        }
        return put(std::move(n));
    }
    bool number_unsigned(std::uint64_t v) {
        auto n = number(JsonNode::Kind::Unsigned);
        n.unsigned_value = v;
        return put(std::move(n));
    }
    bool number_float(double v, const std::string&) {
        auto n = number(JsonNode::Kind::Float);
        n.float_value = v;
        return put(std::move(n));
    }
    bool string(std::string& v) {
        auto n = leaf(JsonNode::Kind::String);
        n.text = std::move(v);
        return put(std::move(n));
    }
    bool binary(nlohmann::json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(JsonNode::Kind::Object); }
    bool key(std::string& name) {
        stack_.back().keys.push_back(std::move(name));
        stack_.back().key_ends.push_back(*consumed_);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonNode::Kind::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) {
        error_ = JsonError{library_message(ex.what()), *consumed_};
        return false;
    }

    std::optional<JsonError>& error() { return error_; }
    std::optional<JsonNode>& root() { return root_; }

private:
    JsonNode leaf(JsonNode::Kind kind) const {
        JsonNode n;
        n.kind = kind;
        n.end = *consumed_;
        return n;
    }
    // The library reads one byte past a number before it knows the number
    // has ended; the number itself ends before that byte.
    JsonNode number(JsonNode::Kind kind) const {
        auto n = leaf(kind);
        while (n.end > 0 && !is_number_byte(text_[n.end - 1])) --n.end;
        return n;
    }
    bool open(JsonNode::Kind kind) {
        if (stack_.size() + 1 > MAX_NESTING) return fail("recursion limit exceeded");
        stack_.push_back(leaf(kind));
        return true;
    }
    bool close() {
        auto n = std::move(stack_.back());
        stack_.pop_back();
        n.end = *consumed_;
        return put(std::move(n));
    }
    bool put(JsonNode n) {
        if (stack_.empty()) {
            root_ = std::move(n);
        } else {
            stack_.back().items.push_back(std::move(n));
        }
        return true;
    }
    bool fail(std::string message) {
        error_ = JsonError{std::move(message), *consumed_};
        return false;
    }

    std::string_view text_;
    const std::size_t* consumed_;
    std::vector<JsonNode> stack_;
    std::optional<JsonNode> root_;
    std::optional<JsonError> error_;
};

}  // namespace

Result<JsonNode, JsonError> parse_document(std::string_view text) {
    // The library would skip a byte-order mark; a document here is plain JSON.
    if (text.starts_with("\xEF\xBB\xBF")) return Err(JsonError{"expected value", 1});
    std::size_t consumed = 0;
    TreeBuilder builder(text, &consumed);
    CountingIterator first(text.data(), text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), text.data(), &consumed);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception& ex) {
        return Err(JsonError{library_message(ex.what()), consumed});
    }
    if (!ok || !builder.root()) {
        if (builder.error()) return Err(std::move(*builder.error()));
        return Err(JsonError{"invalid JSON", consumed});
    }
    return std::move(*builder.root());
}

std::string position_suffix(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

}  // namespace korrin::layout_json
