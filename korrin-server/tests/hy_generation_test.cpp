#include "hy_generation.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "cli.hpp"
#include "platform/temp_folder.hpp"

namespace korrin::hy_generation {
namespace {

namespace fs = std::filesystem;

class Generations : public ::testing::Test {
protected:
    hy::platform::TempFolder tmp = std::move(hy::platform::TempFolder::create("gen").value());
    fs::path home = fs::canonical(tmp.path());
    fs::path g1 = home / "releases" / "g1";
    fs::path g2 = home / "releases" / "g2";
    void SetUp() override {
        for (const auto& g : {g1, g2}) fs::create_directories(g / "bin");
        std::ofstream(g1 / "bin" / "hy-loom") << "";
    }
    void activate(const fs::path& root, const std::string& schema = "halcyra.active-runtime.v1") {
        std::ofstream(home / "active.json") << R"({"schema":")" << schema << R"(","runtime_root":")" << root.string()
                                            << R"("})";
    }
    void link_current(const fs::path& target) {
        fs::create_directories(home / "tools");
        fs::create_symlink(target, home / "tools" / "halcyra-current");
    }
    std::string payload() {
        GenerationContext c;
        c.running = running_generation_of(g1 / "bin" / "hy-loom");
        return snapshot_payload(c);
    }
};

TEST_F(Generations, RunningAndActiveAgree) {
    activate(g1);
    EXPECT_EQ(payload(), R"({"schema":"hy.generation.v1","running":"g1","active":"g1","split":false})");
}

TEST_F(Generations, AnotherActiveGenerationIsASplit) {
    activate(g2);
    link_current(g2);
    EXPECT_EQ(payload(), R"({"schema":"hy.generation.v1","running":"g1","active":"g2","split":true})");
}

TEST_F(Generations, DisagreementsAndOddFilesLeaveNoActiveGeneration) {
    const std::string none = R"({"schema":"hy.generation.v1","running":"g1","active":null,"split":null})";
    activate(g2);
    link_current(g1);
    EXPECT_EQ(payload(), none) << "the current link names another generation";
    fs::remove(home / "tools" / "halcyra-current");
    activate(g1, "other");
    EXPECT_EQ(payload(), none);
    activate(fs::path("releases/g1"));
    EXPECT_EQ(payload(), none) << "a relative root";
    fs::create_directories(home / "elsewhere");
    activate(home / "elsewhere");
    EXPECT_EQ(payload(), none);
    activate(g1);
    fs::rename(home / "active.json", home / "real.json");
    fs::create_symlink(home / "real.json", home / "active.json");
    EXPECT_EQ(payload(), none) << "active.json may not be a link";
}

TEST_F(Generations, LabelsAndProgramsOutsideAReleaseFallBackToTheVersion) {
    EXPECT_EQ(generation_label("/x/g-1.2+b_3"), std::optional<std::string>("g-1.2+b_3"));
    EXPECT_EQ(generation_label("/x/with space"), std::nullopt);
    EXPECT_EQ(generation_label("/x/" + std::string(97, 'a')), std::nullopt);
    EXPECT_EQ(running_generation_of(home / "nowhere"), std::nullopt);
    GenerationContext none;
    EXPECT_EQ(snapshot_payload(none), std::string(R"({"schema":"hy.generation.v1","running":")") +
                                          std::string(cli::PROGRAM_VERSION) + R"(","active":null,"split":null})");
}

}  // namespace
}  // namespace korrin::hy_generation
