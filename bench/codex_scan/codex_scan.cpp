// codex_scan SIZE_MB [FOLDER]
//
// Writes a deterministic set of Codex-style rollouts of about SIZE_MB
// megabytes of JSON Lines (every second file zstd-compressed) into FOLDER or
// a temporary folder removed afterwards, loads them through the Codex usage
// adapter (all threads, then one), then sums the same tokens with
// `zstdcat | jq` and prints both times and their ratio. The shell comes from
// CODEX_SCAN_SHELL (default /bin/sh), jq's time limit in seconds from
// CODEX_SCAN_JQ_TIMEOUT (default 1800); jq and zstdcat are found on PATH.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zstd.h>

#include "meterra/codex/report.hpp"
#include "meterra/snapshots.hpp"

namespace fs = std::filesystem;

namespace {

const char* const MODELS[] = {"gpt-5.4", "gpt-5.2-codex", "gpt-5.3-codex"};

std::string filler(std::mt19937_64& rng, std::size_t n) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz      ,.;:-_0123456789";
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
  return s;
}

// One rollout: session metadata, turn contexts, messages, tool output and
// token counts, of which only the token counts carry usage.
std::string rollout(std::uint64_t seed, std::uint64_t bytes, std::uint64_t& tokens) {
  std::mt19937_64 rng(seed);
  std::string out;
  out.reserve(bytes + 4096);
  out += R"({"timestamp":"2026-03-01T00:00:00.000Z","type":"session_meta","payload":{"id":"s)" + std::to_string(seed) +
         "\"}}\n";
  std::uint64_t n = 0;
  while (out.size() < bytes) {
    char ts[40];
    std::snprintf(ts, sizeof ts, "2026-03-%02d%c%02d:%02d:%02d.%03dZ", int(1 + (seed % 28)), 'T', int(n / 3600000 % 24),
                  int(n / 60000 % 60), int(n / 1000 % 60), int(n % 1000));
    switch (rng() % 5) {
      case 0:
        out += std::string(R"({"timestamp":")") + ts + R"(","type":"turn_context","payload":{"model":")" +
               MODELS[rng() % 3] + "\"}}\n";
        break;
      case 1:
        out += std::string(R"({"timestamp":")") + ts +
               R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":")" +
               filler(rng, 200 + rng() % 800) + "\"}}\n";
        break;
      case 2:
        out += std::string(R"({"timestamp":")") + ts +
               R"(","type":"response_item","payload":{"type":"function_call_output","output":")" +
               filler(rng, 500 + rng() % 3000) + "\"}}\n";
        break;
      default: {
        std::uint64_t input = 1 + rng() % 50000, output = rng() % 4000;
        std::uint64_t total = input + output;
        tokens += total;
        out += std::string(R"({"timestamp":")") + ts +
               R"(","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
               std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(input / 2) +
               R"(,"output_tokens":)" + std::to_string(output) + R"(,"total_tokens":)" + std::to_string(total) +
               "}}}}\n";
      }
    }
    ++n;
  }
  return out;
}

void write_file(const fs::path& path, const std::string& text, bool compressed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  if (!compressed) {
    out << text;
    return;
  }
  std::string packed(ZSTD_compressBound(text.size()), '\0');
  packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
  out << packed;
}

std::uint64_t adapter_total(const meterra::codex::CodexGroups& groups) {
  std::uint64_t sum = 0;
  for (const auto& [label, g] : groups) sum += g.total_tokens;
  return sum;
}

