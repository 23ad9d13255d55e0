#include "kdl/reader.hpp"

#include "canonical.hpp"
#include "text.hpp"

namespace hy::kdl {
namespace {

const char* const QUOTE_HELP = "quote it to make it a string";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A recursive-descent reader over well-formed UTF-8. Every step advances at
// least one byte or stops, and no step looks back, so reading is linear; the
// recursion is one level per children block, bounded by max_depth.
class Reader {
public:
    Reader(std::string_view src, const ReadOptions& options) : src_(src), opt_(options) {}

    ReadResult run() {
        if (const auto bad = text::find_invalid_utf8(src_)) {
            return ReadError{ErrorKind::InvalidUtf8, "the text is not valid UTF-8", {*bad, 1}, std::nullopt};
        }
        Document doc;
        std::size_t trailing_start = 0;
        read_nodes(doc.nodes, 0, false, trailing_start);
        if (err_) return std::move(*err_);
        if (opt_.keep_format) doc.trailing = std::string(src_.substr(trailing_start));
        return doc;
    }

private:
    std::string_view src_;
    ReadOptions opt_;
    std::size_t pos_ = 0;
    std::optional<ReadError> err_;

    // ---- errors ----------------------------------------------------------

    bool fail(ErrorKind kind, std::string message, std::size_t offset, std::size_t length,
              std::optional<std::string> help = std::nullopt) {
        if (!err_) {
            if (offset > src_.size()) offset = src_.size();
            if (length > src_.size() - offset) length = src_.size() - offset;
            err_ = ReadError{kind, std::move(message), {offset, length}, std::move(help)};
        }
        return false;
    }

    // Length of the code point at `at` (1 at the end, so spans never vanish).
    std::size_t cp_len(std::size_t at) const {
        if (at >= src_.size()) return 0;
        std::size_t len = 1;
        text::decode(src_, at, len);
        return len;
    }

    // ---- low-level scanning ---------------------------------------------

    bool at_end() const { return pos_ >= src_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
    }
    bool starts(std::string_view s) const { return src_.substr(pos_).starts_with(s); }

    char32_t cp_at(std::size_t at, std::size_t& len) const {
        if (at >= src_.size()) {
            len = 0;
            return 0;
        }
        return text::decode(src_, at, len);
    }

    // Consumes non-newline white space and block comments; true if any.
    bool skip_ws() {
        const std::size_t start = pos_;
        while (!at_end() && !err_) {
            if (starts("/*")) {
                skip_block_comment();
                continue;
            }
            std::size_t len = 0;
            const char32_t cp = cp_at(pos_, len);
            if (!text::is_space(cp)) break;
            pos_ += len;
        }
        return pos_ != start;
    }

    void skip_block_comment() {
        const std::size_t start = pos_;
        pos_ += 2;
        std::size_t depth = 1;
        while (pos_ < src_.size()) {
            if (starts("/*")) {
                ++depth;
                pos_ += 2;
            } else if (starts("*/")) {
                pos_ += 2;
                if (--depth == 0) return;
            } else {
                ++pos_;
            }
        }
        fail(ErrorKind::Syntax, "unterminated block comment", start, 2, "close it with */");
    }

    // A "//" comment through its newline (or the end).
    void skip_line_comment() {
        while (!at_end()) {
            if (const std::size_t nl = text::newline_length(src_, pos_)) {
                pos_ += nl;
                return;
            }
            ++pos_;
        }
    }

    // '\' ws* (line comment | newline).
    bool skip_escline() {
        const std::size_t start = pos_;
        ++pos_;
        skip_ws();
        if (err_) return false;
        if (starts("//")) {
            skip_line_comment();
            return true;
        }
        if (const std::size_t nl = text::newline_length(src_, pos_)) {
            pos_ += nl;
            return true;
        }
        return fail(ErrorKind::Syntax, "a line continuation must be followed by the end of the line", start, 1,
                    "remove the text after the backslash or move it to the next line");
    }

    // node-space*: white space and line continuations; true if any.
    bool skip_node_space() {
        const std::size_t start = pos_;
        while (!err_) {
            if (skip_ws()) continue;
            if (peek() == '\\') {
                if (!skip_escline()) return false;
                continue;
            }
            break;
        }
        return pos_ != start;
    }

