// libFuzzer entry: decoding, validating and translating arbitrary bytes must
// end in a module or an error, never a crash. Valid modules without a start
// function are also instantiated (nothing runs) under the plugin limits.
//
// Seeds worth giving it: the .wasm files that wast2json writes for the core
// test suite, e.g.
//   mkdir seeds && for f in wasm-core/*.wast; do wast2json "$f" -o seeds/$(basename "$f").json; done
//   wasm_decode_fuzzer corpus seeds

#include <cstddef>
#include <cstdint>
#include <span>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto module = hy::wasm::compile(std::span<const uint8_t>(data, size));
  if (!module) {
    (void)module.error().full_text();
    return 0;
  }
  if ((*module)->start || !(*module)->imports.empty()) return 0;
  hy::wasm::Store store(hy::wasm::StoreLimits::plugin());
  (void)store.instantiate(*module, {});
  return 0;
}
