// libFuzzer entry: decoding, validating and translating arbitrary bytes must
// end in a module or an error, never a crash. Valid modules without imports
// are also instantiated under the plugin limits and every exported function
// is called with zero arguments: whatever validation lets through must run
// without touching memory it does not own. Runs are bounded by a budget of
// branches and calls compiled into this target only.
//
// Seeds worth giving it: the .wasm files that wast2json writes for the core
// test suite, e.g.
//   mkdir seeds && for f in wasm-core/*.wast; do wast2json "$f" -o seeds/$(basename "$f").json; done
//   wasm_decode_fuzzer corpus seeds

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto module = hy::wasm::compile(std::span<const uint8_t>(data, size));
  if (!module) {
    (void)module.error().full_text();
    return 0;
  }
  if (!(*module)->imports.empty()) return 0;
  hy::wasm::Store store(hy::wasm::StoreLimits::plugin());
  auto instance = store.instantiate(*module, {});
  if (!instance) return 0;
  for (const auto& e : (*module)->exports) {
    if (e.kind != hy::wasm::ExternKind::Func) continue;
    hy::wasm::FuncInst* f = (*instance)->funcs[e.index];
    std::vector<hy::wasm::Value> args;
    for (hy::wasm::ValType t : f->type.params) args.push_back(hy::wasm::Value{t, 0});
    (void)store.invoke(f, args);
  }
  return 0;
}
