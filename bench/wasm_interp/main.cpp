// Runs the same freestanding module with libs/wasm and with the reference
// stack interpreter of wabt (`wasm-interp`), and prints both times and their
// ratio. Both must agree on every export's result.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Runs the reference interpreter with a time limit; its output goes to `out`.
bool run_reference(const std::string& interp, const std::string& module, int timeout_s, std::string& out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    execlp(interp.c_str(), interp.c_str(), module.c_str(), "--run-all-exports", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  for (;;) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(pipefd[0]);
      std::fprintf(stderr, "wasm_interp_bench: %s timed out after %d s\n", interp.c_str(), timeout_s);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wasm_interp_bench <workload.wasm>\n");
    return 2;
  }
  const std::string path = argv[1];
  const char* interp_env = std::getenv("HY_WASM_INTERP");
  const std::string interp = interp_env ? interp_env : "wasm-interp";
  const char* timeout_env = std::getenv("HY_WASM_INTERP_TIMEOUT");
  const int timeout_s = timeout_env ? std::atoi(timeout_env) : 600;

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto module = hy::wasm::compile(bytes);
  if (!module) {
    std::fprintf(stderr, "wasm_interp_bench: %s\n", module.error().full_text().c_str());
    return 1;
  }
  hy::wasm::Store store;
  auto inst = store.instantiate(*module, {});
  if (!inst) {
    std::fprintf(stderr, "wasm_interp_bench: %s\n", inst.error().full_text().c_str());
    return 1;
  }
  std::string ours;
  const auto t0 = Clock::now();
  for (const auto& e : (*module)->exports) {
    if (e.kind != hy::wasm::ExternKind::Func) continue;
    const auto t = Clock::now();
    auto r = (*inst)->call(e.name);
    if (!r) {
      std::fprintf(stderr, "wasm_interp_bench: %s: %s\n", e.name.c_str(), r.error().full_text().c_str());
      return 1;
    }
    const double s = seconds_since(t);
    ours += e.name + "() => i32:" + std::to_string((*r)[0].as_u32()) + "\n";
    std::printf("libs/wasm   %-14s %8.3f s\n", e.name.c_str(), s);
  }
  const double ours_s = seconds_since(t0);

  std::string theirs;
  const auto t1 = Clock::now();
  if (!run_reference(interp, path, timeout_s, theirs)) {
    std::fprintf(stderr, "wasm_interp_bench: %s could not be run (set HY_WASM_INTERP)\n", interp.c_str());
    return 1;
  }
  const double theirs_s = seconds_since(t1);
  if (theirs != ours) {
    std::fprintf(stderr, "wasm_interp_bench: results differ\nours:\n%sreference:\n%s", ours.c_str(), theirs.c_str());
    return 1;
  }
  std::printf("libs/wasm   total          %8.3f s\n", ours_s);
  std::printf("wasm-interp total          %8.3f s\n", theirs_s);
  std::printf("ratio (wasm-interp / libs/wasm): %.2fx\n", theirs_s / ours_s);
  return 0;
}
