#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "marrowick_config/load.hpp"
#include "marrowick_config/yaml_config.hpp"

namespace marrowick_config {
namespace {

namespace fs = std::filesystem;

std::string error_of(const std::variant<toml::table, LoadError>& r) {
  return std::holds_alternative<LoadError>(r) ? std::get<LoadError>(r).text() : "";
}

TEST(YamlConfig, ConvertsValuesAndDropsNulls) {
  auto r = yaml_to_toml(
      "window:\n"
      "  opacity: 0.5\n"
      "  dimensions: {columns: 80, lines: 24}\n"
      "  title: 'quoted 123'\n"
      "  class: null\n"
      "scrolling:\n"
      "  history: 0x10\n"
      "live_config_reload: false\n"
      "empty: {gone: ~}\n"
      "keyboard:\n"
      "  bindings:\n"
      "    - {key: N, mods: Control, action: CreateNewWindow}\n"
      "    - null\n"
      "number_text: '42'\n",
      false);
  ASSERT_EQ(error_of(r), "");
  const auto& t = std::get<toml::table>(r);
  EXPECT_EQ(t["window"]["opacity"].value<double>(), 0.5);
  EXPECT_EQ(t["window"]["dimensions"]["columns"].value<std::int64_t>(), 80);
  EXPECT_EQ(t["window"]["title"].value<std::string>(), "quoted 123");
  EXPECT_FALSE(t["window"]["class"]);
  EXPECT_EQ(t["scrolling"]["history"].value<std::int64_t>(), 16);
  EXPECT_EQ(t["live_config_reload"].value<bool>(), false);
  EXPECT_FALSE(t["empty"]) << "a mapping left empty by its nulls goes too";
  EXPECT_EQ(t["keyboard"]["bindings"].as_array()->size(), 1u);
  EXPECT_EQ(t["number_text"].value<std::string>(), "42") << "quoted text stays text";
}

TEST(YamlConfig, DocumentsAndErrorsTable) {
  struct Case {
    std::string yaml, error_prefix;
  };
  const std::vector<Case> cases = {
      {"~\n", ""},                                         // only a null: empty configuration
      {"a: null\nb: [null, ~]\n", ""},                     // only nulls
      {"# only a comment\n", "Config error: "},            // no document
      {"a: 1\n---\nb: 2\n", "Config error: "},             // two documents
      {"a: [1, 2\n", "Config error: "},                    // does not parse
      {"[1, 2]\n", "Yaml conversion error: "},             // not a mapping
      {"? [1, 2]\n: x\n", "Yaml conversion error: "},      // a key that is not text
      {std::string(200, '[') + std::string(200, ']') + "\n", "Yaml conversion error: "},
  };
  for (const auto& c : cases) {
    const std::string e = error_of(yaml_to_toml(c.yaml, false));
    if (c.error_prefix.empty()) {
      EXPECT_EQ(e, "") << c.yaml;
    } else {
      EXPECT_EQ(e.rfind(c.error_prefix, 0), 0u) << c.yaml << " gave " << e;
    }
  }
}

TEST(YamlConfig, LoadsFromAFileAndAfterEveryTomlLocation) {
  char tmpl[] = "/tmp/marrowick-yaml-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (home / "none").c_str(), 1);
  fs::create_directories(home / ".config/marrowick");
  std::ofstream(home / ".config/marrowick/marrowick.yml") << "scrolling:\n  history: 123\n";
  EXPECT_EQ(installed_config("toml"), std::nullopt);
  ConfigLog log;
  Loaded loaded = load(std::nullopt, log);
  EXPECT_EQ(loaded.config.config_paths.size(), 1u);
  EXPECT_EQ(loaded.document["scrolling"]["history"].value<std::int64_t>(), 123);
  // A TOML file anywhere wins over the YAML file.
  std::ofstream(home / ".marrowick.toml") << "[scrolling]\nhistory = 7\n";
  Loaded toml_first = load(std::nullopt, log);
  EXPECT_EQ(toml_first.document["scrolling"]["history"].value<std::int64_t>(), 7);
  setenv("HOME", saved.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CONFIG_DIRS");
  fs::remove_all(home);
}

}  // namespace
}  // namespace marrowick_config
