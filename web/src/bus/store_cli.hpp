#pragma once
// The runtime's message store, reached through its command-line tool: the
// body file, the command lines, the bounded run and the reading of its output.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bus/envelope.hpp"

namespace hy::web::bus {

inline constexpr std::size_t CLI_OUTPUT_MAX = 262'144;
inline constexpr std::size_t ENVELOPE_MAX = 65'536;

struct CliTool {
    std::string program = "halcyra";  // a bare name is found on PATH
    std::chrono::milliseconds limit{20'000};
};
const CliTool& default_cli();

struct CliOutput {
    int exit_code = 0;  // 1 when a signal ended the tool
    std::string out;
    std::string err;
};

Outcome<CliOutput> run_cli(const CliTool& tool, const std::vector<std::string>& args);
// The tool's receipt, or the refusal its output states.
Outcome<Json> dispatch(const CliTool& tool, const std::vector<std::string>& args);
Outcome<Json> send_envelope(const CliTool& tool, const Json& envelope, const std::optional<std::string>& run_hint);
Outcome<Json> inspect(const CliTool& tool, const std::string& message_id);
Outcome<Json> reply_to(const CliTool& tool, const std::string& message_id, const Json& envelope);

}  // namespace hy::web::bus
