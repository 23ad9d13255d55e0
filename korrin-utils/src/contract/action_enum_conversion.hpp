// Readers for the enumerations that only actions carry.
#pragma once

#include <cstdint>

#include "input/action.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<SearchDirection> proto_i32_to_search_direction(std::int32_t n);
Result<SearchOption> proto_i32_to_search_option(std::int32_t n);
Result<UnblockCondition> proto_i32_to_unblock_condition(std::int32_t n);

}  // namespace korrin::contract
