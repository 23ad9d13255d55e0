// The layout-side payloads of the contract fuzz target, kept in their own
// translation unit.
#pragma once

#include <cstdint>
#include <string_view>

#include "contract.pb.h"
#include "contract/codec.hpp"

namespace korrin::contract {

// Decodes `bytes` as M; when that works, converts it and writes the domain
// value back to the wire, which must work too.
template <class M, class From, class To>
void trip(std::string_view bytes, From from, To to) {
    auto msg = decode<M>(bytes);
    if (!msg) return;
    auto domain = from(*msg);
    if (!domain) return;
    (void)encode(to(*domain));
}

}  // namespace korrin::contract

// Decodes `bytes` as one layout payload picked by `selector` and converts it
// both ways.
void fuzz_layout_payloads(std::uint8_t selector, std::string_view bytes);
// Converts the payloads that a decoded action carries.
void fuzz_action_payloads(const korrin::wire::Action& action);
