// A tagged union for very large sets of alternatives (hundreds of message
// kinds). `std::variant` instantiates its special members recursively over
// every alternative, which at this size costs minutes and gigabytes of
// compiler memory per translation unit; this one keeps the value on the heap
// behind one pointer, so moving is a pointer move and each alternative costs
// one small destroy function. Access mirrors `std::variant`: `index()`,
// `get_if<T>`, `holds<T>` and `visit`.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace korrin {

namespace boxed_detail {

template <class T, class... Ts>
constexpr std::size_t index_of() {
    constexpr std::array<bool, sizeof...(Ts)> same = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < same.size(); ++i) {
        if (same[i]) return i;
    }
    return sizeof...(Ts);
}

template <class T>
void destroy(void* p) {
    delete static_cast<T*>(p);
}

template <class First, class...>
struct first_of {
    using type = First;
};

}  // namespace boxed_detail

template <class... Ts>
class BoxedVariant {
public:
    static constexpr std::size_t size = sizeof...(Ts);

    template <class T>
    static constexpr std::size_t index_of = boxed_detail::index_of<T, Ts...>();

    template <class T>
    static constexpr bool is_alternative = index_of<T> < size;

    // Default-made: the first alternative, value-initialised.
    BoxedVariant() : BoxedVariant(std::in_place_type<typename boxed_detail::first_of<Ts...>::type>) {}

    template <class T, class... Args>
        requires(is_alternative<T>)
    explicit BoxedVariant(std::in_place_type_t<T>, Args&&... args)
        : value_(new T{std::forward<Args>(args)...}, &boxed_detail::destroy<T>), index_(index_of<T>) {}

    template <class T>
        requires(is_alternative<std::decay_t<T>>)
    BoxedVariant(T&& v)  // NOLINT: each alternative converts, as with std::variant
        : BoxedVariant(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    BoxedVariant(BoxedVariant&&) noexcept = default;
    BoxedVariant& operator=(BoxedVariant&&) noexcept = default;
    BoxedVariant(const BoxedVariant&) = delete;
    BoxedVariant& operator=(const BoxedVariant&) = delete;

    // A moved-from value holds nothing; `index()` then says `size`.
    std::size_t index() const { return value_ ? index_ : size; }
    bool valueless() const { return !value_; }

    template <class T>
    bool holds() const {
        static_assert(is_alternative<T>, "not an alternative of this union");
        return value_ && index_ == index_of<T>;
    }
    template <class T>
    T* get_if() {
        return holds<T>() ? static_cast<T*>(value_.get()) : nullptr;
    }
    template <class T>
    const T* get_if() const {
        return holds<T>() ? static_cast<const T*>(value_.get()) : nullptr;
    }

    // Calls `f` with the held alternative; every call must return the same
    // type. Must not be called on a moved-from value.
    template <class F>
    decltype(auto) visit(F&& f) {
        using R = decltype(f(std::declval<typename boxed_detail::first_of<Ts...>::type&>()));
        static constexpr std::array<R (*)(F&, void*), size> table = {
            +[](F& fn, void* p) -> R { return fn(*static_cast<Ts*>(p)); }...};
        return table[index_](f, value_.get());
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        using R = decltype(f(std::declval<const typename boxed_detail::first_of<Ts...>::type&>()));
        static constexpr std::array<R (*)(F&, const void*), size> table = {
            +[](F& fn, const void* p) -> R { return fn(*static_cast<const Ts*>(p)); }...};
        return table[index_](f, value_.get());
    }

private:
    std::unique_ptr<void, void (*)(void*)> value_;
    std::size_t index_;
};

template <class T, class... Ts>
T* get_if(BoxedVariant<Ts...>* v) {
    return v ? v->template get_if<T>() : nullptr;
}
template <class T, class... Ts>
const T* get_if(const BoxedVariant<Ts...>* v) {
    return v ? v->template get_if<T>() : nullptr;
}
template <class T, class... Ts>
bool holds_alternative(const BoxedVariant<Ts...>& v) {
    return v.template holds<T>();
}
template <class F, class... Ts>
decltype(auto) visit(F&& f, BoxedVariant<Ts...>& v) {
    return v.visit(std::forward<F>(f));
}
template <class F, class... Ts>
decltype(auto) visit(F&& f, const BoxedVariant<Ts...>& v) {
    return v.visit(std::forward<F>(f));
}

}  // namespace korrin
