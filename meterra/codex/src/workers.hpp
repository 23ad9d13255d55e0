#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace meterra::codex {

// Runs `work(chunk_index)` for every chunk, one thread each, and returns
// the results in chunk order. A chunk whose thread cannot start, or whose
// worker throws, is run again on the calling thread, so a starved machine
// degrades to a sequential read instead of ending the process.
template <class Work>
auto run_chunks(std::size_t chunks, Work&& work) -> std::vector<decltype(work(std::size_t{}))> {
  using R = decltype(work(std::size_t{}));
  std::vector<std::optional<R>> slots(chunks);
  std::vector<std::thread> threads;
  threads.reserve(chunks);
  for (std::size_t c = 0; c < chunks; ++c) {
    try {
      threads.emplace_back([&, c] {
        try {
          slots[c].emplace(work(c));
        } catch (...) {
          slots[c].reset();
        }
      });
    } catch (const std::system_error&) {
      break;  // the chunks without a thread are read below
    }
  }
  for (auto& t : threads) t.join();
  std::vector<R> out;
  out.reserve(chunks);
  for (std::size_t c = 0; c < chunks; ++c) {
    if (!slots[c]) slots[c].emplace(work(c));
    out.push_back(std::move(*slots[c]));
  }
  return out;
}

}  // namespace meterra::codex
