#pragma once
// The launcher's decisions, free of the interpreter: where the generation
// lies, which standard-library folder it must hold, what the caller's
// interpreter options ask for, and the argument list the interpreter gets.
// Every path lives in a fixed buffer; a result that does not fit is a
// failure, never a truncation.

#include <cstddef>
#include <vector>

namespace hy::native_host {

inline constexpr int EXIT_UNUSABLE_GENERATION = 78;
inline constexpr int EXIT_OS_FAILURE = 71;

inline constexpr size_t PATH_BUFFER_SIZE = 1024;
inline constexpr size_t STDLIB_NAME_BUFFER_SIZE = 64;
inline constexpr size_t SEARCH_PATH_BUFFER_SIZE = 10240;

inline constexpr const char* MESSAGE_PREFIX = "hy native host: ";

// Runs the fixed entry point: takes the entry point and the program name out
// of argv, so the entry function sees the executable and the caller's words.
inline constexpr const char* BOOTSTRAP =
    "from importlib import import_module; import sys; target=sys.argv.pop(1); "
    "sys.argv[0]=sys.argv.pop(1); module,attr=target.split(':',1); "
    "raise SystemExit(getattr(import_module(module),attr)())";

// "<a>/<b>" into `out`; false when it does not fit.
bool join(char* out, size_t size, const char* a, const char* b);

// The resolved executable path with its last two components removed.
// False when the path has fewer than two slashes or does not fit.
bool generation_root(const char* resolved_exe, char* out, size_t size);

// "python3.11" (or "python3.11t" for a free-threaded build) from the
// library's file name, e.g. "libpython3.11.so.1.0".
bool stdlib_name_from_library(const char* file_name, char* out, size_t size);
// The same from the interpreter's version text, e.g. "3.11.2 (main, ...)".
bool stdlib_name_from_version(const char* version, char* out, size_t size);

struct OptionScan {
    bool ignores_environment = false;  // -I or -E
    bool runs_own_code = false;        // -c or -m
};

OptionScan scan_options(int argc, const char* const* argv);

// Whether a program with an entry point runs it, rather than acting as the
// plain interpreter because the caller asked for the interpreter itself.
bool uses_bootstrap(bool has_entry_point, int argc, const char* const* argv, const OptionScan& scan);

// The complete module search path, colon-separated; PYTHONPATH (may be
// null) comes last when set, non-empty and not ignored.
bool build_search_path(char* out, size_t size, const char* root, const char* stdlib,
                       const char* extensions, const char* site_packages, const char* pythonpath,
                       bool ignores_environment);

// The argument list the interpreter receives, "-B" always second. With a
// bootstrap: exe, -B, -c, BOOTSTRAP, entry, exe, caller's arguments.
// Otherwise the caller's list with -B inserted. Throws std::bad_alloc.
std::vector<const char*> interpreter_argv(int argc, const char* const* argv, const char* resolved_exe,
                                          const char* entry_point /* null: plain */);

}  // namespace hy::native_host
