// Runs the built launchers inside a small generation made for each test: the
// fixture packages, the system's interpreter library and standard library
// linked into place, and copies of the launcher programs.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/temp_folder.hpp"

namespace fs = std::filesystem;
using hy::platform::ChildResult;
using hy::platform::ChildSpec;
using hy::platform::Environment;
using nlohmann::json;

namespace {

struct Launcher {
    const char* program;
    const char* entry_point;
};

const Launcher WITH_ENTRY_POINT[] = {
    {"hy-tick", "halcyra_core.cron:main"},
    {"hy-study-wait", "halcyra_core.wrappers:research_await_main"},
    {"hy-vcs", "halcyra_core.git:main"},
    {"hy-clip", "halcyra_core.paste:paste_main"},
    {"hy-pass", "halcyra_core.wrappers:dou_main"},
    {"halcyra-mcp", "halcyra_mcp.server:main"},
    {"hy-build", "halcyra_core.wrappers:implement_main"},
    {"hy-sentry", "halcyra_core.guardian:main"},
    {"halcyra-trim-hook", "halcyra_core.compact_hooks:main"},
    {"hy-study-merge", "halcyra_core.wrappers:research_synthesize_main"},
};

const std::string PREFIX = "hy native host: ";

class Generation {
public:
    Generation() : folder_(std::move(hy::platform::TempFolder::create("hy-generation")).value()) {
        root_ = fs::canonical(folder_.path()) / "gen";
        fs::create_directories(root_ / "bin");
        fs::copy(fs::path(HY_TEST_FIXTURES) / "generation", root_, fs::copy_options::recursive);
        fs::create_directories(root_ / "python" / "lib");
        fs::create_symlink(HY_PYTHON_LIBRARY_PATH, root_ / "python" / "lib" / HY_PYTHON_LIBRARY_NAME);
        fs::create_symlink(HY_PYTHON_STDLIB, root_ / "python" / "lib" / HY_PYTHON_STDLIB_NAME);
    }

    const fs::path& root() const { return root_; }
    fs::path outside() const { return folder_.path(); }

    fs::path install(const std::string& program, const fs::path& folder) const {
        fs::create_directories(folder);
        fs::copy_file(fs::path(HY_LAUNCHER_DIR) / program, folder / program,
                      fs::copy_options::overwrite_existing);
        return folder / program;
    }
    fs::path install(const std::string& program) const { return install(program, root_ / "bin"); }

private:
    hy::platform::TempFolder folder_;
    fs::path root_;
};

// The launchers' environment: this process's, without what would steer the
// interpreter, and with leak checks off for sanitizer builds (the
// interpreter keeps memory until exit on purpose).
Environment launcher_env(Environment extra = {}) {
    Environment env = hy::platform::current_environment();
    for (const char* name : {"PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP", "PYTHONSAFEPATH"}) env.erase(name);
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    env["__PYVENV_LAUNCHER__"] = "/somewhere/else/python";
    env["HALCYRA_RUNTIME_ROOT"] = "/stale/root";
    for (auto& [k, v] : extra) env[k] = v;
    return env;
}

ChildResult run(const fs::path& program, std::vector<std::string> args, Environment extra = {},
                std::optional<fs::path> cwd = std::nullopt, std::optional<std::string> input = std::nullopt) {
    ChildSpec cmd;
    cmd.program = program.string();
    cmd.args = std::move(args);
    cmd.environment = launcher_env(std::move(extra));
    cmd.working_dir = cwd;
    cmd.stdin_data = std::move(input);
    cmd.timeout = std::chrono::seconds(60);
    auto r = hy::platform::run_bounded(cmd);
    if (!r) throw std::runtime_error(r.error().describe());
    return std::move(r).value();
}

json report_of(const ChildResult& r) {
    auto line = r.stdout_bytes.substr(0, r.stdout_bytes.find('\n'));
    return json::parse(line);
}

std::vector<std::string> expected_path_head(const fs::path& root) {
    const fs::path stdlib = root / "python" / "lib" / HY_PYTHON_STDLIB_NAME;
    return {(root / "halcyra-core").string(), (root / "halcyra-mcp").string(), (root / "python-site").string(),
            stdlib.string(), (stdlib / "lib-dynload").string(), (stdlib / "site-packages").string()};
}

bool has_bytecode_cache(const fs::path& folder) {
    for (auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename() == "__pycache__" || e.path().extension() == ".pyc") return true;
    return false;
}

}  // namespace

