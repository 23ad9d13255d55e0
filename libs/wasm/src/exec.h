#pragma once
// The interpreter's per-store stacks and its entry point.

#include <cstdint>
#include <memory>

#include "hy/wasm/runtime.h"

namespace hy::wasm {

namespace detail {
struct Frame {
  const uint64_t* pc;
  uint64_t* fp;
  const uint64_t* code;
  Instance* inst;
};
}  // namespace detail

struct Store::Exec {
  static constexpr size_t kValueSlots = size_t{1} << 20;
  static constexpr size_t kFrames = size_t{1} << 16;
  std::unique_ptr<uint64_t[]> values{new uint64_t[kValueSlots]};
  std::unique_ptr<detail::Frame[]> frames{new detail::Frame[kFrames]};
  uint64_t* values_end = values.get() + kValueSlots;
  uint64_t* sp_top = values.get();  // first free slot for a new entry
  size_t frame_top = 0;
  // Host functions that call back into the store nest native frames; the
  // nesting is bounded so that it traps before the native stack runs out.
  static constexpr int kMaxNesting = 64;
  int nesting = 0;
};

namespace detail {
// Runs a wasm function whose arguments are at `base` (one slot each); its
// results are left at `base`.
Result<void> run_wasm(Store& store, FuncInst* func, uint64_t* base);
// `caller` is the wasm instance making the call (null for calls from the host).
Result<void> call_host(Store& store, FuncInst* func, uint64_t* slots, Instance* caller);
Error trap(const char* message);
}  // namespace detail

}  // namespace hy::wasm
