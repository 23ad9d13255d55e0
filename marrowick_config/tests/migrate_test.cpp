#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <toml++/toml.h>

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

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(MigrateYaml, ConvertsFilesAndTheirImportsKeepingAnyOldTarget) {
  char tmpl[] = "/tmp/marrowick-migrate-yaml-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "main.yml") << "import:\n  - second.yml\n  - missing.yml\nlive_config_reload: false\n"
                                     "window:\n  class: null\n  opacity: 0.75\n";
  std::ofstream(dir / "second.yml") << "scrolling:\n  history: 50\n";
  std::ofstream(dir / "main.toml") << "# older hand-made file\n";
  MigrateOptions options;
  auto r = migrate_config(options, dir / "main.yml", 5);
  ASSERT_TRUE(std::holds_alternative<Migration>(r)) << std::get<std::string>(r);
  const auto& m = std::get<Migration>(r);
  EXPECT_TRUE(m.converted_from_yaml);
  EXPECT_EQ(m.new_path, dir / "main.toml");
  EXPECT_EQ(migration_message(m, false),
            "Successfully migrated \"" + (dir / "main.yml").string() + "\" to \"" + (dir / "main.toml").string() + "\"");
  const toml::table main = toml::parse(slurp(dir / "main.toml"));
  // The renamed keys moved into their table; the null went; the imports point
  // at the converted file and keep the missing one as it was named.
  EXPECT_EQ(main["general"]["live_config_reload"].value<bool>(), false);
  EXPECT_EQ(main["window"]["opacity"].value<double>(), 0.75);
  EXPECT_FALSE(main["window"]["class"]);
  const auto* list = main["general"]["import"].as_array();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].value<std::string>(), (dir / "second.toml").string());
  EXPECT_EQ((*list)[1].value<std::string>(), (dir / "missing.yml").string());
  EXPECT_EQ(toml::parse(slurp(dir / "second.toml"))["scrolling"]["history"].value<std::int64_t>(), 50);
  EXPECT_EQ(slurp(dir / "main.toml.bak"), "# older hand-made file\n") << "the old file is kept aside";
  EXPECT_TRUE(fs::exists(dir / "main.yml")) << "the YAML file stays";

  // A second run would need a second backup: refused, nothing lost.
  auto again = migrate_config(options, dir / "main.yml", 5);
  ASSERT_TRUE(std::holds_alternative<std::string>(again));
  EXPECT_NE(std::get<std::string>(again).find("backup"), std::string::npos);

  std::ofstream(dir / "broken.yml") << "a: [1\n";
  auto broken = migrate_config(options, dir / "broken.yml", 5);
  ASSERT_TRUE(std::holds_alternative<std::string>(broken));
  EXPECT_EQ(std::get<std::string>(broken).rfind("YAML parsing error: Config error: ", 0), 0u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marrowick_config
