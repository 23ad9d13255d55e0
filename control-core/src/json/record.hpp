#pragma once
// Reading a record from a JSON object (by key) or a JSON array (by position)
// through a table of its fields in declaration order.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/field.hpp"
#include "json/node.hpp"
#include "json/read_error.hpp"

namespace hy::control::json {

template <class R>
struct Field {
    std::string_view key;
    VoidResult (*read)(const Node&, R&);
    bool required = false;
    std::string_view alias1{};
    std::string_view alias2{};
    // Must be present in the array form even though the object form may leave it out.
    bool required_in_array = false;
};

// Where the value came from decides how an over-long array fails: a parsed
// value reports its length, a record read from text reports the element it
// could not place as trailing input.
enum class SourceForm { Tree, Text };

template <class>
struct member_traits;
template <class C, class T>
struct member_traits<T C::*> {
    using cls = C;
    using type = T;
};

// Adapts a field reader `Fn(const Node&, T&)` to the member `M` of a record.
template <auto M, auto Fn>
VoidResult via(const Node& v, typename member_traits<decltype(M)>::cls& r) {
    return Fn(v, r.*M);
}

inline std::string struct_name(std::string_view name) { return "struct " + std::string(name); }

template <class R>
ReadResult<R> read_record(const Node& node, std::string_view name, std::span<const Field<R>> fields,
                          SourceForm form = SourceForm::Tree) {
    R rec{};
    if (const auto* obj = node.as_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : *obj) {
            std::size_t idx = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const auto& f = fields[i];
                if (f.key == key || (!f.alias1.empty() && f.alias1 == key) ||
                    (!f.alias2.empty() && f.alias2 == key)) {
                    idx = i;
                    break;
                }
            }
            if (idx == fields.size()) continue;
            if (seen[idx]) return fail_read(ReadError::duplicate_field(fields[idx].key));
            seen[idx] = true;
            auto r = fields[idx].read(value, rec);
            if (!r) return fail_read(at(std::move(r).error(), std::string(fields[idx].key)));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i] && fields[i].required) {
                return fail_read(ReadError::missing_field(fields[i].key));
            }
        }
        return rec;
    }
    if (const auto* arr = node.as_array()) {
        if (arr->size() > fields.size()) {
            if (form == SourceForm::Text) return fail_read(ReadError::trailing_characters());
            return fail_read(ReadError::invalid_length(arr->size(), "fewer elements in array"));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= arr->size()) {
                if (fields[i].required || fields[i].required_in_array) {
                    return fail_read(ReadError::invalid_length(
                        i, struct_name(name) + " with " + std::to_string(fields.size()) +
                               " elements"));
                }
                continue;
            }
            auto r = fields[i].read((*arr)[i], rec);
            if (!r) return fail_read(at(std::move(r).error(), std::string(fields[i].key)));
        }
        return rec;
    }
    return fail_read(ReadError::invalid_type(describe(node), struct_name(name)));
}

// Reads a nested record into an optional member: null gives absent.
template <class T, ReadResult<T> (*Reader)(const Node&)>
VoidResult read_opt_record(const Node& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return done();
    }
    auto r = Reader(v);
    if (!r) return fail_read(std::move(r).error());
    out = std::move(*r);
    return done();
}

// Reads a nested record into a member that must be there.
template <class T, ReadResult<T> (*Reader)(const Node&)>
VoidResult read_nested(const Node& v, T& out) {
    auto r = Reader(v);
    if (!r) return fail_read(std::move(r).error());
    out = std::move(*r);
    return done();
}

// Reads a JSON array whose every element is a record.
template <class T, ReadResult<T> (*Reader)(const Node&)>
VoidResult read_record_list(const Node& v, std::vector<T>& out) {
    const auto* arr = v.as_array();
    if (!arr) return fail_read(ReadError::invalid_type(describe(v), "a sequence"));
    std::vector<T> list;
    list.reserve(arr->size());
    for (std::size_t i = 0; i < arr->size(); ++i) {
        auto r = Reader((*arr)[i]);
        if (!r) return fail_read(at(std::move(r).error(), "[" + std::to_string(i) + "]"));
        list.push_back(std::move(*r));
    }
    out = std::move(list);
    return done();
}

}  // namespace hy::control::json
