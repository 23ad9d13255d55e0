// usage_scan SIZE_MB [FOLDER]
//
// Writes a deterministic set of agent-style JSON Lines session logs of
// about SIZE_MB megabytes (into FOLDER, or a fresh temporary folder that is
// removed afterwards), sums the tokens per model with the shared log
// reader, then does the same sum with jq, and prints both times and their
// ratio. jq's path comes from USAGE_SCAN_JQ (default "jq"), its time limit
// in seconds from USAGE_SCAN_JQ_TIMEOUT (default 1800).

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <simdjson.h>

#include "meterra/adapter_files.hpp"
#include "meterra/cost.hpp"
#include "meterra/fast.hpp"
#include "meterra/types.hpp"

namespace fs = std::filesystem;
using Totals = std::map<std::string, std::uint64_t>;

namespace {

const char* const MODELS[] = {"claude-opus-4-6", "claude-sonnet-4-6", "claude-haiku-4-5", "claude-opus-4-8"};

std::string filler(std::mt19937_64& rng, std::size_t n) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz      ,.;:-_0123456789";
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
  return s;
}

// One session log: user turns, tool results and assistant replies, of
// which only the replies carry usage.
void write_session(const fs::path& path, std::uint64_t seed, std::uint64_t bytes) {
  std::mt19937_64 rng(seed);
  std::ofstream out(path, std::ios::binary);
  std::uint64_t written = 0;
  std::uint64_t n = 0;
  std::string session = "session-" + std::to_string(seed);
  while (written < bytes) {
    std::string line;
    char ts[64];
    std::snprintf(ts, sizeof ts, "2025-%02d-%02dT%02d:%02d:%02d.%03dZ", int(1 + n % 12), int(1 + n % 28),
                  int(n % 24), int(n % 60), int((n * 7) % 60), int(n % 1000));
    switch (rng() % 4) {
      case 0:
        line = R"({"type":"user","sessionId":")" + session + R"(","timestamp":")" + ts +
               R"(","message":{"role":"user","content":")" + filler(rng, 200 + rng() % 600) + "\"}}";
        break;
      case 1:
        line = R"({"type":"user","sessionId":")" + session + R"(","timestamp":")" + ts +
               R"(","toolUseResult":{"stdout":")" + filler(rng, 500 + rng() % 2500) + R"(","stderr":""}})";
        break;
      default: {
        const char* model = MODELS[rng() % 4];
        line = R"({"type":"assistant","sessionId":")" + session + R"(","timestamp":")" + ts +
               R"(","requestId":"req_)" + std::to_string(n) + R"(","message":{"id":"msg_)" + std::to_string(n) +
               R"(","model":")" + model + R"(","content":[{"type":"text","text":")" + filler(rng, 100 + rng() % 900) +
               R"("}],"usage":{"input_tokens":)" + std::to_string(rng() % 5000) +
               R"(,"output_tokens":)" + std::to_string(rng() % 3000) +
               R"(,"cache_creation_input_tokens":)" + std::to_string(rng() % 20000) +
               R"(,"cache_read_input_tokens":)" + std::to_string(rng() % 100000) + "}}}";
        break;
      }
    }
    line += '\n';
    out << line;
    written += line.size();
    ++n;
  }
}

std::uint64_t tokens_of(const meterra::TokenUsageRaw& u) {
  using meterra::saturating_add;
  return saturating_add(saturating_add(saturating_add(u.input_tokens, u.output_tokens), u.cache_creation_input_tokens),
                        u.cache_read_input_tokens);
}

// The adapters' road for one file: map it, skip lines without usage
// before parsing, parse the rest.
Totals scan_file(const fs::path& path) {
  Totals totals;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return totals;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) {
    ::close(fd);
    return totals;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return totals;
  ::madvise(data, size, MADV_SEQUENTIAL);
  static const meterra::LinePrefilter prefilter({"\"usage\""}, true);
  meterra::ByteLines lines(std::string_view(static_cast<const char*>(data), size));
  while (auto line = lines.next()) {
    if (!prefilter.matches(*line)) continue;
    auto entry = meterra::read_usage_entry(*line);
    if (!entry) continue;
    const auto& message = entry.value().message;
    totals[message.model.value_or("unknown")] += tokens_of(message.usage);
  }
  ::munmap(data, size);
  return totals;
}

Totals scan(const meterra::adapter::FileList& files, bool sequential) {
  auto per_file = meterra::adapter::read_files_parallel(files, sequential, scan_file);
  Totals all;
  for (const auto& t : per_file)
    for (const auto& [model, n] : t) all[model] += n;
  return all;
}

