#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace meterra::copilot {

struct CopilotSessionUsage {
  std::uint64_t inputTokens = 0;
  std::uint64_t outputTokens = 0;
  std::uint64_t cacheReadTokens = 0;
  std::uint64_t cacheWriteTokens = 0;
  std::uint64_t reasoningTokens = 0;
};

struct CopilotSessionRequests {
  std::uint64_t count = 0;
};

struct CopilotSessionModelMetrics {
  std::optional<CopilotSessionUsage> usage;
  std::optional<CopilotSessionRequests> requests;
  std::optional<double> totalNanoAiu;
};

struct CopilotSessionStateData {
  std::optional<std::map<std::string, CopilotSessionModelMetrics>> modelMetrics;
  std::optional<double> totalNanoAiu;
};

struct CopilotSessionStateEvent {
  std::optional<std::string> type;
  std::optional<std::string> id;
  std::optional<std::string> timestamp;
  std::optional<CopilotSessionStateData> data;
};

// One events-file line; nullopt when the line fails.
std::optional<CopilotSessionStateEvent> read_session_state_event(std::string_view line);

}  // namespace meterra::copilot