    // Is `pos_` at something that ends a node (without consuming it)?
    bool at_terminator(bool in_block) const {
        if (at_end()) return true;
        const char c = peek();
        if (c == ';' || (c == '}' && in_block)) return true;
        if (starts("//")) return true;
        return text::newline_length(src_, pos_) != 0;
    }

    // Consumes ';' or a line comment up to (not through) its newline. The
    // newline itself is left to the text before the next node, so that
    // removing a node takes its own line with it and nothing else.
    void consume_terminator() {
        if (peek() == ';') {
            ++pos_;
        } else if (starts("//")) {
            while (!at_end() && text::newline_length(src_, pos_) == 0) ++pos_;
        }
    }

    // ---- nodes -------------------------------------------------------------

    // linespace* (node linespace*)* up to the end or a '}' (left unconsumed).
    void read_nodes(std::vector<Node>& out, std::size_t depth, bool in_block, std::size_t& trailing_start) {
        std::size_t leading_start = pos_;
        while (!err_) {
            skip_linespace(depth, in_block);
            if (err_) return;
            if (at_end()) {
                trailing_start = leading_start;
                return;
            }
            if (peek() == '}') {
                if (in_block) {
                    trailing_start = leading_start;
                    return;
                }
                fail(ErrorKind::Syntax, "unexpected '}' outside a children block", pos_, 1,
                     "remove it or add the matching '{'");
                return;
            }
            const std::size_t node_start = pos_;
            Node node;
            if (!read_node(node, depth, in_block)) return;
            if (opt_.keep_format) {
                node.format->leading = std::string(src_.substr(leading_start, node_start - leading_start));
            }
            out.push_back(std::move(node));
            leading_start = pos_;
        }
    }

    // Newlines, white space, line comments and commented-out nodes.
    void skip_linespace(std::size_t depth, bool in_block) {
        while (!at_end() && !err_) {
            if (skip_ws()) continue;
            if (const std::size_t nl = text::newline_length(src_, pos_)) {
                pos_ += nl;
                continue;
            }
            if (starts("//")) {
                skip_line_comment();
                continue;
            }
            if (peek() == '\\') {
                if (!skip_escline()) return;
                continue;
            }
            if (starts("/-")) {
                pos_ += 2;
                skip_node_space();
                if (err_) return;
                if (at_end() || peek() == '}') {
                    fail(ErrorKind::Syntax, "'/-' must be followed by the node it comments out", pos_ - 2, 2);
                    return;
                }
                Node discarded;
                read_node(discarded, depth, in_block);
                continue;
            }
            break;
        }
    }

