#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace marrowick_terminal {

// An I/O failure: the system error number (0 when there is none) and a text
// with the context it was met in, innermost last.
struct IoError {
  int code = 0;
  std::string message;
  std::vector<std::string> context;

  IoError with_context(std::string what) && {
    context.push_back(std::move(what));
    return std::move(*this);
  }
  std::string text() const {
    std::string out;
    for (auto it = context.rbegin(); it != context.rend(); ++it) out += *it + ": ";
    return out + message;
  }
};

IoError os_error(int code);
IoError os_error(int code, std::string message);

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(IoError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const IoError& error() const { return std::get<1>(v_); }
  IoError& error() { return std::get<1>(v_); }

 private:
  std::variant<T, IoError> v_;
};

struct Unit {};
using Status = Result<Unit>;

}  // namespace marrowick_terminal
