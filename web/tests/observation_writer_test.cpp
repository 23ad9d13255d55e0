// The writer step before a run is observed: what it refuses, what it starts
// and how each end of the child is named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <platform/temp_folder.hpp>

#include "control/observation_writer.hpp"

namespace hy::web::control {
namespace {

namespace fs = std::filesystem;

struct Home {
    platform::TempFolder dir = std::move(platform::TempFolder::create("hy-writer").value());
    fs::path home = dir.path() / "home";
    fs::path plane = home / "control-plane";

    Home() {
        fs::create_directories(plane / "runtime_runs" / "run-1");
        fs::create_directories(home / "bin");
        fs::create_directories(dir.path() / "elsewhere");
        fs::create_directory_symlink(plane / "runtime_runs" / "run-1", plane / "runtime_runs" / "alias");
        script("ok.sh", "printf '%s\\n' \"$@\" \"$HALCYRA_HOME\" > \"$HALCYRA_HOME/args\"");
        script("fail.sh", "exit 3");
        script("slow.sh", "exec sleep 30");
        fs::create_symlink(home / "bin" / "ok.sh", home / "bin" / "link.sh");
    }
    std::string script(const std::string& name, const std::string& body, fs::path where = {}) {
        fs::path p = (where.empty() ? home / "bin" : where) / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
        return p.string();
    }
};

TEST(ObservationWriter, OutcomesOfTheWriterStep) {
    Home h;
    std::string outside = h.script("out.sh", "exit 0", h.dir.path() / "elsewhere");
    auto bin = [&](const char* name) { return (h.home / "bin" / name).string(); };
    struct Case {
        std::string program;
        std::string run_id;
        std::string outcome;
    };
    const Case cases[] = {
        {bin("ok.sh"), "run-1", "ok"},
        {bin("fail.sh"), "run-1", "writer_exit_3"},
        {bin("ok.sh"), "../run-1", "invalid_run_id"},
        {bin("ok.sh"), ".hidden", "invalid_run_id"},
        {bin("ok.sh"), std::string(256, 'a'), "invalid_run_id"},
        {"python3", "run-1", "invalid_writer_name"},
        {"bin/ok.sh", "run-1", "invalid_writer_path"},
        {bin("missing.sh"), "run-1", "invalid_writer_path"},
        {bin("link.sh"), "run-1", "invalid_writer_path"},
        {(h.home / "bin").string(), "run-1", "invalid_writer_path"},
        {outside, "run-1", "invalid_writer_scope"},
        {bin("ok.sh"), "run-2", "invalid_run_scope"},
        {bin("ok.sh"), "alias", "invalid_run_scope"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invoke_python_revalidation(h.plane, c.run_id, RevalidationWriter{c.program, std::chrono::seconds(20)}), c.outcome)
            << c.program << " " << c.run_id;

    std::ifstream args(h.home / "args");
    std::string all((std::istreambuf_iterator<char>(args)), {});
    EXPECT_EQ(all, "control-plane-revalidate\n--run-id\nrun-1\n--json\n" + h.home.string() + "\n");

    EXPECT_EQ(invoke_python_revalidation(h.plane, "run-1", std::nullopt), "disabled_for_test");
    EXPECT_EQ(invoke_python_revalidation("/", "run-1", RevalidationWriter{bin("ok.sh"), std::chrono::seconds(5)}),
              "invalid_control_plane_home");
    EXPECT_EQ(invoke_python_revalidation(h.plane, "run-1", RevalidationWriter{bin("slow.sh"), std::chrono::milliseconds(200)}),
              "writer_timeout");
}

TEST(ObservationWriter, SettingFromTheEnvironment) {
    auto setting = [](platform::Environment env) { return writer_setting(platform::lookup_in(std::move(env))); };
    EXPECT_FALSE(setting({{"HY_RUN_OBSERVATION_WRITER", "off"}}));
    for (const char* other : {"OFF", "/usr/bin/x", ""}) {
        auto w = setting({{"HY_RUN_OBSERVATION_WRITER", other}});
        ASSERT_TRUE(w) << other;
        EXPECT_EQ(w->program, "halcyra");
    }
    EXPECT_EQ(setting({})->timeout, std::chrono::seconds(30));
    EXPECT_EQ(setting({{"HY_RUN_OBSERVATION_WRITER_TIMEOUT_SECONDS", "1.5"}})->timeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(setting({{"HY_RUN_OBSERVATION_WRITER_TIMEOUT_SECONDS", "-1"}})->timeout, std::chrono::seconds(30));
    EXPECT_EQ(setting({{"HY_RUN_OBSERVATION_WRITER_TIMEOUT_SECONDS", "nan"}})->timeout, std::chrono::seconds(30));
}

TEST(ObservationWriter, ObserveOnceReadsAfterTheWriter) {
    Home h;
    auto plane = hy::control::reader::ControlPlane::from_control_plane_home(h.plane);
    auto o = observe_once(plane, "run-1", RevalidationWriter{(h.home / "bin" / "fail.sh").string(), std::chrono::seconds(20)});
    EXPECT_EQ(o.writer_revalidation, "writer_exit_3");
    EXPECT_EQ(o.run_id, "run-1");
    EXPECT_EQ(observe_once(plane, "run-1", std::nullopt).writer_revalidation, "disabled_for_test");
}

}  // namespace
}  // namespace hy::web::control
