#include <limits>

#include <simdjson.h>

#include "meterra/antigravity/proto.hpp"
#include "meterra/types.hpp"

namespace meterra::antigravity {

namespace {

const ProtoField* first_message(const Fields& fields, std::uint32_t number) {
  for (const auto& f : fields)
    if (f.number == number && f.kind == WireKind::LengthDelimited) return &f;
  return nullptr;
}

std::uint64_t last_varint(const Fields& fields, std::uint32_t number) {
  std::uint64_t v = 0;
  for (const auto& f : fields)
    if (f.number == number && f.kind == WireKind::Varint) v = f.value;
  return v;
}

std::optional<std::uint64_t> nonzero(std::uint64_t v) {
  return v == 0 ? std::nullopt : std::optional<std::uint64_t>(v);
}

ProtoResult<std::vector<ModelUsage>> retries(const Fields& fields, std::uint32_t number) {
  std::vector<ModelUsage> out;
  for (auto bytes : field_bytes_all(fields, number)) {
    auto r = parse_retry_info(bytes);
    if (!r) return r.error();
    if (*r) out.push_back(**r);
  }
  return out;
}

}  // namespace

ProtoResult<std::uint64_t> read_varint(std::string_view& cursor) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (cursor.empty()) return ProtoError{"truncated protobuf varint"};
    auto byte = static_cast<unsigned char>(cursor.front());
    cursor.remove_prefix(1);
    if (i == 9) {
      if (byte > 1) return ProtoError{"protobuf varint overflow"};
      return value | (std::uint64_t{byte} << 63);
    }
    value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return ProtoError{"protobuf varint overflow"};
}

ProtoResult<Fields> decode_fields(std::string_view bytes) {
  Fields out;
  while (!bytes.empty()) {
    auto key = read_varint(bytes);
    if (!key) return key.error();
    if (*key > 0x7FFFFFFFFull) return ProtoError{"protobuf field number overflow"};
    if (*key < 8) return ProtoError{"protobuf field number is zero"};
    ProtoField f;
    f.number = static_cast<std::uint32_t>(*key >> 3);
    switch (*key & 7) {
      case 0: {
        auto v = read_varint(bytes);
        if (!v) return v.error();
        f.kind = WireKind::Varint;
        f.value = *v;
        break;
      }
      case 1:
        if (bytes.size() < 8) return ProtoError{"truncated protobuf fixed-width value"};
        bytes.remove_prefix(8);
        f.kind = WireKind::Fixed64;
        break;
      case 2: {
        auto len = read_varint(bytes);
        if (!len) return len.error();
        if (*len > bytes.size()) return ProtoError{"truncated protobuf fixed-width value"};
        f.kind = WireKind::LengthDelimited;
        f.bytes = bytes.substr(0, static_cast<std::size_t>(*len));
        bytes.remove_prefix(static_cast<std::size_t>(*len));
        break;
      }
      case 5:
        if (bytes.size() < 4) return ProtoError{"truncated protobuf fixed-width value"};
        bytes.remove_prefix(4);
        f.kind = WireKind::Fixed32;
        break;
      default:
        return ProtoError{"unsupported protobuf wire type"};
    }
    out.push_back(f);
  }
  return out;
}

std::optional<std::string> field_text(const Fields& fields, std::uint32_t number) {
  const ProtoField* last = nullptr;
  for (const auto& f : fields)
    if (f.number == number && f.kind == WireKind::LengthDelimited) last = &f;
  if (!last || !simdjson::validate_utf8(last->bytes.data(), last->bytes.size())) return std::nullopt;
  if (trim_unicode_space(last->bytes).empty()) return std::nullopt;
  return std::string(last->bytes);
}

std::vector<std::string_view> field_bytes_all(const Fields& fields, std::uint32_t number) {
  std::vector<std::string_view> out;
  for (const auto& f : fields)
    if (f.number == number && f.kind == WireKind::LengthDelimited) out.push_back(f.bytes);
  return out;
}

ProtoResult<std::optional<TimestampMs>> parse_timestamp_message(std::string_view bytes) {
  auto fields = decode_fields(bytes);
  if (!fields) return fields.error();
  bool has_seconds = false;
  for (const auto& f : *fields)
    if (f.number == 1 && f.kind == WireKind::Varint) has_seconds = true;
  auto seconds = static_cast<std::int64_t>(last_varint(*fields, 1));
  if (!has_seconds || seconds <= 0) return std::optional<TimestampMs>{};
  std::uint64_t nanos = std::min<std::uint64_t>(last_varint(*fields, 2), 999'999'999);
  std::int64_t ms;
  if (__builtin_mul_overflow(seconds, 1000, &ms) ||
      __builtin_add_overflow(ms, static_cast<std::int64_t>(nanos / 1'000'000), &ms))
    ms = std::numeric_limits<std::int64_t>::max();
  return std::optional<TimestampMs>(ms);
}

