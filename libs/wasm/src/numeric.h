#pragma once
// Arithmetic whose WebAssembly meaning differs from plain C++: float
// min/max/rounding and checked or saturating float-to-integer conversion.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace hy::wasm::detail {

template <typename F>
F wasm_min(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a == b) return std::signbit(a) ? a : b;  // -0 is smaller than +0
  return a < b ? a : b;
}

template <typename F>
F wasm_max(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

// Rounding must turn a signalling NaN into a quiet one, which the library
// functions do not always do.
template <typename F>
F wasm_nearest(F a) {
  return std::isnan(a) ? a + a : std::nearbyint(a);  // default rounding mode is ties-to-even
}
template <typename F>
F wasm_ceil(F a) {
  return std::isnan(a) ? a + a : std::ceil(a);
}
template <typename F>
F wasm_floor(F a) {
  return std::isnan(a) ? a + a : std::floor(a);
}
template <typename F>
F wasm_trunc_float(F a) {
  return std::isnan(a) ? a + a : std::trunc(a);
}

enum class TruncResult { Ok, Nan, Overflow };

// Checked conversion: the value must lie strictly inside (lo, hi) after
// truncation, which the bounds express exactly for each pair of types.
template <typename I, typename F>
TruncResult wasm_trunc(F x, I& out) {
  if (std::isnan(x)) return TruncResult::Nan;
  constexpr bool is_signed = std::numeric_limits<I>::is_signed;
  constexpr int bits = sizeof(I) * 8;
  // 2^(bits-1) for signed, 2^bits for unsigned; exact in every float type.
  const F upper = is_signed ? std::ldexp(F(1), bits - 1) : std::ldexp(F(1), bits);
  if (is_signed) {
    const F lower = -upper;
    // For a lower bound that is exactly representable, x itself may equal it;
    // for i32 from f64 anything above -2^31-1 truncates into range.
    if (sizeof(I) == 4 && sizeof(F) == 8) {
      if (!(x > F(-2147483649.0) && x < upper)) return TruncResult::Overflow;
    } else if (!(x >= lower && x < upper)) {
      return TruncResult::Overflow;
    }
  } else {
    if (!(x > F(-1) && x < upper)) return TruncResult::Overflow;
  }
  out = static_cast<I>(std::trunc(x));
  return TruncResult::Ok;
}

template <typename I, typename F>
I wasm_trunc_sat(F x) {
  if (std::isnan(x)) return 0;
  I out;
  switch (wasm_trunc<I>(x, out)) {
    case TruncResult::Ok: return out;
    default: return x < F(0) ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
  }
}

}  // namespace hy::wasm::detail
