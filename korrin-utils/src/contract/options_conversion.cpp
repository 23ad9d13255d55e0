#include "contract/options_conversion.hpp"

#include <filesystem>
#include <type_traits>

#include "contract/enum_conversion.hpp"
#include "contract/key_conversion.hpp"
#include "contract/number_conversion.hpp"
#include "fs_util.hpp"

namespace korrin::contract {

namespace gp = google::protobuf;

namespace {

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
        return port_from_proto(unsigned_of(msg, f));
    } else if constexpr (std::is_same_v<T, InputMode>) {
        return proto_i32_to_input_mode(r->GetInt32(msg, &f));
    } else if constexpr (std::is_same_v<T, OnForceClose>) {
        return proto_i32_to_on_force_close(r->GetInt32(msg, &f));
    } else if constexpr (std::is_same_v<T, Clipboard>) {
        return proto_i32_to_clipboard(r->GetInt32(msg, &f));
    } else if constexpr (std::is_same_v<T, WebSharing>) {
        return proto_i32_to_web_sharing(r->GetInt32(msg, &f));
    } else {
        static_assert(std::is_same_v<T, IpAddr>);
        const auto text = r->GetString(msg, &f);
        auto ip = IpAddr::parse(text);
        // The text is the address parser's own message, never the peer's input.
        if (!ip) return Err(Error::msg("Invalid IP address: invalid IP address syntax"));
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
        r->SetString(&msg, &f, lossy_path_text(v));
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