    bool read_node(Node& node, std::size_t depth, bool in_block) {
        const std::size_t start = pos_;
        if (opt_.keep_format) node.format.emplace();
        if (peek() == '(') {
            std::string type;
            if (!read_type(type)) return false;
            node.type = std::move(type);
        }
        const std::size_t name_start = pos_;
        if (!read_identifier(node.name, "a node name")) return false;
        node.name_span = {name_start, pos_ - name_start};
        node.name_repr = std::string(src_.substr(name_start, pos_ - name_start));

        std::size_t head_end = pos_;
        std::size_t brace_at = 0;
        std::size_t after_children = 0;
        std::size_t children_trailing_start = 0;
        while (!err_) {
            const bool spaced = skip_node_space();
            if (err_) return false;
            if (at_terminator(in_block)) break;
            const char c = peek();
            if (c == '}') {
                return fail(ErrorKind::Syntax, "unexpected '}' outside a children block", pos_, 1,
                            "remove it or add the matching '{'");
            }
            if (c == '{') {
                if (node.children) {
                    return fail(ErrorKind::MissingNodeTerminator, "a node has at most one children block", pos_, 1,
                                "end the node with a newline or ';' after its '}'");
                }
                brace_at = pos_;
                node.children.emplace();
                if (!read_children(*node.children, depth, children_trailing_start)) return false;
                node.children_span = {brace_at, pos_ - brace_at};
                after_children = pos_;
                continue;
            }
            if (node.children) {
                return fail(ErrorKind::MissingNodeTerminator, "expected the end of the node after its children block",
                            pos_, cp_len(pos_), "arguments and properties come before '{'; end the node with a newline or ';'");
            }
            if (starts("/-")) {
                pos_ += 2;
                skip_node_space();
                if (err_) return false;
                if (peek() == '{') {
                    std::vector<Node> discarded;
                    std::size_t ignored = 0;
                    if (!read_children(discarded, depth, ignored)) return false;
                } else {
                    if (!spaced) return missing_terminator();
                    Entry discarded;
                    if (!read_entry(discarded)) return false;
                }
                head_end = pos_;
                continue;
            }
            if (!spaced) return missing_terminator();
            Entry entry;
            if (!read_entry(entry)) return false;
            node.entries.push_back(std::move(entry));
            head_end = pos_;
        }
        if (err_) return false;

        const std::size_t content_end = node.children ? after_children : head_end;
        node.span = {start, content_end - start};
        consume_terminator();
        if (opt_.keep_format) {
            NodeFormat& f = *node.format;
            f.from_source = true;
            f.head = std::string(src_.substr(start, head_end - start));
            f.head_key = detail::canonical_head(node);
            f.had_children = node.children.has_value();
            if (f.had_children) {
                f.before_children = std::string(src_.substr(head_end, brace_at - head_end));
                const std::size_t close = after_children - 1;
                f.children_trailing = std::string(src_.substr(children_trailing_start, close - children_trailing_start));
            }
            f.terminator = std::string(src_.substr(content_end, pos_ - content_end));
        }
        return true;
    }

    bool missing_terminator() {
        return fail(ErrorKind::MissingNodeTerminator, "expected a node terminator (newline, ';' or end of block)",
                    pos_, cp_len(pos_), "separate arguments and properties with white space");
    }

    // '{' nodes '}'
    bool read_children(std::vector<Node>& out, std::size_t depth, std::size_t& trailing_start) {
        const std::size_t open = pos_;
        if (depth + 1 > opt_.max_depth) {
            return fail(ErrorKind::TooDeep,
                        "children blocks are nested deeper than " + std::to_string(opt_.max_depth) + " levels",
                        open, 1);
        }
        ++pos_;
        read_nodes(out, depth + 1, true, trailing_start);
        if (err_) return false;
        if (peek() != '}') {
            return fail(ErrorKind::Syntax, "unclosed children block", open, 1, "add the matching '}'");
        }
        ++pos_;
        return true;
    }

    // '(' identifier ')'
    bool read_type(std::string& type) {
        const std::size_t open = pos_;
        ++pos_;
        if (!read_identifier(type, "a type name")) return false;
        if (peek() != ')') {
            return fail(ErrorKind::Syntax, "expected ')' to close the type annotation", open, pos_ - open + cp_len(pos_));
        }
        ++pos_;
        if (at_end() || text::newline_length(src_, pos_) != 0 || skip_ws_probe()) {
            return fail(ErrorKind::Syntax, "a type annotation must be followed directly by what it annotates", open,
                        pos_ - open, "remove the space after ')'");
        }
        return true;
    }

    // True when white space follows (does not consume).
    bool skip_ws_probe() const {
        std::size_t len = 0;
        const char32_t cp = cp_at(pos_, len);
        return len != 0 && (text::is_space(cp) || src_.substr(pos_).starts_with("/*"));
    }

    // Extent of a run of identifier characters starting at `pos_`.
    std::size_t bare_token_end() const {
        std::size_t at = pos_;
        while (at < src_.size()) {
            std::size_t len = 0;
            const char32_t cp = cp_at(at, len);
            if (!text::is_identifier_char(cp)) break;
            if (cp == '/' && at + 1 < src_.size() && (src_[at + 1] == '/' || src_[at + 1] == '*')) break;
            at += len;
        }
        return at;
    }

    bool at_raw_string() const {
        if (peek() != 'r') return false;
        std::size_t at = pos_ + 1;
        while (at < src_.size() && src_[at] == '#') ++at;
        return at < src_.size() && src_[at] == '"';
    }

