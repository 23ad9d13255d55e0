#include "meterra/home.hpp"

#include <cstdlib>
#include <string>

namespace meterra::cli {

namespace {
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}
}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = non_empty_env("HOME")) return std::filesystem::path(home);
  if (const char* profile = non_empty_env("USERPROFILE")) return std::filesystem::path(profile);
  const char* drive = non_empty_env("HOMEDRIVE");
  const char* path = non_empty_env("HOMEPATH");
  if (drive && path) return std::filesystem::path(std::string(drive) + path);
  return std::nullopt;
}

}  // namespace meterra::cli
