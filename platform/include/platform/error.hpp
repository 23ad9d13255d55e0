#pragma once
// The platform layer's own small error and result types. Callers that have a
// richer error type of their own convert at the boundary with describe().

#include <cassert>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace hy::platform {

enum class ErrorKind {
    Io,               // a system call failed; `code` holds errno
    NotFound,         // a file, folder or program does not exist
    AlreadyExists,    // the target of a no-replace operation exists
    PermissionDenied,
    InvalidArgument,  // the caller passed something unusable
    Unsafe,           // refused because accepting it would let others interfere
    ToolMissing,      // an outside command is not installed or not configured
    SpawnFailed,      // a child process could not be started
};

const char* error_kind_name(ErrorKind kind);

struct Error {
    Error() = default;
    Error(ErrorKind k, std::string text, int errno_value = 0)
        : kind(k), message(std::move(text)), code(errno_value) {}

    ErrorKind kind = ErrorKind::Io;
    std::string message;
    int code = 0;  // errno when a system call failed, else 0
    // Outer contexts, innermost first: "writing settings" wraps "fsync ...".
    std::vector<std::string> context;

    // The full sentence: outermost context first, then the message.
    std::string describe() const;

    Error& with_context(std::string text) & {
        context.push_back(std::move(text));
        return *this;
    }
    Error&& with_context(std::string text) && {
        context.push_back(std::move(text));
        return std::move(*this);
    }
};

// An error for a failed system call: "<what>: <strerror(errno)>", with a
// kind derived from errno.
Error system_error(std::string what, int errno_value);

// A value or an error. E defaults to the platform's Error; other components
// may use their own error type with the same template.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    E& error() & { assert(failed_); return error_; }
    const E& error() const& { assert(failed_); return error_; }
    E&& error() && { assert(failed_); return std::move(error_); }

private:
    E error_{};
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace hy::platform
