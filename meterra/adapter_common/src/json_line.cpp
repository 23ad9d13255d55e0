#include "meterra/json_line.hpp"

#include <cstring>
#include <string>

namespace meterra::adapter {

std::optional<simdjson::dom::element> parse_json_line(std::string_view line) {
  struct Scratch {
    simdjson::dom::parser parser;
    std::string padded;
    Scratch() {
      if (parser.allocate(1 << 16, MAX_JSON_LINE_DEPTH)) padded.clear();
    }
  };
  thread_local Scratch scratch;
  // A padded private copy lets the parser read past the end safely.
  if (scratch.padded.size() < line.size() + simdjson::SIMDJSON_PADDING)
    scratch.padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(scratch.padded.data(), line.data(), line.size());
  simdjson::dom::element value;
  if (scratch.parser.parse(scratch.padded.data(), line.size(), false).get(value)) return std::nullopt;
  return value;
}

}  // namespace meterra::adapter
