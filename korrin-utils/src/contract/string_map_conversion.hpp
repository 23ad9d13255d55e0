// Text maps travel as repeated key/value entries. Reading keeps the last
// value of a key that repeats, as a wire map would; writing goes in key order
// so equal maps give equal bytes.
#pragma once

#include <map>
#include <string>

#include "contract.pb.h"

namespace korrin::contract {

using WireStringMap = google::protobuf::RepeatedPtrField<wire::StringMapEntry>;

std::map<std::string, std::string> string_map_from_proto(const WireStringMap& entries);
void string_map_to_proto(const std::map<std::string, std::string>& map, WireStringMap& out);

}  // namespace korrin::contract
