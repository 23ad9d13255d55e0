#pragma once
// Host functions written as ordinary C++ callables: the parameter and result
// types give the WebAssembly signature.
//
//   define_typed(linker, "env", "add", [](Caller&, int32_t a, int32_t b) { return a + b; });
//
// A callable takes Caller& first, then i32/u32/i64/u64/float/double values,
// and returns void, one such value, Result<void> or Result<value> (an error
// result traps the guest).

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "hy/wasm/runtime.h"

namespace hy::wasm {

template <typename T>
struct WasmValue;

#define HY_WASM_VALUE(T, VT, GET, MAKE)                     \
  template <>                                               \
  struct WasmValue<T> {                                     \
    static constexpr ValType type = ValType::VT;            \
    static T get(const Value& v) { return static_cast<T>(v.GET()); } \
    static Value make(T x) { return Value::MAKE(x); }       \
  };
HY_WASM_VALUE(int32_t, I32, as_i32, i32)
HY_WASM_VALUE(uint32_t, I32, as_u32, i32)
HY_WASM_VALUE(int64_t, I64, as_i64, i64)
HY_WASM_VALUE(uint64_t, I64, as_i64, i64)
HY_WASM_VALUE(float, F32, as_f32, f32)
HY_WASM_VALUE(double, F64, as_f64, f64)
#undef HY_WASM_VALUE

namespace detail {

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {
  using Inner = T;
};

template <typename F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(Caller&, A...) const> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(Caller&, A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <typename R, typename... A>
struct CallableTraits<R (*)(Caller&, A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};

template <typename R>
void result_types(std::vector<ValType>& out) {
  if constexpr (IsResult<R>::value) {
    result_types<typename IsResult<R>::Inner>(out);
  } else if constexpr (!std::is_void_v<R>) {
    out.push_back(WasmValue<R>::type);
  }
}

template <typename F, typename... A, size_t... I>
Result<void> invoke_typed(F& f, Caller& caller, std::span<const Value> args, std::span<Value> results,
                          std::index_sequence<I...>) {
  using R = std::invoke_result_t<F&, Caller&, A...>;
  if constexpr (std::is_void_v<R>) {
    f(caller, WasmValue<A>::get(args[I])...);
    return {};
  } else if constexpr (std::is_same_v<R, Result<void>>) {
    return f(caller, WasmValue<A>::get(args[I])...);
  } else if constexpr (IsResult<R>::value) {
    auto r = f(caller, WasmValue<A>::get(args[I])...);
    if (!r) return std::move(r).error();
    results[0] = WasmValue<typename IsResult<R>::Inner>::make(*r);
    return {};
  } else {
    results[0] = WasmValue<R>::make(f(caller, WasmValue<A>::get(args[I])...));
    return {};
  }
}

template <typename F, typename Tuple>
struct Typed;
template <typename F, typename... A>
struct Typed<F, std::tuple<A...>> {
  static FuncType type() {
    FuncType t{{WasmValue<std::decay_t<A>>::type...}, {}};
    result_types<typename CallableTraits<F>::Ret>(t.results);
    return t;
  }
  static HostFunc wrap(F f) {
    return [f = std::move(f)](Caller& caller, std::span<const Value> args, std::span<Value> results) mutable {
      return invoke_typed<F, std::decay_t<A>...>(f, caller, args, results, std::index_sequence_for<A...>{});
    };
  }
};

}  // namespace detail

template <typename F>
void define_typed(Linker& linker, std::string module, std::string name, F f) {
  using T = detail::Typed<F, typename detail::CallableTraits<F>::Args>;
  linker.define_func(std::move(module), std::move(name), T::type(), T::wrap(std::move(f)));
}

}  // namespace hy::wasm
