// Encoding and strict decoding of the session socket's messages. Both ends
// use these two entry points so that client and server accept exactly the
// same bytes and report failures the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "result.hpp"

namespace korrin::contract {

// Nested messages allowed below the outermost message being decoded.
inline constexpr unsigned DECODE_DEPTH_BUDGET = 100;

// Why a decode failed: the runtime-style description and the (message name,
// field name) pairs of the fields it failed in, innermost first.
struct DecodeError : TypedError {
    std::string description;
    std::vector<std::pair<std::string, std::string>> path;

    // "failed to decode Protobuf message: Msg.field: ...: description"
    std::string message() const override;
};

// The whole message, written into a buffer allocated once at its exact size.
std::string encode(const google::protobuf::Message& msg);

// Walks `bytes` against the schema of `type` and refuses anything that the
// generic parser would silently let through: a known field with another wire
// type, nesting beyond the budget, text that is not UTF-8, and malformed
// keys, varints and lengths.
Result<void> check_wire(const google::protobuf::Descriptor& type, std::string_view bytes,
                        unsigned budget = DECODE_DEPTH_BUDGET);

// Merges already-checked bytes into `out`.
Result<void> merge_checked(google::protobuf::Message& out, std::string_view bytes);

// Decodes one whole message (no length prefix); no partial value on failure.
template <class M>
Result<M> decode(std::string_view bytes) {
    M msg;
    if (auto checked = check_wire(*M::descriptor(), bytes); !checked) {
        return Err(std::move(checked).error());
    }
    if (auto merged = merge_checked(msg, bytes); !merged) {
        return Err(std::move(merged).error());
    }
    return msg;
}

}  // namespace korrin::contract
