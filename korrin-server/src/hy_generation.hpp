// Which runtime generation this program runs from and which one the runtime
// home marks active, handed to every plugin as "hy.generation.v1" on every
// pass of the session metadata loop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "thread_bus.hpp"

namespace korrin::hy_generation {

inline constexpr const char* SCHEMA = "hy.generation.v1";

// The folder's name when it is a usable generation label.
std::optional<std::string> generation_label(const std::filesystem::path& path);

// G when `executable` (links resolved) lies in G/bin or G/libexec and G in a
// folder named "releases".
std::optional<std::filesystem::path> running_generation_of(const std::filesystem::path& executable);

struct GenerationContext {
    std::optional<std::filesystem::path> running;
    std::optional<std::string> tools_home;  // HALCYRA_TOOLS_HOME, raw
    // From this process's executable and environment.
    static GenerationContext current();
};

// The active generation's folder, when active.json and the current link
// agree on one inside the runtime home.
std::optional<std::filesystem::path> active_generation(const GenerationContext& context);

// Compact JSON: schema, running, active, split.
std::string snapshot_payload(const GenerationContext& context);

void publish(const GenerationContext& context, const ThreadSenders& senders);

}  // namespace korrin::hy_generation