// Runs a shell pipeline with a time limit and returns its standard output.
bool run_pipeline(const std::string& command, std::string& output) {
  const char* shell_env = std::getenv("CODEX_SCAN_SHELL");
  std::string shell = shell_env && *shell_env ? shell_env : "/bin/sh";
  long timeout_s = 1800;
  if (const char* t = std::getenv("CODEX_SCAN_JQ_TIMEOUT"); t && *t) timeout_s = std::strtol(t, nullptr, 10);
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
  });
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader.join();
  ::close(fds[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: codex_scan SIZE_MB [FOLDER]\n");
    return 2;
  }
  char* end = nullptr;
  unsigned long long size_mb = std::strtoull(argv[1], &end, 10);
  if (!end || *end != '\0' || size_mb == 0) {
    std::fprintf(stderr, "codex_scan: SIZE_MB must be a positive whole number, not \"%s\"\n", argv[1]);
    return 2;
  }
  usage_meterra::install_snapshots();
  bool temporary = argc < 3;
  fs::path folder = temporary ? fs::temp_directory_path() / ("codex_scan-" + std::to_string(::getpid())) : fs::path(argv[2]);
  fs::path sessions = folder / "sessions";

  const std::uint64_t total = size_mb * 1024 * 1024;
  std::mt19937_64 sizes(7);
  std::uint64_t planned = 0, expected = 0;
  std::vector<fs::path> plain, packed;
  auto gen_start = std::chrono::steady_clock::now();
  for (int i = 0; planned < total; ++i) {
    std::uint64_t bytes = std::min<std::uint64_t>(total - planned, (1 + sizes() % 32) * 1024 * 1024);
    bool compressed = i % 2 == 1;
    fs::path path = sessions / "2026" / "03" / (i < 9 ? "0" + std::to_string(i + 1) : std::to_string(i % 28 + 1)) /
                    ("rollout-" + std::to_string(i) + (compressed ? ".jsonl.zst" : ".jsonl"));
    write_file(path, rollout(static_cast<std::uint64_t>(i) + 1, bytes, expected), compressed);
    (compressed ? packed : plain).push_back(path);
    planned += bytes;
  }
  std::printf("generated %zu rollouts (%zu compressed), %llu MB of JSON Lines, in %.2f s\n", plain.size() + packed.size(),
              packed.size(), size_mb, seconds_since(gen_start));

  std::vector<meterra::codex::CodexUsageSource> sources = {{sessions, folder}};
  meterra::SharedArgs args;
  args.timezone = "UTC";
  args.no_progress = true;
  auto t0 = std::chrono::steady_clock::now();
  auto parallel = meterra::codex::load_groups_from_sources(sources, args);
  double t_parallel = seconds_since(t0);
  args.single_threaded = true;
  t0 = std::chrono::steady_clock::now();
  auto sequential = meterra::codex::load_groups_from_sources(sources, args);
  double t_sequential = seconds_since(t0);
  if (!parallel || !sequential) {
    std::fprintf(stderr, "codex_scan: the adapter failed\n");
    return 1;
  }

  fs::path plain_list = folder / "plain.txt", packed_list = folder / "packed.txt";
  {
    std::ofstream p(plain_list), z(packed_list);
    for (const auto& f : plain) p << f.string() << '\n';
    for (const auto& f : packed) z << f.string() << '\n';
  }
  std::string command = "{ xargs cat < '" + plain_list.string() + "'; xargs zstdcat -q < '" + packed_list.string() +
                        "'; } | jq -n 'reduce (inputs | select(.type == \"event_msg\" and .payload.type == "
                        "\"token_count\") | .payload.info.last_token_usage.total_tokens) as $t (0; . + $t)'";
  std::string jq_out;
  t0 = std::chrono::steady_clock::now();
  bool jq_ok = run_pipeline(command, jq_out);
  double t_jq = seconds_since(t0);

  std::uint64_t got = adapter_total(*parallel);
  std::printf("adapter, %u threads: %.3f s (%.0f MB/s)\n", std::thread::hardware_concurrency(), t_parallel,
              double(size_mb) / t_parallel);
  std::printf("adapter, 1 thread:   %.3f s (%.0f MB/s)\n", t_sequential, double(size_mb) / t_sequential);
  int rc = 0;
  if (jq_ok) {
    std::printf("zstdcat | jq:        %.3f s (%.0f MB/s)\n", t_jq, double(size_mb) / t_jq);
    std::printf("ratio jq / adapter:  %.1fx (single thread: %.1fx)\n", t_jq / t_parallel, t_jq / t_sequential);
    std::uint64_t from_jq = std::strtoull(jq_out.c_str(), nullptr, 10);
    bool agree = from_jq == got && got == expected && adapter_total(*sequential) == got;
    std::printf("%s: adapter %" PRIu64 ", jq %" PRIu64 ", generated %" PRIu64 " tokens\n",
                agree ? "sums agree" : "MISMATCH", got, from_jq, expected);
    if (!agree) rc = 1;
  } else {
    std::printf("jq did not finish; no ratio\n");
    rc = 1;
  }
  if (temporary) fs::remove_all(folder);
  return rc;
}
