#include <gtest/gtest.h>

#include "meterra/result.hpp"
#include "meterra/speed_multipliers.hpp"

namespace meterra {
namespace {

TEST(ModelWithoutDateSuffix, StripsOneTrailingDate) {
  struct Case {
    const char* id;
    const char* expected;
  };
  const Case cases[] = {
      {"claude-3-5-haiku-20241022", "claude-3-5-haiku"},
      {"gpt-5-2025-08-07", "gpt-5"},
      {"x-2025-08-07", "x"},
      {"-2025-08-07", "-2025-08-07"},
      {"claude-3-5-haiku-20241022-beta", "claude-3-5-haiku-20241022-beta"},
      {"-20241022", "-20241022"},
      {"x-20241022", "x"},
      {"x-2025-08-07-20241022", "x-2025-08-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(model_without_date_suffix(c.id), c.expected) << c.id;
}

TEST(SpeedSetsTest, EmbeddedSetsAnswerTheWorkedExamples) {
  SpeedSets sets = SpeedSets::load_embedded();
  struct Case {
    const SpeedMultiplierOverrides* set;
    const char* id;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {&sets.fast, "gpt-5.4-2026-03-05", 2.0},
      {&sets.fast, "openai/gpt-5.5", 2.5},
      {&sets.fast, "azure.gpt-5.4", 2.0},
      {&sets.fast, "anthropic.claude-opus-4-6-thinking", 6.0},
      {&sets.fast, "claude-opus-4-60", std::nullopt},
      {&sets.fast, "gpt-5.6", 2.0},
      {&sets.flex, "gpt-5.6", 0.5},
      {&sets.fast, "gpt-5.4-mini", std::nullopt},
      {&sets.flex, "gpt-5.4-mini", 0.5},
      {&sets.fast, "vertex:gpt-5.4", 2.0},
      {&sets.fast, "gpt-5.4:latest", 2.0},
      {&sets.fast, "gpt-5.3-spark", std::nullopt},
      {&sets.ultrafast, "gpt-5.3-spark", std::nullopt},
      {&sets.flex, "gpt-5.3-spark", std::nullopt},
      {&sets.fast, "GPT-5.4", std::nullopt},
      {&sets.ultrafast, "gpt-6.1-sol", 6.0},
      {&sets.fast, "claude-opus-4.8", 2.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.set->multiplier_for(c.id), c.expected) << c.id;
}

TEST(SpeedSetsTest, EmptySetAnswersNothing) {
  auto set = SpeedMultiplierOverrides::load(R"({"exact":{},"normalized_prefix":{}})");
  EXPECT_FALSE(set.multiplier_for("gpt-5.4"));
  EXPECT_FALSE(set.multiplier_for(""));
}

TEST(SpeedSetsTest, PrefixMatchesAtLastOccurrenceOnly) {
  auto set = SpeedMultiplierOverrides::load(R"({"exact":{},"normalized_prefix":{"claude-opus-4-6":6.0},"other":1})");
  EXPECT_EQ(set.multiplier_for("claude-opus-4-6x-claude-opus-4-6"), 6.0);
  EXPECT_FALSE(set.multiplier_for("claude-opus-4-6-claude-opus-4-6x"));
}

TEST(SpeedSetsTest, MalformedSetStopsWithFixedMessage) {
  for (const char* text : {R"({"exact":{}})", R"({"exact":{},"normalized_prefix":{"a":"2"}})", "nope",
                           R"({"exact":{},"exact":{},"normalized_prefix":{}})"}) {
    try {
      SpeedMultiplierOverrides::load(text);
      ADD_FAILURE() << text;
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("parse embedded speed multiplier overrides", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace meterra
