#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch_plan.h"

using namespace hy::native_host;

TEST(LaunchPlan, JoinFailsRatherThanTruncates) {
    char buf[8];
    EXPECT_TRUE(join(buf, sizeof buf, "ab", "cdef"));  // "ab/cdef" + NUL fits exactly
    EXPECT_STREQ(buf, "ab/cdef");
    EXPECT_FALSE(join(buf, sizeof buf, "ab", "cdefg"));
}

TEST(LaunchPlan, GenerationRootDropsTwoComponents) {
    struct Case {
        const char* exe;
        bool ok;
        const char* root;
    };
    const Case cases[] = {
        {"/opt/gen/bin/hy-tick", true, "/opt/gen"},
        {"/gen/bin/hy-tick", true, "/gen"},
        {"/bin/hy-tick", true, ""},
        {"/hy-tick", false, ""},
        {"hy-tick", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        char root[PATH_BUFFER_SIZE];
        ASSERT_EQ(generation_root(c.exe, root, sizeof root), c.ok);
        if (c.ok) {
            EXPECT_STREQ(root, c.root);
        }
    }
    std::string too_long = "/" + std::string(PATH_BUFFER_SIZE, 'a') + "/bin/x";
    char root[PATH_BUFFER_SIZE];
    EXPECT_FALSE(generation_root(too_long.c_str(), root, sizeof root));
}

TEST(LaunchPlan, StandardLibraryNames) {
    struct Case {
        const char* text;
        bool from_library;  // else from the version text
        const char* want;   // null: no name
    };
    const Case cases[] = {
        {"libpython3.11.so.1.0", true, "python3.11"},
        {"libpython3.14.dylib", true, "python3.14"},
        {"libpython3.14t.dylib", true, "python3.14t"},
        {"Python3.12", true, "python3.12"},
        {"libpython3.dylib", true, nullptr},
        {"libpython.so", true, nullptr},
        {"libruby3.2.so", true, nullptr},
        {"3.11.2 (main, Apr 28 2025)", false, "python3.11"},
        {"3.14t (free-threaded)", false, "python3.14t"},
        {"3.14x", false, "python3.14"},
        {"v3.11", false, nullptr},
        {"3.", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[STDLIB_NAME_BUFFER_SIZE];
        bool ok = c.from_library ? stdlib_name_from_library(c.text, out, sizeof out)
                                 : stdlib_name_from_version(c.text, out, sizeof out);
        ASSERT_EQ(ok, c.want != nullptr);
        if (ok) {
            EXPECT_STREQ(out, c.want);
        }
    }
    std::string huge = "3." + std::string(100, '1');
    char out[STDLIB_NAME_BUFFER_SIZE];
    EXPECT_FALSE(stdlib_name_from_version(huge.c_str(), out, sizeof out));
}

TEST(LaunchPlan, OptionScanAndBootstrapChoice) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        bool ignores_environment;
        bool runs_own_code;
        bool bootstrap;
    };
    const Case cases[] = {
        {{}, false, false, true},
        {{"plain", "-I"}, false, false, true},  // the scan stops at the first word
        {{"-c", "print(1)"}, false, true, false},
        {{"-m", "json.tool"}, false, true, false},
        {{"-Ic", "x"}, true, true, false},
        {{"-I"}, true, false, false},  // first argument asks for the interpreter
        {{"-E", "word"}, true, false, false},
        {{"-X", "dev"}, false, false, true},
        {{"-X", "-I"}, false, false, true},  // -I is the value of -X
        {{"-Xdev", "-E"}, true, false, true},
        {{"-W", "ignore", "-c", "x"}, false, true, false},
        {{"-bI"}, true, false, true},
        {{"--check-hash-based-pycs", "-I"}, false, false, true},
        {{"--check-hash-based-pycs=never", "-I"}, true, false, true},
        {{"--", "-I"}, false, false, true},
        {{"-", "-I"}, false, false, true},
        {{"-u", "x"}, false, false, false},
        {{"-v", "-c", "x"}, false, true, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"hy-tick"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        for (auto* a : argv) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        auto scan = scan_options(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(scan.ignores_environment, c.ignores_environment);
        EXPECT_EQ(scan.runs_own_code, c.runs_own_code);
        EXPECT_EQ(uses_bootstrap(true, static_cast<int>(argv.size()), argv.data(), scan), c.bootstrap);
        EXPECT_FALSE(uses_bootstrap(false, static_cast<int>(argv.size()), argv.data(), scan));
    }
}

TEST(LaunchPlan, SearchPathOrderAndPythonPath) {
    char out[SEARCH_PATH_BUFFER_SIZE];
    const std::string base = "/g/halcyra-core:/g/halcyra-mcp:/g/python-site:/s:/s/lib-dynload:/s/site-packages";
    ASSERT_TRUE(build_search_path(out, sizeof out, "/g", "/s", "/s/lib-dynload", "/s/site-packages", "/extra", false));
    EXPECT_EQ(std::string(out), base + ":/extra");
    for (const char* ignored : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_TRUE(build_search_path(out, sizeof out, "/g", "/s", "/s/lib-dynload", "/s/site-packages", ignored, false));
        EXPECT_EQ(std::string(out), base);
    }
    ASSERT_TRUE(build_search_path(out, sizeof out, "/g", "/s", "/s/lib-dynload", "/s/site-packages", "/extra", true));
    EXPECT_EQ(std::string(out), base);

    std::string long_path(SEARCH_PATH_BUFFER_SIZE, 'p');
    EXPECT_FALSE(build_search_path(out, sizeof out, "/g", "/s", "/d", "/p", long_path.c_str(), false));
}

TEST(LaunchPlan, InterpreterArgumentLists) {
    const char* argv[] = {"called-as", "one", "two"};
    auto boot = interpreter_argv(3, argv, "/g/bin/hy-tick", "m:f");
    std::vector<std::string> got(boot.begin(), boot.end());
    std::vector<std::string> want{"/g/bin/hy-tick", "-B", "-c", BOOTSTRAP, "m:f", "/g/bin/hy-tick", "one", "two"};
    EXPECT_EQ(got, want);

    auto plain = interpreter_argv(3, argv, "/g/bin/hy-interp", nullptr);
    got.assign(plain.begin(), plain.end());
    want = {"called-as", "-B", "one", "two"};
    EXPECT_EQ(got, want);
}
