#include "platform/error.hpp"

#include <cerrno>
#include <cstring>

namespace hy::platform {

const char* error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Io: return "io";
        case ErrorKind::NotFound: return "not_found";
        case ErrorKind::AlreadyExists: return "already_exists";
        case ErrorKind::PermissionDenied: return "permission_denied";
        case ErrorKind::InvalidArgument: return "invalid_argument";
        case ErrorKind::Unsafe: return "unsafe";
        case ErrorKind::ToolMissing: return "tool_missing";
        case ErrorKind::SpawnFailed: return "spawn_failed";
    }
    return "unknown";
}

std::string Error::describe() const {
    std::string out;
    for (auto it = context.rbegin(); it != context.rend(); ++it) {
        out += *it;
        out += ": ";
    }
    out += message;
    return out;
}

Error system_error(std::string what, int errno_value) {
    Error e;
    e.code = errno_value;
    switch (errno_value) {
        case ENOENT: case ENOTDIR: e.kind = ErrorKind::NotFound; break;
        case EEXIST: case ENOTEMPTY: e.kind = ErrorKind::AlreadyExists; break;
        case EACCES: case EPERM: e.kind = ErrorKind::PermissionDenied; break;
        case EINVAL: e.kind = ErrorKind::InvalidArgument; break;
        default: e.kind = ErrorKind::Io; break;
    }
    e.message = std::move(what);
    e.message += ": ";
    e.message += std::strerror(errno_value);
    return e;
}

}  // namespace hy::platform
