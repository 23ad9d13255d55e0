#pragma once
// A small HTML writer: elements opened and closed in order, text and
// attribute values escaped, ready markup inserted unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <initializer_list>

namespace hy::web::html {

// An attribute; without a value it is written as a boolean attribute.
struct Attr {
    std::string_view name;
    std::optional<std::string_view> value;
    Attr(std::string_view n) : name(n) {}
    Attr(std::string_view n, std::string_view v) : name(n), value(v) {}
    Attr(std::string_view n, const std::string& v) : name(n), value(std::string_view(v)) {}
    Attr(std::string_view n, const char* v) : name(n), value(std::string_view(v)) {}
};

// "&", "<", ">" (and quotes, for attribute values) as entities.
std::string escape_text(std::string_view s);
std::string escape_attr(std::string_view s);

class Writer {
public:
    Writer& open(std::string_view tag, std::initializer_list<Attr> attrs = {});
    Writer& close(std::string_view tag);
    // An element without children or closing tag (meta, link, input).
    Writer& empty(std::string_view tag, std::initializer_list<Attr> attrs = {});
    // An element holding one text.
    Writer& leaf(std::string_view tag, std::initializer_list<Attr> attrs, std::string_view text);
    Writer& text(std::string_view s);
    Writer& raw(std::string_view markup);

    std::string& str() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void start_tag(std::string_view tag, std::initializer_list<Attr> attrs);
    std::string out_;
};

}  // namespace hy::web::html
