// The guest side of the benchmark: a tight integer loop and a memory-heavy
// loop. Freestanding (no imports), so any interpreter can run the exports.

#include <stdint.h>

namespace {

constexpr uint32_t kCells = 4u << 20;
uint8_t composite[kCells];

}  // namespace

extern "C" __attribute__((export_name("bench_integer"))) uint32_t bench_integer() {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < 20000000u; ++i) {
    h ^= i;
    h *= 16777619u;
    h = (h << 5) | (h >> 27);
  }
  return h;
}

// Sieve of Eratosthenes followed by a strided gather: loads and stores all
// over four megabytes.
extern "C" __attribute__((export_name("bench_memory"))) uint32_t bench_memory() {
  uint32_t total = 0;
  for (int round = 0; round < 1; ++round) {
    for (uint32_t i = 0; i < kCells; ++i) composite[i] = 0;
    uint32_t primes = 0;
    for (uint32_t i = 2; i < kCells; ++i) {
      if (composite[i]) continue;
      ++primes;
      for (uint64_t j = static_cast<uint64_t>(i) * i; j < kCells; j += i) composite[j] = 1;
    }
    uint32_t gather = 0;
    for (uint32_t i = 0, k = 0; i < kCells; ++i, k = (k + 7919) % kCells) gather += composite[k];
    total += primes ^ gather;
  }
  return total;
}
