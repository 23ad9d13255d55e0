#include "meterra/jsonl.hpp"

namespace meterra::jsonl {

Result<std::optional<std::string>, JsonError> non_empty_string(std::string_view raw) {
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element value;
  if (auto error = parser.parse(raw.data(), raw.size(), true).get(value)) return JsonError{simdjson::error_message(error)};
  if (value.is_null()) return std::optional<std::string>{};
  return non_empty_json_string(value);
}

}  // namespace meterra::jsonl
