#include "contract/options_conversion.hpp"

#include <filesystem>
#include <type_traits>

#include "contract/key_conversion.hpp"

namespace korrin::contract {

namespace gp = google::protobuf;

namespace {

Error invalid(std::string_view what, std::int64_t n) {
    return Error::msg(std::string(what) + std::to_string(n));
}

template <class E>
Result<E> small_enum(std::int32_t n, std::int32_t count, std::string_view what) {
    if (n < 1 || n > count) return Err(invalid(what, n));
    return static_cast<E>(n - 1);
}

std::uint64_t unsigned_of(const gp::Message& msg, const gp::FieldDescriptor& f) {
    const auto* r = msg.GetReflection();
    return f.cpp_type() == gp::FieldDescriptor::CPPTYPE_UINT32 ? r->GetUInt32(msg, &f) : r->GetUInt64(msg, &f);
}

void set_unsigned(gp::Message& msg, const gp::FieldDescriptor& f, std::uint64_t v) {
    const auto* r = msg.GetReflection();
    if (f.cpp_type() == gp::FieldDescriptor::CPPTYPE_UINT32) {
        r->SetUInt32(&msg, &f, static_cast<std::uint32_t>(v));
    } else {
        r->SetUInt64(&msg, &f, v);
    }
}

// Reads one set wire field into its domain type.
template <class T>
Result<T> read_option(const gp::Message& msg, const gp::FieldDescriptor& f) {
    const auto* r = msg.GetReflection();
    if constexpr (std::is_same_v<T, bool>) {
        return r->GetBool(msg, &f);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return r->GetString(msg, &f);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return std::filesystem::path(r->GetString(msg, &f));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return unsigned_of(msg, f);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        // A port beyond 16 bits is refused rather than wrapped onto another port.
        const auto v = unsigned_of(msg, f);
        if (v > 0xffff) return Err(invalid("Invalid port number: ", std::int64_t(v)));
        return static_cast<std::uint16_t>(v);
    } else if constexpr (std::is_same_v<T, InputMode>) {
        return proto_i32_to_input_mode(r->GetInt32(msg, &f));
    } else if constexpr (std::is_same_v<T, OnForceClose>) {
        return small_enum<OnForceClose>(r->GetInt32(msg, &f), 2, "Invalid OnForceClose value: ");
    } else if constexpr (std::is_same_v<T, Clipboard>) {
        return small_enum<Clipboard>(r->GetInt32(msg, &f), 2, "Invalid Clipboard value: ");
    } else if constexpr (std::is_same_v<T, WebSharing>) {
        return small_enum<WebSharing>(r->GetInt32(msg, &f), 3, "Invalid WebSharing value: ");
    } else {
        static_assert(std::is_same_v<T, IpAddr>);
        const auto text = r->GetString(msg, &f);
        auto ip = IpAddr::parse(text);
        if (!ip) return Err(Error::msg("Invalid IP address: " + text));
        return *ip;
    }
}

template <class T>
void write_option(gp::Message& msg, const gp::FieldDescriptor& f, const T& v) {
    const auto* r = msg.GetReflection();
    if constexpr (std::is_same_v<T, bool>) {
        r->SetBool(&msg, &f, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        r->SetString(&msg, &f, v);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        r->SetString(&msg, &f, v.string());
    } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint16_t>) {
        set_unsigned(msg, f, v);
    } else if constexpr (std::is_same_v<T, IpAddr>) {
        r->SetString(&msg, &f, v.to_string());
    } else {
        r->SetInt32(&msg, &f, enum_to_proto_i32(v));
    }
}

}  // namespace

Result<Options> options_from_proto(const wire::Options& msg) {
    Options out;
    const auto* r = msg.GetReflection();
    for (const auto& option : option_descriptors()) {
        const auto* f = wire::Options::descriptor()->FindFieldByName(std::string(option.key));
        if (!f || !r->HasField(msg, f)) continue;
        std::optional<Error> failure;
        std::visit(
            [&](auto member) {
                using T = typename std::remove_reference_t<decltype(out.*member)>::value_type;
                auto value = read_option<T>(msg, *f);
                if (!value) {
                    failure = std::move(value).error();
                    return;
                }
                out.*member = std::move(*value);
            },
            option.field);
        if (failure) return Err(std::move(*failure));
    }
    return out;
}

wire::Options options_to_proto(const Options& options) {
    wire::Options out;
    for (const auto& option : option_descriptors()) {
        const auto* f = wire::Options::descriptor()->FindFieldByName(std::string(option.key));
        if (!f) continue;
        std::visit(
            [&](auto member) {
                if (const auto& v = options.*member) write_option(out, *f, *v);
            },
            option.field);
    }
    return out;
}

}  // namespace korrin::contract