ProtoResult<ModelUsage> parse_model_usage(std::string_view bytes) {
  auto fields = decode_fields(bytes);
  if (!fields) return fields.error();
  const Fields& f = *fields;
  ModelUsage u;
  u.model_id = nonzero(last_varint(f, 1));
  u.input_tokens = last_varint(f, 2);
  u.output_tokens = last_varint(f, 3);
  u.cache_write_tokens = last_varint(f, 4);
  u.cache_read_tokens = last_varint(f, 5);
  u.provider_code = nonzero(last_varint(f, 6));
  u.message_id = field_text(f, 7);
  u.thinking_tokens = last_varint(f, 9);
  u.response_tokens = last_varint(f, 10);
  u.response_id = field_text(f, 11);
  u.provider_id = field_text(f, 12);
  return u;
}

ProtoResult<std::optional<ModelUsage>> parse_retry_info(std::string_view bytes) {
  auto fields = decode_fields(bytes);
  if (!fields) return fields.error();
  const ProtoField* usage = first_message(*fields, 2);
  if (!usage) return std::optional<ModelUsage>{};
  auto u = parse_model_usage(usage->bytes);
  if (!u) return u.error();
  return std::optional<ModelUsage>(*u);
}

ProtoResult<GeneratorMetadata> generation_metadata_from_blob(std::string_view bytes) {
  auto blob = decode_fields(bytes);
  if (!blob) return blob.error();
  const ProtoField* chat = first_message(*blob, 1);
  if (!chat) return ProtoError{"missing chat model field 1"};
  auto fields = decode_fields(chat->bytes);
  if (!fields) return fields.error();
  GeneratorMetadata g;
  if (const ProtoField* usage = first_message(*fields, 4)) {
    auto u = parse_model_usage(usage->bytes);
    if (!u) return u.error();
    g.usage = *u;
  }
  auto r = retries(*fields, 17);
  if (!r) return r.error();
  g.retry_usages = std::move(*r);
  if (const ProtoField* time = first_message(*fields, 9)) {
    auto inner = decode_fields(time->bytes);
    if (!inner) return inner.error();
    if (const ProtoField* ts = first_message(*inner, 4)) {
      auto t = parse_timestamp_message(ts->bytes);
      if (!t) return t.error();
      g.timestamp = *t;
    }
  }
  g.model_text = field_text(*fields, 19);
  if (!g.model_text) g.model_text = field_text(*fields, 21);
  g.model_id = nonzero(last_varint(*fields, 3));
  return g;
}

ProtoResult<StepMetadata> step_metadata_from_blob(std::string_view bytes) {
  auto blob = decode_fields(bytes);
  if (!blob) return blob.error();
  StepMetadata s;
  if (const ProtoField* usage = first_message(*blob, 9)) {
    auto u = parse_model_usage(usage->bytes);
    if (!u) return u.error();
    s.usage = *u;
  }
  auto r = retries(*blob, 28);
  if (!r) return r.error();
  s.retry_usages = std::move(*r);
  if (const ProtoField* info = first_message(*blob, 24)) {
    auto fields = decode_fields(info->bytes);
    if (!fields) return fields.error();
    s.model_text = field_text(*fields, 12);
    if (!s.model_text) s.model_text = field_text(*fields, 8);
    s.model_id = nonzero(last_varint(*fields, 1));
    s.provider_code = nonzero(last_varint(*fields, 7));
  }
  const ProtoField* time = first_message(*blob, 8);
  if (!time) time = first_message(*blob, 1);
  if (time) {
    auto t = parse_timestamp_message(time->bytes);
    if (!t) return t.error();
    s.timestamp = *t;
  }
  return s;
}

ProtoResult<std::optional<TimestampMs>> trajectory_timestamp_from_blob(std::string_view bytes) {
  auto blob = decode_fields(bytes);
  if (!blob) return blob.error();
  const ProtoField* time = first_message(*blob, 2);
  if (!time) return std::optional<TimestampMs>{};
  return parse_timestamp_message(time->bytes);
}

}  // namespace meterra::antigravity
