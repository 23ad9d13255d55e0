#include "meterra/adapter_files.hpp"

#include <algorithm>
#include <limits>

namespace meterra::adapter {

namespace fs = std::filesystem;

void collect_files_matching(const fs::path& folder, const std::function<bool(const fs::path&)>& predicate,
                            FileList& into) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code type_ec;
    fs::file_status status = it->symlink_status(type_ec);
    if (type_ec) continue;
    if (fs::is_directory(status)) {
      collect_files_matching(it->path(), predicate, into);
    } else if (fs::is_regular_file(status) && predicate(it->path())) {
      into.push_back(it->path());
    }
  }
}

FileList collect_files_with_extension(const fs::path& root, std::string_view extension) {
  FileList files;
  collect_files_matching(
      root,
      [&](const fs::path& path) {
        std::string name = path.filename().string();
        std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) return false;
        return std::string_view(name).substr(dot + 1) == extension;
      },
      files);
  return files;
}

std::vector<std::vector<std::size_t>> chunk_file_indexes_by_size(const FileList& files, std::size_t chunks) {
  std::vector<std::pair<std::size_t, std::uint64_t>> sized;
  sized.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    auto size = fs::file_size(files[i], ec);
    sized.emplace_back(i, ec ? 0 : static_cast<std::uint64_t>(size));
  }
  std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  std::vector<std::vector<std::size_t>> out(std::max<std::size_t>(chunks, 1));
  std::vector<std::uint64_t> load(out.size(), 0);
  for (const auto& [index, size] : sized) {
    std::size_t target = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    out[target].push_back(index);
    std::uint64_t sum;
    load[target] = __builtin_add_overflow(load[target], size, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const auto& c) { return c.empty(); }), out.end());
  return out;
}

std::size_t available_workers() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace meterra::adapter
