#pragma once
// Pending message-bus messages of the caller's run, appended to a tools/call
// result as one text block and marked in the runtime's store as injected.

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bus/store_cli.hpp"

namespace hy::web::mcp {

using Json = nlohmann::json;

struct PendingEnvelope {
    std::string message_id;
    std::string sender;
    std::string text;
};

class EnvelopeStore {
public:
    virtual ~EnvelopeStore() = default;
    virtual std::optional<std::vector<PendingEnvelope>> receive_pending(const std::string& run_id) = 0;
    virtual bool mark_context_injected(const std::string& message_id, const std::string& nonce) = 0;
};

class CliEnvelopeStore : public EnvelopeStore {
public:
    explicit CliEnvelopeStore(bus::CliTool tool = bus::default_cli()) : tool_(std::move(tool)) {}
    std::optional<std::vector<PendingEnvelope>> receive_pending(const std::string& run_id) override;
    bool mark_context_injected(const std::string& message_id, const std::string& nonce) override;

private:
    bus::CliTool tool_;
};

bool valid_injection_nonce(std::string_view s);
std::string derived_nonce(std::string_view run_id);
std::optional<PendingEnvelope> pending_from_receipt(const Json& receipt);
std::optional<std::string> first_text(const Json& value, const std::vector<const char*>& keys);
std::string one_line(std::string_view text);
std::string bus_block(const PendingEnvelope& message, std::string_view nonce);
void append_bus_text(Json& result, const std::string& text);

class EnvelopeGate {
public:
    explicit EnvelopeGate(std::shared_ptr<EnvelopeStore> store) : store_(std::move(store)) {}
    void decorate(const std::filesystem::path& root, const std::optional<std::string>& run_id, const Json& request,
                  Json& response);

private:
    std::shared_ptr<EnvelopeStore> store_;
    std::mutex run_locks_lock_;
    std::map<std::string, std::shared_ptr<std::mutex>> run_locks_;
    std::mutex delivered_lock_;
    std::set<std::string> delivered_;
    std::mutex seen_lock_;
    std::map<std::string, timespec> bus_seen_;
};

}  // namespace hy::web::mcp
