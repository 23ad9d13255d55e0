#include "html/writer.hpp"

namespace hy::web::html {

std::string escape_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string escape_attr(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

void Writer::start_tag(std::string_view tag, std::initializer_list<Attr> attrs) {
    out_ += '<';
    out_ += tag;
    for (const auto& a : attrs) {
        out_ += ' ';
        out_ += a.name;
        if (a.value) {
            out_ += "=\"";
            out_ += escape_attr(*a.value);
            out_ += '"';
        }
    }
    out_ += '>';
}

Writer& Writer::open(std::string_view tag, std::initializer_list<Attr> attrs) {
    start_tag(tag, attrs);
    return *this;
}

Writer& Writer::close(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += '>';
    return *this;
}

Writer& Writer::empty(std::string_view tag, std::initializer_list<Attr> attrs) {
    start_tag(tag, attrs);
    return *this;
}

Writer& Writer::leaf(std::string_view tag, std::initializer_list<Attr> attrs, std::string_view text) {
    start_tag(tag, attrs);
    out_ += escape_text(text);
    return close(tag);
}

Writer& Writer::text(std::string_view s) {
    out_ += escape_text(s);
    return *this;
}

Writer& Writer::raw(std::string_view markup) {
    out_ += markup;
    return *this;
}

}  // namespace hy::web::html