TEST(Launcher, EachProgramRunsItsEntryPointInItsGeneration) {
    Generation gen;
    for (const auto& l : WITH_ENTRY_POINT) {
        SCOPED_TRACE(l.program);
        auto exe = gen.install(l.program);
        auto r = run(exe, {"first", "second word"}, {{"PROBE_EXIT", "0"}}, gen.outside());
        ASSERT_TRUE(r.succeeded()) << r.describe_end() << "\n" << r.stderr_bytes;
        auto rep = report_of(r);
        EXPECT_EQ(rep["entry"], l.entry_point);
        EXPECT_EQ(rep["argv"], json::array({exe.string(), "first", "second word"}));
        EXPECT_EQ(rep["env"]["PYTHONNOUSERSITE"], "1");
        EXPECT_EQ(rep["env"]["PYTHONDONTWRITEBYTECODE"], "1");
        EXPECT_EQ(rep["env"]["HALCYRA_RUNTIME_ROOT"], gen.root().string());
        EXPECT_TRUE(rep["env"]["__PYVENV_LAUNCHER__"].is_null());
        EXPECT_EQ(rep["dont_write_bytecode"], true);
        EXPECT_EQ(rep["enable_user_site"], false);
        // The search path is exactly the generation's; the caller's working
        // folder never joins it.
        EXPECT_EQ(rep["path"].get<std::vector<std::string>>(), expected_path_head(gen.root()));
    }
    EXPECT_FALSE(has_bytecode_cache(gen.root() / "halcyra-core"));
    EXPECT_FALSE(has_bytecode_cache(gen.root() / "python-site"));
}

TEST(Launcher, EntryFunctionResultBecomesTheExitStatus) {
    Generation gen;
    auto exe = gen.install("hy-vcs");
    auto r = run(exe, {}, {{"PROBE_EXIT", "3"}});
    EXPECT_TRUE(r.clean);
    EXPECT_EQ(r.termination_status, 3);
    EXPECT_EQ(report_of(r)["argv"], json::array({exe.string()}));
}

TEST(Launcher, CallerOptionsDecideBetweenEntryPointAndInterpreter) {
    Generation gen;
    auto exe = gen.install("hy-tick");
    const std::string show = "import json, sys; print(json.dumps({'argv': sys.argv, 'path': sys.path}))";

    // Its own code: -c and -m, also after other options.
    for (std::vector<std::string> args : {std::vector<std::string>{"-c", show, "x"},
                                          std::vector<std::string>{"-u", "-c", show, "x"}}) {
        auto r = run(exe, args);
        ASSERT_TRUE(r.succeeded()) << r.stderr_bytes;
        EXPECT_EQ(report_of(r)["argv"], json::array({"-c", "x"}));
    }
    auto m = run(exe, {"-m", "probe_main", "y"});
    ASSERT_TRUE(m.succeeded()) << m.stderr_bytes;
    EXPECT_EQ(m.stdout_bytes, "module ran with ['y']\n");

    // An option with a value still runs the entry point, which sees both.
    auto x = run(exe, {"-X", "dev"});
    ASSERT_TRUE(x.succeeded()) << x.stderr_bytes;
    EXPECT_EQ(report_of(x)["entry"], "halcyra_core.cron:main");
    EXPECT_EQ(report_of(x)["argv"], json::array({exe.string(), "-X", "dev"}));
}

TEST(Launcher, PythonPathComesLastUnlessEnvironmentIsIgnored) {
    Generation gen;
    auto exe = gen.install("hy-sentry");
    const std::string extra = (gen.outside() / "extra").string();
    auto r = run(exe, {}, {{"PYTHONPATH", extra}});
    ASSERT_TRUE(r.succeeded()) << r.stderr_bytes;
    auto want = expected_path_head(gen.root());
    want.push_back(extra);
    EXPECT_EQ(report_of(r)["path"].get<std::vector<std::string>>(), want);

    // -I first: the plain interpreter, and PYTHONPATH is left out.
    auto isolated = run(exe, {"-I", "-c", "import json, sys; print(json.dumps({'path': sys.path}))"},
                        {{"PYTHONPATH", extra}});
    ASSERT_TRUE(isolated.succeeded()) << isolated.stderr_bytes;
    EXPECT_EQ(report_of(isolated)["path"].get<std::vector<std::string>>(), expected_path_head(gen.root()));
}

