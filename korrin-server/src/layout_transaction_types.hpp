// The records that layout transactions exchange between the screen, plugin
// and pty threads: durable generations, preparation clean-up, and the
// receipts each side gives for a resolution.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "input/command.hpp"
#include "input/layout.hpp"
#include "instruction_payloads.hpp"

namespace korrin {

// Plugin ids per plugin reference, in layout order (references have no order
// of their own, so this is a list looked up by equality).
using PluginIdsByRun = std::vector<std::pair<RunPluginOrAlias, std::vector<std::uint32_t>>>;

// A per-durable-tab counter: a request becomes stale as soon as a newer one
// for the same tab instance has been admitted.
struct DurableTabLayoutGeneration {
    std::string tab_name;
    std::string tab_instance_id;  // lower case, the registry key
    std::shared_ptr<const ViewerCreationFence> viewer_creation_fence;
    std::uint64_t tab_id = 0;
    std::uint64_t generation = 0;
};

struct LayoutPreparationCleanup {
    struct Resolved {
        friend bool operator==(const Resolved&, const Resolved&) = default;
    };
    struct ReleasePluginReservation {
        std::vector<std::uint32_t> plugin_ids;
        bool pty_cleanup_succeeded = false;
        friend bool operator==(const ReleasePluginReservation&, const ReleasePluginReservation&) = default;
    };
    std::variant<Resolved, ReleasePluginReservation> kind;
    friend bool operator==(const LayoutPreparationCleanup&, const LayoutPreparationCleanup&) = default;
};

struct LayoutPluginResolution {
    struct Activate {};
    struct Release {
        std::string reason;
    };
    struct Compensate {
        std::string reason;
    };
    std::variant<Activate, Release, Compensate> kind;
    // "plugin.activate", "plugin.release" or "plugin.compensate".
    const char* phase() const;
};

struct LayoutPluginReceipt {
    struct Activated {
        std::vector<std::uint32_t> plugin_ids;
    };
    struct Released {
        std::vector<std::uint32_t> plugin_ids;
    };
    struct Compensated {
        std::vector<std::uint32_t> plugin_ids;
    };
    struct ActivationRolledBack {
        std::vector<std::uint32_t> plugin_ids;
        std::string message;
    };
    std::variant<Activated, Released, Compensated, ActivationRolledBack> kind;
    const std::vector<std::uint32_t>& plugin_ids() const;
};

struct LayoutCommitOutcome {
    struct Committed {
        friend bool operator==(const Committed&, const Committed&) = default;
    };
    struct Rejected {
        std::string message;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    std::variant<Committed, Rejected> kind;
    static LayoutCommitOutcome committed() { return {Committed{}}; }
    static LayoutCommitOutcome rejected(std::string m) { return {Rejected{std::move(m)}}; }
    bool is_committed() const { return kind.index() == 0; }
    friend bool operator==(const LayoutCommitOutcome&, const LayoutCommitOutcome&) = default;
};

struct LayoutCommitAck {
    // Empty: the outcome was applied. A message: activation of the reserved
    // terminals failed and they were rolled back.
    std::optional<std::string> activation_rolled_back;
    friend bool operator==(const LayoutCommitAck&, const LayoutCommitAck&) = default;
};

// One prepared tab of a layout override.
struct TabOverrideResult {
    std::size_t tab_index = 0;
    std::optional<std::string> tab_name;
    TiledPaneLayout tiled_layout;
    std::vector<FloatingPaneLayout> floating_layouts;
    std::optional<std::vector<SwapTiledLayout>> swap_tiled_layouts;
    std::optional<std::vector<SwapFloatingLayout>> swap_floating_layouts;
    std::vector<std::pair<std::uint32_t, std::optional<RunCommand>>> new_terminal_pids;
    std::vector<std::pair<std::uint32_t, std::optional<RunCommand>>> new_floating_pane_pids;
    PluginIdsByRun plugin_ids;
};

// Tiled and floating swap layouts of a new tab; an absent list means the
// default layout's.
struct SwapLayouts {
    std::optional<std::vector<SwapTiledLayout>> tiled;
    std::optional<std::vector<SwapFloatingLayout>> floating;
};

}  // namespace korrin
