#pragma once
// Error values of the interpreter: a kind, a message and a chain of context
// texts (innermost first), so callers can add what they were doing.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace hy::wasm {

enum class ErrorKind : uint8_t {
  Malformed,   // bytes are not a well-formed module
  Invalid,     // module fails validation
  Link,        // imports cannot be satisfied
  Trap,        // execution trapped
  Exit,        // the guest asked to end with an exit code
  Limit,       // a store limit was reached outside execution
  Host,        // any other failure on the host side
};

struct Error {
  ErrorKind kind = ErrorKind::Host;
  std::string message;
  std::vector<std::string> context;
  int exit_code = 0;

  Error& with_context(std::string text) {
    context.push_back(std::move(text));
    return *this;
  }
  // Outermost context first, then inward to the message.
  std::string full_text() const {
    std::string out;
    for (auto it = context.rbegin(); it != context.rend(); ++it) {
      out += *it;
      out += ": ";
    }
    return out + message;
  }
};

inline Error make_error(ErrorKind kind, std::string message) {
  return Error{kind, std::move(message), {}, 0};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace hy::wasm
