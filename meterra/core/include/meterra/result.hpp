#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace meterra {

// The one error of the usage library: a message shown to the user as is.
struct CliError {
  std::string message;

  static CliError from_io(const std::error_code& ec) { return CliError{ec.message()}; }
  // Adds a context line in front, keeping the cause readable below it.
  CliError context(std::string_view what) const {
    return CliError{std::string(what) + ": " + message};
  }
  const std::string& display() const { return message; }
};

// Value or error; a failure never carries a partial value.
template <class T, class E = CliError>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const E& error() const { return std::get<1>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

// A fault in data compiled into the program: the process cannot price
// anything sensible, so it stops. Thrown rather than aborting so that a
// once-guarded build stays unbuilt and the next caller tries again.
struct FatalError : std::logic_error {
  using std::logic_error::logic_error;
};

}  // namespace meterra
