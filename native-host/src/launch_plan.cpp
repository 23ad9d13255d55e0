#include "launch_plan.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace hy::native_host {

bool join(char* out, size_t size, const char* a, const char* b) {
    int n = std::snprintf(out, size, "%s/%s", a, b);
    return n >= 0 && static_cast<size_t>(n) < size;
}

bool generation_root(const char* resolved_exe, char* out, size_t size) {
    size_t len = std::strlen(resolved_exe);
    if (len >= size) return false;
    std::memcpy(out, resolved_exe, len + 1);
    for (int level = 0; level < 2; ++level) {
        char* slash = std::strrchr(out, '/');
        if (!slash) return false;
        *slash = '\0';
    }
    return true;
}

namespace {

// Reads "<digits>.<digits>[t]" at `p`; returns its length or 0.
size_t version_prefix(const char* p) {
    size_t i = 0;
    if (!std::isdigit(static_cast<unsigned char>(p[i]))) return 0;
    while (std::isdigit(static_cast<unsigned char>(p[i]))) ++i;
    if (p[i] != '.') return 0;
    ++i;
    if (!std::isdigit(static_cast<unsigned char>(p[i]))) return 0;
    while (std::isdigit(static_cast<unsigned char>(p[i]))) ++i;
    if (p[i] == 't') ++i;
    return i;
}

bool stdlib_name(const char* version_text, size_t len, char* out, size_t size) {
    int n = std::snprintf(out, size, "python%.*s", static_cast<int>(len), version_text);
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace

bool stdlib_name_from_library(const char* file_name, char* out, size_t size) {
    const char* at = std::strstr(file_name, "python");
    if (!at) at = std::strstr(file_name, "Python");
    if (!at) return false;
    const char* version = at + std::strlen("python");
    size_t len = version_prefix(version);
    return len > 0 && stdlib_name(version, len, out, size);
}

bool stdlib_name_from_version(const char* version, char* out, size_t size) {
    size_t len = version_prefix(version);
    return len > 0 && stdlib_name(version, len, out, size);
}

OptionScan scan_options(int argc, const char* const* argv) {
    OptionScan scan;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') break;
        if (arg[1] == '-') {
            if (arg[2] == '\0') break;
            // This one option takes its value as the next word.
            if (std::strcmp(arg, "--check-hash-based-pycs") == 0) ++i;
            continue;
        }
        for (const char* letter = arg + 1; *letter; ++letter) {
            if (*letter == 'I' || *letter == 'E') {
                scan.ignores_environment = true;
            } else if (*letter == 'c' || *letter == 'm') {
                scan.runs_own_code = true;
                return scan;
            } else if (*letter == 'W' || *letter == 'X') {
                if (letter[1] == '\0') ++i;
                break;
            }
        }
    }
    return scan;
}

bool uses_bootstrap(bool has_entry_point, int argc, const char* const* argv, const OptionScan& scan) {
    if (!has_entry_point || scan.runs_own_code) return false;
    if (argc > 1) {
        for (const char* plain : {"-c", "-m", "-u", "-B", "-I", "-E", "-s", "-S"})
            if (std::strcmp(argv[1], plain) == 0) return false;
    }
    return true;
}

bool build_search_path(char* out, size_t size, const char* root, const char* stdlib,
                       const char* extensions, const char* site_packages, const char* pythonpath,
                       bool ignores_environment) {
    int n;
    if (pythonpath && *pythonpath && !ignores_environment) {
        n = std::snprintf(out, size, "%s/halcyra-core:%s/halcyra-mcp:%s/python-site:%s:%s:%s:%s", root, root,
                          root, stdlib, extensions, site_packages, pythonpath);
    } else {
        n = std::snprintf(out, size, "%s/halcyra-core:%s/halcyra-mcp:%s/python-site:%s:%s:%s", root, root, root,
                          stdlib, extensions, site_packages);
    }
    return n >= 0 && static_cast<size_t>(n) < size;
}

std::vector<const char*> interpreter_argv(int argc, const char* const* argv, const char* resolved_exe,
                                          const char* entry_point) {
    std::vector<const char*> out;
    if (entry_point) {
        out.reserve(static_cast<size_t>(argc) + 6);
        out.insert(out.end(), {resolved_exe, "-B", "-c", BOOTSTRAP, entry_point, resolved_exe});
        for (int i = 1; i < argc; ++i) out.push_back(argv[i]);
    } else {
        out.reserve(static_cast<size_t>(argc) + 2);
        out.push_back(argc > 0 ? argv[0] : resolved_exe);
        out.push_back("-B");
        for (int i = 1; i < argc; ++i) out.push_back(argv[i]);
    }
    return out;
}

}  // namespace hy::native_host
