#pragma once
// Result values for the control-plane library: a value or an error that
// carries a chain of context texts, innermost first.

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace hy::control {

struct Error {
    std::string message;
    std::vector<std::string> context;  // outermost last

    Error() = default;
    explicit Error(std::string msg) : message(std::move(msg)) {}

    Error& with_context(std::string text) {
        context.push_back(std::move(text));
        return *this;
    }

    // "outer: inner: message"
    std::string to_string() const {
        std::string out;
        for (auto it = context.rbegin(); it != context.rend(); ++it) {
            out += *it;
            out += ": ";
        }
        out += message;
        return out;
    }
};

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> fail(E&& e) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Unexpected<E> u) : v_(std::in_place_index<1>, std::move(u.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(Unexpected<E> u) : err_(std::move(u.error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const& { return err_; }
    E&& error() && { return std::move(err_); }

private:
    E err_{};
    bool failed_ = false;
};

}  // namespace hy::control