// Runs jq over the files with a time limit; its stdout goes to `out_path`.
bool run_jq(const meterra::adapter::FileList& files, const fs::path& out_path) {
  const char* jq = std::getenv("USAGE_SCAN_JQ");
  std::string jq_path = (jq && *jq) ? jq : "jq";
  long timeout_s = 1800;
  if (const char* t = std::getenv("USAGE_SCAN_JQ_TIMEOUT"); t && *t) timeout_s = std::strtol(t, nullptr, 10);
  std::vector<std::string> args{jq_path, "-n", "-c",
                                "reduce (inputs | select(.message.usage != null) | .message) as $m ({}; "
                                ".[$m.model // \"unknown\"] += ($m.usage.input_tokens + $m.usage.output_tokens + "
                                "($m.usage.cache_creation_input_tokens // 0) + ($m.usage.cache_read_input_tokens // 0)))"};
  for (const auto& f : files) args.push_back(f.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) _exit(126);
    ::dup2(fd, STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "usage_scan: cannot start jq (%s); set USAGE_SCAN_JQ to its path\n", argv[0]);
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  while (true) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      std::fprintf(stderr, "usage_scan: jq ran past %ld s and was stopped\n", timeout_s);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Totals read_jq_totals(const fs::path& path) {
  Totals totals;
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text).get(root) || !root.is_object()) return totals;
  for (auto field : simdjson::dom::object(root)) {
    std::uint64_t v = 0;
    if (field.value.is_uint64()) v = uint64_t(field.value);
    else if (field.value.is_int64()) v = uint64_t(int64_t(field.value));
    else if (field.value.is_double()) v = uint64_t(double(field.value));
    totals[std::string(field.key)] = v;
  }
  return totals;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: usage_scan SIZE_MB [FOLDER]\n");
    return 2;
  }
  char* end = nullptr;
  unsigned long long size_mb = std::strtoull(argv[1], &end, 10);
  if (!end || *end != '\0' || size_mb == 0) {
    std::fprintf(stderr, "usage_scan: SIZE_MB must be a positive whole number, not \"%s\"\n", argv[1]);
    return 2;
  }
  bool temporary = argc < 3;
  fs::path folder = temporary ? fs::temp_directory_path() / ("usage_scan-" + std::to_string(::getpid())) : fs::path(argv[2]);
  fs::create_directories(folder / "projects");

  // Files of 1 to 64 MB, as real session logs vary, until the size is met.
  const std::uint64_t total = size_mb * 1024 * 1024;
  std::mt19937_64 sizes(42);
  std::uint64_t planned = 0;
  std::vector<std::pair<fs::path, std::uint64_t>> plan;
  for (int i = 0; planned < total; ++i) {
    std::uint64_t bytes = std::min<std::uint64_t>(total - planned, (1 + sizes() % 64) * 1024 * 1024);
    plan.emplace_back(folder / "projects" / ("p" + std::to_string(i % 7)) / ("s" + std::to_string(i) + ".jsonl"), bytes);
    planned += bytes;
  }
  auto gen_start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const auto& [path, bytes] = plan[i];
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) >= bytes) continue;  // reuse a kept folder
    fs::create_directories(path.parent_path());
    write_session(path, i + 1, bytes);
  }
  std::printf("generated %zu files, %llu MB, in %.2f s\n", plan.size(), size_mb, seconds_since(gen_start));

  auto files = meterra::adapter::collect_files_with_extension(folder / "projects", "jsonl");

  auto t0 = std::chrono::steady_clock::now();
  Totals parallel = scan(files, false);
  double t_parallel = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  Totals sequential = scan(files, true);
  double t_sequential = seconds_since(t0);

  fs::path jq_out = folder / "jq-totals.json";
  t0 = std::chrono::steady_clock::now();
  bool jq_ok = run_jq(files, jq_out);
  double t_jq = seconds_since(t0);
  Totals from_jq = jq_ok ? read_jq_totals(jq_out) : Totals{};

  for (const auto& [model, n] : parallel) std::printf("  %-20s %" PRIu64 " tokens\n", model.c_str(), n);
  std::printf("shared reader, %u threads: %.3f s (%.0f MB/s)\n", std::thread::hardware_concurrency(), t_parallel,
              double(size_mb) / t_parallel);
  std::printf("shared reader, 1 thread:  %.3f s (%.0f MB/s)\n", t_sequential, double(size_mb) / t_sequential);
  int rc = 0;
  if (jq_ok) {
    std::printf("jq:                       %.3f s (%.0f MB/s)\n", t_jq, double(size_mb) / t_jq);
    std::printf("ratio jq / shared reader: %.1fx (single thread: %.1fx)\n", t_jq / t_parallel, t_jq / t_sequential);
    if (from_jq != parallel || sequential != parallel) {
      std::printf("MISMATCH: the sums differ\n");
      rc = 1;
    } else {
      std::printf("sums agree\n");
    }
  } else {
    std::printf("jq did not finish; no ratio\n");
    rc = 1;
  }
  if (temporary) fs::remove_all(folder);
  return rc;
}
