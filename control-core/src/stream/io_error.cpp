#include "stream/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace hy::control::stream {

IoError IoError::from_errno(int err, std::string what) {
    IoErrorKind kind = IoErrorKind::Other;
    switch (err) {
        case ENOENT: kind = IoErrorKind::NotFound; break;
        case EACCES:
        case EPERM: kind = IoErrorKind::PermissionDenied; break;
        case EINTR: kind = IoErrorKind::Interrupted; break;
        case EINVAL: kind = IoErrorKind::InvalidInput; break;
        default: break;
    }
    return IoError{kind, what + ": " + std::strerror(err), err};
}

}  // namespace hy::control::stream
