// Starts one fixed entry point of the agent runtime (or, without one, the
// plain interpreter) inside the interpreter generation this program sits in:
// <root>/<programs folder>/<this program>, with the interpreter under
// <root>/python. Nothing outside the generation may supply the interpreter,
// its standard library or the runtime's packages.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "launch_plan.h"

#ifndef HY_PYTHON_LIBRARY_NAME
#error "HY_PYTHON_LIBRARY_NAME must name the interpreter library file"
#endif

namespace {

using namespace hy::native_host;

#ifdef HY_ENTRY_POINT
constexpr const char* ENTRY_POINT = HY_ENTRY_POINT;
#else
constexpr const char* ENTRY_POINT = nullptr;
#endif

int refuse(const char* message) {
    if (message) std::fprintf(stderr, "%s%s\n", MESSAGE_PREFIX, message);
    return EXIT_UNUSABLE_GENERATION;
}

// realpath() into a fixed buffer; false when it fails or does not fit.
bool resolve(const char* path, char* out, size_t size) {
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return false;
    size_t len = std::strlen(resolved);
    bool fits = len < size;
    if (fits) std::memcpy(out, resolved, len + 1);
    std::free(resolved);
    return fits;
}

// The running interpreter must be the library file of this generation, not
// one the loader found elsewhere on the machine.
bool interpreter_is(const char* expected_library) {
    char expected[PATH_BUFFER_SIZE];
    if (!resolve(expected_library, expected, sizeof expected)) return false;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Py_BytesMain), &info) == 0 || !info.dli_fname) return false;
    char loaded[PATH_BUFFER_SIZE];
    if (!resolve(info.dli_fname, loaded, sizeof loaded)) return false;
    return std::strcmp(expected, loaded) == 0;
}

bool is_folder(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Hands the search path to the interpreter as its complete module path.
bool set_search_path(PyConfig& config, const char* search_path) {
    wchar_t* wide = Py_DecodeLocale(search_path, nullptr);
    if (!wide) return false;
    bool ok = true;
    wchar_t* start = wide;
    for (wchar_t* p = wide;; ++p) {
        if (*p == L':' || *p == L'\0') {
            bool last = *p == L'\0';
            *p = L'\0';
            if (PyStatus_Exception(PyWideStringList_Append(&config.module_search_paths, start))) ok = false;
            if (last) break;
            start = p + 1;
        }
    }
    PyMem_RawFree(wide);
    config.module_search_paths_set = 1;
    return ok;
}

int run_python(const char* home, const char* search_path, std::vector<const char*>& args) {
    PyPreConfig preconfig;
    PyPreConfig_InitPythonConfig(&preconfig);
    PyStatus status = Py_PreInitializeFromBytesArgs(&preconfig, static_cast<Py_ssize_t>(args.size()),
                                                    const_cast<char**>(args.data()));
    if (PyStatus_Exception(status)) Py_ExitStatusException(status);

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The caller's working folder or script folder must never land on the
    // path, where it could shadow the runtime's packages.
    config.safe_path = 1;
    // -E would otherwise bring the user's own site folder back.
    config.user_site_directory = 0;
    config.write_bytecode = 0;

    wchar_t* wide_home = Py_DecodeLocale(home, nullptr);
    if (!wide_home) {
        PyConfig_Clear(&config);
        return EXIT_OS_FAILURE;
    }
    status = PyConfig_SetString(&config, &config.home, wide_home);
    PyMem_RawFree(wide_home);
    if (PyStatus_Exception(status) || !set_search_path(config, search_path)) {
        PyConfig_Clear(&config);
        return EXIT_OS_FAILURE;
    }
    status = PyConfig_SetBytesArgv(&config, static_cast<Py_ssize_t>(args.size()),
                                   const_cast<char* const*>(args.data()));
    if (PyStatus_Exception(status)) {
        PyConfig_Clear(&config);
        return EXIT_OS_FAILURE;
    }
    status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        if (PyStatus_IsExit(status)) return status.exitcode;
        Py_ExitStatusException(status);
    }
    return Py_RunMain();
}

}  // namespace

int main(int argc, char** argv) {
    char exe[PATH_BUFFER_SIZE];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe) return refuse(nullptr);
    exe[n] = '\0';
    char resolved_exe[PATH_BUFFER_SIZE];
    if (!resolve(exe, resolved_exe, sizeof resolved_exe)) return refuse(nullptr);
    char root[PATH_BUFFER_SIZE];
    if (!generation_root(resolved_exe, root, sizeof root)) return refuse(nullptr);

    char library[PATH_BUFFER_SIZE], home[PATH_BUFFER_SIZE], library_folder[PATH_BUFFER_SIZE];
    if (!join(library, sizeof library, root, "python/lib/" HY_PYTHON_LIBRARY_NAME) ||
        !join(home, sizeof home, root, "python") ||
        !join(library_folder, sizeof library_folder, root, "python/lib"))
        return refuse(nullptr);

    if (!interpreter_is(library)) return refuse("CPython must load from this generation");

    char from_library[STDLIB_NAME_BUFFER_SIZE], from_version[STDLIB_NAME_BUFFER_SIZE];
    bool have_library_name = stdlib_name_from_library(HY_PYTHON_LIBRARY_NAME, from_library, sizeof from_library);
    bool have_version_name = stdlib_name_from_version(Py_GetVersion(), from_version, sizeof from_version);
    if (have_library_name && have_version_name && std::strcmp(from_library, from_version) != 0)
        return refuse("library version mismatch");
    if (!have_library_name && !have_version_name) return refuse(nullptr);
    const char* stdlib_name = have_library_name ? from_library : from_version;

    char stdlib[PATH_BUFFER_SIZE], extensions[PATH_BUFFER_SIZE], site_packages[PATH_BUFFER_SIZE];
    if (!join(stdlib, sizeof stdlib, library_folder, stdlib_name) ||
        !join(extensions, sizeof extensions, stdlib, "lib-dynload") ||
        !join(site_packages, sizeof site_packages, stdlib, "site-packages"))
        return refuse(nullptr);
    if (!is_folder(stdlib)) return refuse("stdlib unavailable in this generation");

    OptionScan scan = scan_options(argc, argv);

    char search_path[SEARCH_PATH_BUFFER_SIZE];
    if (!build_search_path(search_path, sizeof search_path, root, stdlib, extensions, site_packages,
                           std::getenv("PYTHONPATH"), scan.ignores_environment))
        return refuse(nullptr);

    ::unsetenv("__PYVENV_LAUNCHER__");
    if (::setenv("PYTHONNOUSERSITE", "1", 1) != 0 || ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1) != 0 ||
        ::setenv("HALCYRA_RUNTIME_ROOT", root, 1) != 0)
        return refuse(nullptr);

    bool bootstrap = uses_bootstrap(ENTRY_POINT != nullptr, argc, argv, scan);
    std::vector<const char*> args;
    try {
        args = interpreter_argv(argc, argv, resolved_exe, bootstrap ? ENTRY_POINT : nullptr);
    } catch (const std::bad_alloc&) {
        return EXIT_OS_FAILURE;
    }
    return run_python(home, search_path, args);
}
