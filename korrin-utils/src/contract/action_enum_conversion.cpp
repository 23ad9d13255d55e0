#include "contract/action_enum_conversion.hpp"

#include "contract/conversion_error.hpp"

namespace korrin::contract {

Result<SearchDirection> proto_i32_to_search_direction(std::int32_t n) {
    return enum_from_position<SearchDirection>(n, 2, "Invalid SearchDirection: ");
}

Result<SearchOption> proto_i32_to_search_option(std::int32_t n) {
    return enum_from_position<SearchOption>(n, 3, "Invalid SearchOption: ");
}

Result<UnblockCondition> proto_i32_to_unblock_condition(std::int32_t n) {
    return enum_from_position<UnblockCondition>(n, 3, "Invalid UnblockCondition: ");
}

}  // namespace korrin::contract
