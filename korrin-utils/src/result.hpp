// The error value every fallible operation of the multiplexer returns: a chain
// of human-readable context texts (outermost first) over an optional typed
// root, plus the Result<T> that carries it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korrin {

// A typed error that can sit at the root of an Error (or be a link in it).
// Subclasses give their display text; `debug` and `help` are optional.
class TypedError {
public:
    virtual ~TypedError() = default;
    virtual std::string message() const = 0;
    virtual std::string debug() const { return message(); }
    virtual std::optional<std::string> help() const { return std::nullopt; }
};

class Error {
public:
    Error() = default;

    // A plain error with one text.
    static Error msg(std::string text);

    // An error whose root is a typed error. `causes` are inner texts below
    // the root's own message (used by typed errors that carry a source).
    template <class E>
        requires std::is_base_of_v<TypedError, E>
    static Error typed(E root) {
        Error e;
        auto shared = std::make_shared<E>(std::move(root));
        e.links_.push_back(shared->message());
        e.root_ = std::move(shared);
        return e;
    }

    // Wraps this error in one more outer context text.
    Error context(std::string text) const&;
    Error context(std::string text) &&;

    // Appends an inner cause below the current innermost link (used when a
    // typed error carries the error it came from).
    Error with_cause(const Error& cause) &&;

    // The outermost text alone.
    std::string display() const;
    // The outermost text, then "Caused by:" and the inner texts, outer to inner.
    std::string debug() const;
    // Every link's text, outermost first.
    const std::vector<std::string>& chain() const { return links_; }

    template <class T>
    const T* root_as() const {
        return dynamic_cast<const T*>(root_.get());
    }
    const TypedError* root() const { return root_.get(); }

private:
    std::vector<std::string> links_;
    std::shared_ptr<const TypedError> root_;
};

template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> Err(E&& e) {
    return Failure<std::decay_t<E>>{std::forward<E>(e)};
}

// A value or an error. Kept deliberately small: construction from a value or
// from Err(...), inspection, and the usual accessors.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
        requires std::is_convertible_v<F, E>
    Result(Failure<F> f) : v_(std::in_place_index<1>, E(std::move(f.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
        requires std::is_convertible_v<F, E>
    Result(Failure<F> f) : err_(E(std::move(f.error))) {}

    bool ok() const { return !err_.has_value(); }
    explicit operator bool() const { return ok(); }
    E& error() & { return *err_; }
    const E& error() const& { return *err_; }
    E&& error() && { return std::move(*err_); }

private:
    std::optional<E> err_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace korrin
