#pragma once
// The bridge's process-wide state: the write-once socket path and the
// application's callback table, and the event-subscription threads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "halcyra_bridge.h"

namespace hy::bridge {

// Stores the path once; false when one is stored already.
bool set_socket_path(std::filesystem::path path);
std::optional<std::filesystem::path> socket_path();

void set_callback_vtable(const HyEventCallbackVTable& vtable);
std::optional<HyEventCallbackVTable> callback_vtable();

// Serialised MuxError::Core with the message.
std::string mux_error(std::string_view message);

// Starts the subscription thread; the error text when it could not start.
std::optional<std::string> start_subscription(std::filesystem::path socket_path, std::uint64_t callback,
                                              const HyEventCallbackVTable& vtable);
// Ends every subscription thread (the library is being unloaded).
void stop_subscriptions();

}  // namespace hy::bridge
