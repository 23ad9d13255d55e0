#include "contract/enum_conversion.hpp"

#include "contract/conversion_error.hpp"

namespace korrin::contract {

Result<Resize> proto_i32_to_resize(std::int32_t n) {
    return enum_from_position<Resize>(n, 2, "Invalid ResizeType: ");
}

Result<MouseEventType> proto_i32_to_mouse_event_type(std::int32_t n) {
    return enum_from_position<MouseEventType>(n, 3, "Invalid MouseEventType: ");
}

Result<OnForceClose> proto_i32_to_on_force_close(std::int32_t n) {
    return enum_from_position<OnForceClose>(n, 2, "Invalid OnForceClose value: ");
}

Result<Clipboard> proto_i32_to_clipboard(std::int32_t n) {
    return enum_from_position<Clipboard>(n, 2, "Invalid Clipboard value: ");
}

Result<WebSharing> proto_i32_to_web_sharing(std::int32_t n) {
    return enum_from_position<WebSharing>(n, 3, "Invalid WebSharing value: ");
}

}  // namespace korrin::contract
