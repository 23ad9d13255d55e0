// Input/output errors with a kind, as the socket transport and the file
// helpers report them.
#pragma once

#include <string>

#include "result.hpp"

namespace korrin {

enum class IoErrorKind {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    NotConnected,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    Interrupted,
    UnexpectedEof,
    Other,
};

class IoError : public TypedError {
public:
    IoError(IoErrorKind kind, std::string text, int os_code = 0)
        : kind_(kind), text_(std::move(text)), os_code_(os_code) {}

    // The error of a failed system call, from errno.
    static IoError from_errno(int err);
    static IoErrorKind kind_of_errno(int err);

    std::string message() const override { return text_; }
    std::string debug() const override;
    IoErrorKind kind() const { return kind_; }
    int os_code() const { return os_code_; }

private:
    IoErrorKind kind_;
    std::string text_;
    int os_code_;
};

inline Error io_error(IoErrorKind kind, std::string text) { return Error::typed(IoError(kind, std::move(text))); }
inline Error os_error(int err) { return Error::typed(IoError::from_errno(err)); }

}  // namespace korrin
