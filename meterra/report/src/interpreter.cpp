#include "meterra/report/interpreter.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace usage {

namespace fs = std::filesystem;

namespace {

bool regular_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string trimmed(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::optional<fs::path> source_core_dir() {
  auto root = hy::platform::process_env("HALCYRA_RUNTIME_ROOT");
  if (!root) return std::nullopt;
  fs::path core = fs::path(trimmed(*root)) / "halcyra-core";
  if (!regular_file(core / "halcyra_core" / "telemetry.py")) return std::nullopt;
  return core;
}

hy::platform::ChildSpec telemetry_python() {
  hy::platform::ChildSpec invocation;
  invocation.program = "python3";
  if (auto py = hy::platform::process_env("HALCYRA_PYTHON")) {
    std::string t = trimmed(*py);
    if (!t.empty() && t.front() == '/' && regular_file(t)) invocation.program = t;
  }
  if (invocation.program == "python3") {
    if (auto root = hy::platform::process_env("HALCYRA_RUNTIME_ROOT")) {
      fs::path candidate = fs::path(trimmed(*root)) / "bin" / "python3";
      if (regular_file(candidate)) invocation.program = candidate.string();
    }
  }
  auto env = hy::platform::current_environment();
  if (auto core = source_core_dir()) env["PYTHONPATH"] = core->string();
  invocation.environment = std::move(env);
  return invocation;
}

}  // namespace usage
