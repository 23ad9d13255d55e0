#include "json/field.hpp"

#include <limits>

namespace hy::control::json {

VoidResult read_text(const Node& v, std::string& out) {
    if (const auto* s = v.as_string()) {
        out = *s;
        return done();
    }
    return fail_read(ReadError::invalid_type(describe(v), "a string"));
}

VoidResult read_opt_text(const Node& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return done();
    }
    std::string s;
    auto r = read_text(v, s);
    if (!r) return r;
    out = std::move(s);
    return done();
}

VoidResult read_bool(const Node& v, bool& out) {
    if (const auto* b = std::get_if<bool>(&v.value)) {
        out = *b;
        return done();
    }
    return fail_read(ReadError::invalid_type(describe(v), "a boolean"));
}

VoidResult read_opt_bool(const Node& v, std::optional<bool>& out) {
    if (v.is_null()) {
        out.reset();
        return done();
    }
    bool b = false;
    auto r = read_bool(v, b);
    if (!r) return r;
    out = b;
    return done();
}

VoidResult read_opt_i64(const Node& v, std::optional<std::int64_t>& out) {
    if (v.is_null()) {
        out.reset();
        return done();
    }
    if (const auto* i = std::get_if<std::int64_t>(&v.value)) {
        out = *i;
        return done();
    }
    if (const auto* u = std::get_if<std::uint64_t>(&v.value)) {
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return fail_read(ReadError::invalid_value(describe(v), "i64"));
        }
        out = static_cast<std::int64_t>(*u);
        return done();
    }
    return fail_read(ReadError::invalid_type(describe(v), "i64"));
}

VoidResult read_u64(const Node& v, std::uint64_t& out) {
    if (const auto* u = std::get_if<std::uint64_t>(&v.value)) {
        out = *u;
        return done();
    }
    if (std::holds_alternative<std::int64_t>(v.value)) {
        return fail_read(ReadError::invalid_value(describe(v), "u64"));
    }
    return fail_read(ReadError::invalid_type(describe(v), "u64"));
}

VoidResult read_opt_u64(const Node& v, std::optional<std::uint64_t>& out) {
    if (v.is_null()) {
        out.reset();
        return done();
    }
    std::uint64_t u = 0;
    auto r = read_u64(v, u);
    if (!r) return r;
    out = u;
    return done();
}

VoidResult read_text_list(const Node& v, std::vector<std::string>& out) {
    const auto* arr = v.as_array();
    if (!arr) return fail_read(ReadError::invalid_type(describe(v), "a sequence"));
    std::vector<std::string> list;
    list.reserve(arr->size());
    for (std::size_t i = 0; i < arr->size(); ++i) {
        std::string s;
        auto r = read_text((*arr)[i], s);
        if (!r) return fail_read(at(std::move(r).error(), "[" + std::to_string(i) + "]"));
        list.push_back(std::move(s));
    }
    out = std::move(list);
    return done();
}

VoidResult read_any(const Node& v, nlohmann::json& out) {
    out = to_generic(v);
    return done();
}

VoidResult read_object(const Node& v, nlohmann::json& out) {
    if (!v.is_object()) return fail_read(ReadError::invalid_type(describe(v), "a map"));
    out = to_generic(v);
    return done();
}

}  // namespace hy::control::json
