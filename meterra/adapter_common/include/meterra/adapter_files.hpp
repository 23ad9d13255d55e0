#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>

#include "meterra/result.hpp"

namespace meterra::adapter {

using FileList = std::vector<std::filesystem::path>;

// Appends the regular files under `folder` (depth first, symbolic links
// neither followed nor collected) that pass the predicate. Folders that
// cannot be listed add nothing.
void collect_files_matching(const std::filesystem::path& folder,
                            const std::function<bool(const std::filesystem::path&)>& predicate, FileList& into);
// Files whose extension, after the last dot of the name, is exactly `extension`.
FileList collect_files_with_extension(const std::filesystem::path& root, std::string_view extension);

// Splits file indexes over `chunks` workers so that the largest files land
// on separate workers; empty chunks are dropped.
std::vector<std::vector<std::size_t>> chunk_file_indexes_by_size(const FileList& files, std::size_t chunks);

std::size_t available_workers();

// Reads every file with `reader` on up to one thread per processor; the
// results come back in file-list order. The reader has no error channel.
template <class Reader>
auto read_files_parallel(const FileList& files, bool sequential, Reader&& reader)
    -> std::vector<decltype(reader(files.front()))> {
  using R = decltype(reader(files.front()));
  std::vector<R> results;
  results.reserve(files.size());
  std::size_t workers = std::min(available_workers(), files.size());
  if (sequential || workers <= 1) {
    for (const auto& f : files) results.push_back(reader(f));
    return results;
  }
  auto chunks = chunk_file_indexes_by_size(files, workers);
  std::vector<std::vector<std::pair<std::size_t, R>>> outputs(chunks.size());
  std::vector<std::exception_ptr> failures(chunks.size());
  std::vector<std::thread> threads;
  threads.reserve(chunks.size());
  auto run_chunk = [&](std::size_t c) {
    try {
      for (std::size_t index : chunks[c]) outputs[c].emplace_back(index, reader(files[index]));
    } catch (...) {
      failures[c] = std::current_exception();
    }
  };
  std::size_t started = 0;
  for (; started < chunks.size(); ++started) {
    try {
      threads.emplace_back(run_chunk, started);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the calling thread reads the rest
    }
  }
  for (std::size_t c = started; c < chunks.size(); ++c) run_chunk(c);
  for (auto& t : threads) t.join();
  for (const auto& failure : failures)
    if (failure) throw FatalError("file read worker panicked");
  std::vector<std::optional<R>> slots(files.size());
  for (auto& out : outputs)
    for (auto& [index, value] : out) slots[index] = std::move(value);
  for (auto& slot : slots) {
    if (!slot) throw FatalError("file read worker returned every file");
    results.push_back(std::move(*slot));
  }
  return results;
}

}  // namespace meterra::adapter