TEST(Launcher, PlainInterpreterProgram) {
    Generation gen;
    auto exe = gen.install("hy-interp");
    // No arguments: the interpreter reads its program from standard input.
    auto r = run(exe, {}, {}, gen.outside(),
                 "import json, os, sys\n"
                 "print(json.dumps({'path': sys.path, 'root': os.environ['HALCYRA_RUNTIME_ROOT'],"
                 " 'b': sys.dont_write_bytecode}))\n");
    ASSERT_TRUE(r.succeeded()) << r.stderr_bytes;
    auto rep = report_of(r);
    EXPECT_EQ(rep["path"].get<std::vector<std::string>>(), expected_path_head(gen.root()));
    EXPECT_EQ(rep["root"], gen.root().string());
    EXPECT_EQ(rep["b"], true);

    // Its arguments are the interpreter's own.
    auto c = run(exe, {"-c", "import sys; print(sys.argv[1:]); raise SystemExit(4)", "a"});
    EXPECT_EQ(c.stdout_bytes, "['a']\n");
    EXPECT_EQ(c.termination_status, 4);
}

TEST(Launcher, WorkingFolderCannotShadowModules) {
    Generation gen;
    auto exe = gen.install("hy-interp");
    fs::path cwd = gen.outside() / "work";
    fs::create_directories(cwd);
    std::ofstream(cwd / "shadow_probe.py") << "print('shadowed')\n";
    auto r = run(exe, {"-c", "import shadow_probe"}, {}, cwd);
    EXPECT_EQ(r.termination_status, 1);
    EXPECT_NE(r.stderr_bytes.find("ModuleNotFoundError"), std::string::npos);
    EXPECT_EQ(r.stdout_bytes.find("shadowed"), std::string::npos);
}

TEST(Launcher, SymlinkToTheLauncherFindsItsGeneration) {
    Generation gen;
    auto exe = gen.install("hy-clip");
    fs::path link = gen.outside() / "elsewhere" / "deeper" / "clip";
    fs::create_directories(link.parent_path());
    fs::create_symlink(exe, link);
    auto r = run(link, {"w"});
    ASSERT_TRUE(r.succeeded()) << r.stderr_bytes;
    EXPECT_EQ(report_of(r)["argv"], json::array({exe.string(), "w"}));
    EXPECT_EQ(report_of(r)["entry"], "halcyra_core.paste:paste_main");
}

TEST(Launcher, UnusableGenerationsAreRefused) {
    struct Case {
        const char* name;
        void (*damage)(const Generation&, fs::path& exe);
        std::string message;
    };
    const Case cases[] = {
        {"copied out of its generation",
         [](const Generation& g, fs::path& exe) { exe = g.install("hy-tick", g.outside() / "loose" / "bin"); },
         PREFIX + "CPython must load from this generation\n"},
        {"interpreter library of the wrong kind, so the loader takes another",
         [](const Generation& g, fs::path&) {
             // A 32-bit object: the loader passes over it and goes on to
             // the system's library.
             fs::path lib = g.root() / "python" / "lib" / HY_PYTHON_LIBRARY_NAME;
             fs::remove(lib);
             std::string header(64, '\0');
             header.replace(0, 7, "\x7f" "ELF\x01\x01\x01");
             std::ofstream(lib, std::ios::binary) << header;
         },
         PREFIX + "CPython must load from this generation\n"},
        {"standard library missing",
         [](const Generation& g, fs::path&) { fs::remove(g.root() / "python" / "lib" / HY_PYTHON_STDLIB_NAME); },
         PREFIX + "stdlib unavailable in this generation\n"},
        {"standard library is a file",
         [](const Generation& g, fs::path&) {
             fs::path stdlib = g.root() / "python" / "lib" / HY_PYTHON_STDLIB_NAME;
             fs::remove(stdlib);
             std::ofstream(stdlib) << "";
         },
         PREFIX + "stdlib unavailable in this generation\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Generation gen;
        fs::path exe = gen.install("hy-tick");
        c.damage(gen, exe);
        auto r = run(exe, {"arg"});
        EXPECT_TRUE(r.clean);
        EXPECT_EQ(r.termination_status, 78);
        EXPECT_EQ(r.stderr_bytes, c.message);
        EXPECT_EQ(r.stdout_bytes, "");
    }
}
