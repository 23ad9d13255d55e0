// Numbers that the domain keeps in fewer bits than the wire carries. A number
// beyond the domain's range names nothing the peer could mean, so it is
// refused rather than cut down to its low bits (which would name another
// client or another port).
#pragma once

#include <cstdint>

#include "result.hpp"

namespace korrin::contract {

// "Invalid client id: {}" above 65535.
Result<std::uint16_t> client_id_from_proto_u32(std::uint32_t n);
// "Invalid port number: {}" above 65535.
Result<std::uint16_t> port_from_proto(std::uint64_t n);

}  // namespace korrin::contract
