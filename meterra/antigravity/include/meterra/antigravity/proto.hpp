#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meterra/date_utils.hpp"
#include "meterra/result.hpp"

namespace meterra::antigravity {

// A decoding failure: one of the fixed texts of the field reader.
struct ProtoError {
  std::string message;
};
template <class T>
using ProtoResult = Result<T, ProtoError>;

enum class WireKind : std::uint8_t { Varint, Fixed64, LengthDelimited, Fixed32 };

struct ProtoField {
  WireKind kind = WireKind::Varint;
  std::uint64_t value = 0;
  std::string_view bytes;
  std::uint32_t number = 0;
};
using Fields = std::vector<ProtoField>;

ProtoResult<std::uint64_t> read_varint(std::string_view& cursor);
ProtoResult<Fields> decode_fields(std::string_view bytes);
std::optional<std::string> field_text(const Fields& fields, std::uint32_t number);
std::vector<std::string_view> field_bytes_all(const Fields& fields, std::uint32_t number);

struct ModelUsage {
  std::optional<std::uint64_t> model_id;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_write_tokens = 0;
  std::uint64_t cache_read_tokens = 0;
  std::optional<std::uint64_t> provider_code;
  std::optional<std::string> message_id;
  std::uint64_t thinking_tokens = 0;
  std::uint64_t response_tokens = 0;
  std::optional<std::string> response_id;
  std::optional<std::string> provider_id;
};

struct GeneratorMetadata {
  std::optional<std::uint64_t> model_id;
  std::optional<TimestampMs> timestamp;
  std::optional<ModelUsage> usage;
  std::vector<ModelUsage> retry_usages;
  std::optional<std::string> model_text;
};

struct StepMetadata {
  std::optional<std::uint64_t> model_id;
  std::optional<std::uint64_t> provider_code;
  std::optional<TimestampMs> timestamp;
  std::optional<ModelUsage> usage;
  std::vector<ModelUsage> retry_usages;
  std::optional<std::string> model_text;
};

ProtoResult<std::optional<TimestampMs>> parse_timestamp_message(std::string_view bytes);
ProtoResult<ModelUsage> parse_model_usage(std::string_view bytes);
ProtoResult<std::optional<ModelUsage>> parse_retry_info(std::string_view bytes);
ProtoResult<GeneratorMetadata> generation_metadata_from_blob(std::string_view bytes);
ProtoResult<StepMetadata> step_metadata_from_blob(std::string_view bytes);
ProtoResult<std::optional<TimestampMs>> trajectory_timestamp_from_blob(std::string_view bytes);

// Model vocabulary.
std::string model_name_from_id(std::uint64_t id);
std::optional<std::string> normalize_antigravity_model(std::string_view text);
std::optional<std::string_view> gemini_flash_pricing_alias(std::string_view model);
std::vector<std::string> model_candidates(const std::string& model, std::optional<std::uint64_t> provider_code);

}  // namespace meterra::antigravity
