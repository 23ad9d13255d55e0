#include "input/action_ids.hpp"

#include <uuid/uuid.h>

namespace korrin {

std::string new_pipe_uuid() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

}  // namespace korrin
