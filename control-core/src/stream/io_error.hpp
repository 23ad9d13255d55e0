#pragma once
// I/O failures of the event-log readers: a kind, a text, and the system's
// error number where one was the cause.

#include <string>

#include "core/result.hpp"

namespace hy::control::stream {

enum class IoErrorKind { NotFound, Interrupted, InvalidData, InvalidInput, PermissionDenied, Other };

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string message;
    int code = 0;

    static IoError from_errno(int err, std::string what);
};

template <class T>
using IoResult = Result<T, IoError>;

inline Unexpected<IoError> fail_io(IoErrorKind kind, std::string message) {
    return Unexpected<IoError>{IoError{kind, std::move(message), 0}};
}
inline Unexpected<IoError> fail_errno(int err, std::string what) {
    return Unexpected<IoError>{IoError::from_errno(err, std::move(what))};
}

}  // namespace hy::control::stream
