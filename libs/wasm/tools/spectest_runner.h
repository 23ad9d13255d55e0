#pragma once
// Runs the commands of converted .wast scripts against the interpreter.

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace hy::wasm::spectest {

struct Totals {
  size_t passed = 0;
  size_t failed = 0;
  size_t skipped = 0;  // text-format modules, which only a text parser could judge
  Totals& operator+=(const Totals& o) {
    passed += o.passed;
    failed += o.failed;
    skipped += o.skipped;
    return *this;
  }
};

struct Options {
  std::string wast2json = "wast2json";
  int timeout_seconds = 60;
  bool verbose = false;
};

// Converts one .wast file in `work_dir` and runs it; failures are described
// on `log`.
Totals run_wast(const std::filesystem::path& wast, const std::filesystem::path& work_dir, const Options& options,
                std::ostream& log);

}  // namespace hy::wasm::spectest
