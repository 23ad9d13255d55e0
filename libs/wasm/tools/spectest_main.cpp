// wasm-spectest: runs the WebAssembly core test scripts of a folder (and its
// subfolders) and ends with a line "N passed, N failed".

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "spectest_runner.h"

namespace fs = std::filesystem;
using hy::wasm::spectest::Options;
using hy::wasm::spectest::Totals;

int main(int argc, char** argv) {
  Options options;
  if (const char* p = std::getenv("HY_WAST2JSON")) options.wast2json = p;
  if (const char* t = std::getenv("HY_WAST2JSON_TIMEOUT")) options.timeout_seconds = std::max(1, std::atoi(t));
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v" || a == "--verbose") options.verbose = true;
    else if (a == "-h" || a == "--help") {
      std::cout << "usage: wasm-spectest [-v] <folder or .wast file>...\n";
      return 0;
    } else inputs.emplace_back(a);
  }
  if (inputs.empty()) {
    std::cerr << "wasm-spectest: give a folder of .wast files\n";
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& in : inputs) {
    std::error_code ec;
    if (fs::is_directory(in, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(in, ec))
        if (e.is_regular_file() && e.path().extension() == ".wast") files.push_back(e.path());
    } else if (fs::is_regular_file(in, ec)) {
      files.push_back(in);
    } else {
      std::cerr << "wasm-spectest: no such file or folder: " << in << "\n";
      return 2;
    }
  }
  std::sort(files.begin(), files.end());

  std::string tmpl = (fs::temp_directory_path() / "wasm-spectest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::cerr << "wasm-spectest: cannot create a temporary folder\n";
    return 2;
  }
  const fs::path work = tmpl;
  Totals total;
  for (const auto& f : files) {
    const fs::path dir = work / std::to_string(&f - files.data());
    fs::create_directories(dir);
    Totals t = hy::wasm::spectest::run_wast(f, dir, options, std::cout);
    std::cout << fs::relative(f, f.parent_path().parent_path()).string() << ": " << t.passed << " passed, "
              << t.failed << " failed";
    if (t.skipped) std::cout << ", " << t.skipped << " skipped";
    std::cout << "\n";
    total += t;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  std::cout << total.passed << " passed, " << total.failed << " failed, " << total.skipped << " skipped"
            << std::endl;
  return total.failed == 0 ? 0 : 1;
}
