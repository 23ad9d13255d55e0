#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "marrowick_config/migrate.hpp"

namespace marrowick_config {
namespace {

namespace fs = std::filesystem;

TEST(MigrateToml, MovesRenamedKeysKeepingCommentsAndLayout) {
  const std::string in =
      "# my settings\n"
      "live_config_reload = false # watch files\n"
      "key_bindings = [\n"
      "  { key = \"N\", mods = \"Control\", action = \"CreateNewWindow\" },\n"
      "]\n"
      "\n"
      "[general]\n"
      "# keep me\n"
      "ipc_socket = true\n"
      "\n"
      "[font]\n"
      "size = 12\n";
  auto out = migrate_toml(in);
  ASSERT_EQ(out.index(), 0u) << std::get<1>(out);
  const std::string& t = std::get<0>(out);
  EXPECT_EQ(t,
            "# my settings\n"
            "\n"
            "[general]\n"
            "live_config_reload = false # watch files\n"
            "# keep me\n"
            "ipc_socket = true\n"
            "\n"
            "[font]\n"
            "size = 12\n"
            "\n"
            "[keyboard]\n"
            "bindings = [\n"
            "  { key = \"N\", mods = \"Control\", action = \"CreateNewWindow\" },\n"
            "]\n");
  // Already migrated text stays as it is.
  EXPECT_EQ(std::get<0>(migrate_toml(t)), t);
  EXPECT_EQ(migrate_toml("[broken").index(), 1u);
}

TEST(MigrateToml, KeyAlreadyAtItsNewPlaceIsLeftAlone) {
  const std::string in = "shell = \"/bin/sh\"\n[terminal]\nshell = \"/bin/bash\"\n";
  EXPECT_EQ(move_value(in, "shell", "terminal", "shell"), in);
}

TEST(MigrateConfig, WritesThroughLinksKeepingModeAndFollowsImports) {
  char tmpl[] = "/tmp/marrowick-migrate-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "real.toml") << "import = [\"other.toml\"]\nworking_directory = \"/tmp\"\n";
  std::ofstream(dir / "other.toml") << "ipc_socket = false\n";
  chmod((dir / "real.toml").c_str(), 0640);
  fs::create_symlink(dir / "real.toml", dir / "link.toml");

  MigrateOptions options;
  options.silent = true;
  auto r = migrate_config(options, dir / "link.toml", 5);
  ASSERT_TRUE(std::holds_alternative<Migration>(r)) << std::get<std::string>(r);
  EXPECT_TRUE(fs::is_symlink(dir / "link.toml"));
  std::stringstream real, other;
  real << std::ifstream(dir / "real.toml").rdbuf();
  other << std::ifstream(dir / "other.toml").rdbuf();
  EXPECT_NE(real.str().find("[general]"), std::string::npos);
  EXPECT_NE(other.str().find("[general]\nipc_socket = false"), std::string::npos);
  struct stat st {};
  stat((dir / "real.toml").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  EXPECT_EQ(std::get<std::string>(migrate_config(options, dir / "noext", 5)), "missing file extension");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marrowick_config
