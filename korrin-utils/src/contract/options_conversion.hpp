// The configuration options between the domain record and the wire, one
// wire field per option of the same name. Unset stays unset both ways.
#pragma once

#include "contract.pb.h"
#include "input/options.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<Options> options_from_proto(const wire::Options& msg);
wire::Options options_to_proto(const Options& options);

}  // namespace korrin::contract
