#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "meterra/date_utils.hpp"

namespace meterra::codex {

// Input, cached input, cache-write input and output, then the same four
// counted only from long-context events.
struct CodexCounterBlock {
  std::array<std::uint64_t, 8> counts{};
  bool operator==(const CodexCounterBlock&) const = default;
  void add(const CodexCounterBlock& other);
};

// Standard, priority, flex and ultrafast, in that order.
using TierBlocks = std::array<CodexCounterBlock, 4>;

struct CodexTimestampedUsage {
  CodexCounterBlock base;
  TierBlocks tier_usage{};
  bool operator==(const CodexTimestampedUsage&) const = default;
};

struct CodexModelUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t cache_write_input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t reasoning_output_tokens = 0;
  std::uint64_t total_tokens = 0;
  std::uint64_t long_context_input_tokens = 0;
  std::uint64_t long_context_cached_input_tokens = 0;
  std::uint64_t long_context_cache_write_input_tokens = 0;
  std::uint64_t long_context_output_tokens = 0;
  TierBlocks tier_usage{};
  std::map<TimestampMs, CodexTimestampedUsage> timestamped;
  bool model_is_fallback = false;
  bool operator==(const CodexModelUsage&) const = default;

  // The model's whole usage in the shape the cost function takes.
  CodexTimestampedUsage as_timestamped_view() const;
};

struct CodexGroup {
  std::optional<std::string> last_timestamp;
  // The instant of last_timestamp; the latest instant wins, not the
  // greatest text, so offsets and precision cannot reorder events.
  std::optional<TimestampMs> last_timestamp_ms;
  std::uint64_t input_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t cache_write_input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t reasoning_output_tokens = 0;
  std::uint64_t total_tokens = 0;
  std::map<std::string, CodexModelUsage, std::less<>> models;
  bool operator==(const CodexGroup&) const = default;
};

using CodexGroups = std::map<std::string, CodexGroup, std::less<>>;

}  // namespace meterra::codex
