#include "io_error.hpp"

#include <cerrno>
#include <cstring>

namespace korrin {

IoErrorKind IoError::kind_of_errno(int err) {
    switch (err) {
        case ENOENT: return IoErrorKind::NotFound;
        case EACCES:
        case EPERM: return IoErrorKind::PermissionDenied;
        case ECONNREFUSED: return IoErrorKind::ConnectionRefused;
        case ECONNRESET: return IoErrorKind::ConnectionReset;
        case ECONNABORTED: return IoErrorKind::ConnectionAborted;
        case ENOTCONN: return IoErrorKind::NotConnected;
        case EPIPE: return IoErrorKind::BrokenPipe;
        case EEXIST: return IoErrorKind::AlreadyExists;
        case EAGAIN: return IoErrorKind::WouldBlock;
        case EINVAL: return IoErrorKind::InvalidInput;
        case ETIMEDOUT: return IoErrorKind::TimedOut;
        case EINTR: return IoErrorKind::Interrupted;
        default: return IoErrorKind::Other;
    }
}

IoError IoError::from_errno(int err) {
    return IoError(kind_of_errno(err), std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")",
                   err);
}

std::string IoError::debug() const {
    if (os_code_ != 0) return "Os { code: " + std::to_string(os_code_) + ", message: \"" + std::strerror(os_code_) + "\" }";
    return "Custom { error: \"" + text_ + "\" }";
}

}  // namespace korrin
