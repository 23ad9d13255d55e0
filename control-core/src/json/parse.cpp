#include "json/parse.hpp"

#include <string>

namespace hy::control::json {
namespace {

// Builds a Node tree from the parser's events. Containers under construction
// live on a stack; a finished one is attached to its parent.
class TreeBuilder {
public:
    bool null() { return put(Node{}); }
    bool boolean(bool v) { return put(Node{v}); }
    bool number_integer(std::int64_t v) { return put(Node{v}); }
    bool number_unsigned(std::uint64_t v) { return put(Node{v}); }
    bool number_float(double v, const std::string&) { return put(Node{v}); }
    bool string(std::string& v) { return put(Node{std::move(v)}); }
    bool binary(nlohmann::json::binary_t&) { return put(Node{}); }

    bool start_object(std::size_t) { return open(Node{Object{}}); }
    bool key(std::string& k) {
        pending_keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node{Array{}}); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = ex.what();
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& error() const { return error_; }
    Node take() { return std::move(root_); }

private:
    bool open(Node container) {
        if (stack_.size() >= MAX_DEPTH) {
            too_deep_ = true;
            return false;
        }
        stack_.push_back(std::move(container));
        return true;
    }

    bool close() {
        Node done = std::move(stack_.back());
        stack_.pop_back();
        return put(std::move(done));
    }

    bool put(Node v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Node& top = stack_.back();
        if (auto* arr = std::get_if<Array>(&top.value)) {
            arr->push_back(std::move(v));
        } else {
            auto& obj = std::get<Object>(top.value);
            obj.emplace_back(std::move(pending_keys_.back()), std::move(v));
            pending_keys_.pop_back();
        }
        return true;
    }

    std::vector<Node> stack_;
    std::vector<std::string> pending_keys_;
    Node root_;
    std::string error_;
    bool too_deep_ = false;
};

}  // namespace

ReadResult<Node> parse_document(std::string_view text) {
    // The parser would skip a byte-order mark; JSON text never carries one.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        return fail_read(ReadError::syntax("byte-order mark before the JSON value"));
    }
    TreeBuilder builder;
    bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                        /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
        if (builder.too_deep()) return fail_read(ReadError::syntax("recursion limit exceeded"));
        ReadError e = ReadError::syntax(builder.error());
        if (builder.error().find("; expected end of input") != std::string::npos) {
            e.kind = ReadErrorKind::TrailingCharacters;
        }
        return fail_read(std::move(e));
    }
    return builder.take();
}

ReadResult<Node> parse_value(std::string_view text) {
    auto doc = parse_document(text);
    if (!doc) return fail_read(std::move(doc).error());
    return canonical(std::move(*doc));
}

}  // namespace hy::control::json
