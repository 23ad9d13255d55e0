#include "contract/number_conversion.hpp"

#include "contract/conversion_error.hpp"

namespace korrin::contract {

namespace {

constexpr std::uint64_t MAX_U16 = 0xffff;

}  // namespace

Result<std::uint16_t> client_id_from_proto_u32(std::uint32_t n) {
    if (n > MAX_U16) return Err(invalid_number("Invalid client id: ", n));
    return static_cast<std::uint16_t>(n);
}

Result<std::uint16_t> port_from_proto(std::uint64_t n) {
    if (n > MAX_U16) return Err(invalid_number("Invalid port number: ", static_cast<std::int64_t>(n)));
    return static_cast<std::uint16_t>(n);
}

}  // namespace korrin::contract