    bool at_number_start() const {
        const char c = peek();
        if (is_digit(c)) return true;
        return (c == '+' || c == '-') && is_digit(peek(1));
    }

    // A node name, property key or type: string or bare identifier.
    bool read_identifier(std::string& out, const char* what) {
        if (peek() == '"') return read_escaped_string(out);
        if (at_raw_string()) return read_raw_string(out);
        const std::size_t start = pos_;
        const std::size_t end = bare_token_end();
        if (end == start) {
            return fail(ErrorKind::Syntax, std::string("expected ") + what, pos_, cp_len(pos_));
        }
        const std::string_view tok = src_.substr(start, end - start);
        if (at_number_start()) {
            return fail(ErrorKind::Syntax, std::string("a number can't be ") + what, start, tok.size(), QUOTE_HELP);
        }
        if (tok == "true" || tok == "false" || tok == "null") {
            return fail(ErrorKind::Syntax, std::string("the keyword '") + std::string(tok) + "' can't be " + what,
                        start, tok.size(), QUOTE_HELP);
        }
        out = std::string(tok);
        pos_ = end;
        return true;
    }

    bool read_escaped_string(std::string& out) {
        const std::size_t open = pos_;
        ++pos_;
        while (true) {
            if (at_end()) {
                return fail(ErrorKind::Syntax, "unterminated string", open, 1, "close it with '\"'");
            }
            const char c = src_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c != '\\') {
                // Copy a run of plain bytes at once.
                std::size_t end = pos_;
                while (end < src_.size() && src_[end] != '"' && src_[end] != '\\') ++end;
                out.append(src_.substr(pos_, end - pos_));
                pos_ = end;
                continue;
            }
            const std::size_t esc = pos_;
            const char e = peek(1);
            pos_ += 2;
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case '"': out += '"'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (peek() != '{') {
                        return fail(ErrorKind::Syntax, "a unicode escape is written \\u{hex digits}", esc, 2);
                    }
                    ++pos_;
                    char32_t cp = 0;
                    std::size_t digits = 0;
                    while (digits < 7 && std::isxdigit(static_cast<unsigned char>(peek()))) {
                        const char h = peek();
                        cp = cp * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                        ++digits;
                        ++pos_;
                    }
                    if (digits == 0 || digits > 6 || peek() != '}') {
                        return fail(ErrorKind::Syntax, "a unicode escape holds 1 to 6 hex digits in braces", esc,
                                    pos_ - esc + cp_len(pos_));
                    }
                    ++pos_;
                    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                        return fail(ErrorKind::Syntax, "the unicode escape names no character", esc, pos_ - esc);
                    }
                    text::append_utf8(out, cp);
                    break;
                }
                default:
                    return fail(ErrorKind::Syntax, "unknown escape sequence", esc, 1 + cp_len(esc + 1),
                                "write a backslash as \\\\");
            }
        }
    }

    bool read_raw_string(std::string& out) {
        const std::size_t open = pos_;
        ++pos_;
        std::size_t hashes = 0;
        while (peek() == '#') {
            ++hashes;
            ++pos_;
        }
        ++pos_;  // the opening quote
        const std::size_t body = pos_;
        while (pos_ < src_.size()) {
            const std::size_t quote = src_.find('"', pos_);
            if (quote == std::string_view::npos) break;
            std::size_t k = 0;
            while (k < hashes && quote + 1 + k < src_.size() && src_[quote + 1 + k] == '#') ++k;
            if (k == hashes) {
                out.assign(src_.substr(body, quote - body));
                pos_ = quote + 1 + hashes;
                return true;
            }
            pos_ = quote + 1;
        }
        return fail(ErrorKind::Syntax, "unterminated raw string", open, body - open,
                    "close it with '\"' and " + std::to_string(hashes) + " '#'");
    }

    // A string value or an identifier-like token read as a number or keyword.
    bool read_scalar(Value& value, bool allow_key, bool& is_key) {
        const std::size_t start = pos_;
        is_key = false;
        if (peek() == '"' || at_raw_string()) {
            std::string s;
            if (!(peek() == '"' ? read_escaped_string(s) : read_raw_string(s))) return false;
            value.data = std::move(s);
            if (allow_key && peek() == '=') is_key = true;
            return true;
        }
        const std::size_t end = bare_token_end();
        const std::string_view tok = src_.substr(start, end - start);
        if (tok.empty()) {
            return fail(ErrorKind::Syntax, "expected a value", pos_, cp_len(pos_));
        }
        const bool followed_by_eq = end < src_.size() && src_[end] == '=';
        if (at_number_start()) {
            auto number = Number::parse(tok);
            if (!number) return fail(ErrorKind::Syntax, "invalid number '" + std::string(tok) + "'", start, tok.size());
            if (followed_by_eq) {
                return fail(ErrorKind::MissingNodeTerminator, "a number can't be a property key", start,
                            tok.size() + 1, QUOTE_HELP);
            }
            value.data = std::move(*number);
        } else if (tok == "true" || tok == "false" || tok == "null") {
            if (followed_by_eq) {
                return fail(ErrorKind::MissingNodeTerminator, "the keyword '" + std::string(tok) + "' can't be a property key",
                            start, tok.size() + 1, QUOTE_HELP);
            }
            if (tok == "null") {
                value.data = Null{};
            } else {
                value.data = tok == "true";
            }
        } else if (allow_key && followed_by_eq) {
            value.data = std::string(tok);
            is_key = true;
        } else {
            return fail(ErrorKind::MissingNodeTerminator, "bare identifier '" + std::string(tok) + "' can't be a value",
                        start, tok.size(), "quote it: \"" + std::string(tok) + "\"");
        }
        pos_ = end;
        return true;
    }

    // type? (string | number | keyword), no key.
    bool read_value(Value& value) {
        const std::size_t start = pos_;
        if (peek() == '(') {
            std::string type;
            if (!read_type(type)) return false;
            value.type = std::move(type);
        }
        bool is_key = false;
        if (!read_scalar(value, false, is_key)) return false;
        value.span = {start, pos_ - start};
        value.repr = std::string(src_.substr(start, pos_ - start));
        return true;
    }

    // prop | value
    bool read_entry(Entry& entry) {
        const std::size_t start = pos_;
        if (peek() == '(') {
            if (!read_value(entry.value)) return false;
            if (peek() == '=') {
                return fail(ErrorKind::Syntax, "a property key can't have a type annotation", start, pos_ - start + 1);
            }
            entry.span = entry.value.span;
            return true;
        }
        Value first;
        bool is_key = false;
        if (!read_scalar(first, true, is_key)) return false;
        if (!is_key) {
            first.span = {start, pos_ - start};
            first.repr = std::string(src_.substr(start, pos_ - start));
            entry.value = std::move(first);
            entry.span = entry.value.span;
            return true;
        }
        entry.name = std::move(std::get<std::string>(first.data));
        entry.name_span = {start, pos_ - start};
        entry.name_repr = std::string(src_.substr(start, pos_ - start));
        ++pos_;  // '='
        if (at_end() || skip_ws_probe() || text::newline_length(src_, pos_) != 0) {
            return fail(ErrorKind::Syntax, "expected a value after '='", pos_ - 1, 1,
                        "write the value right after '=' without spaces");
        }
        if (!read_value(entry.value)) return false;
        entry.span = {start, pos_ - start};
        return true;
    }
};

}  // namespace

ReadResult read(std::string_view text, const ReadOptions& options) { return Reader(text, options).run(); }

LineColumn line_column(std::string_view source, std::size_t offset) {
    LineColumn lc;
    if (offset > source.size()) offset = source.size();
    std::size_t i = 0;
    while (i < offset) {
        if (const std::size_t nl = text::newline_length(source, i)) {
            ++lc.line;
            lc.column = 1;
            i += nl;
            continue;
        }
        std::size_t len = 1;
        text::decode(source, i, len);
        i += len;
        ++lc.column;
    }
    return lc;
}

std::string ReadError::describe(std::string_view source) const {
    const LineColumn lc = line_column(source, span.offset);
    std::string out = std::to_string(lc.line) + ":" + std::to_string(lc.column) + ": " + message;
    if (help) out += " (" + *help + ")";
    return out;
}

}  // namespace hy::kdl
