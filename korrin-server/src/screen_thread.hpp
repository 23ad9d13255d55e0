// The screen thread ("screen"): obeys screen instructions one at a time.
#pragma once

#include <cstddef>
#include <optional>

#include "screen_instruction.hpp"
#include "thread_bus.hpp"

namespace korrin {

struct ScreenThreadArgs {
    std::optional<std::size_t> max_panes;
    Size client_size;
    std::string session_incarnation;
};

// Runs until Exit or until every sender is gone.
Status screen_thread_main(Bus<ScreenInstruction> bus, ScreenThreadArgs args);

// Settles one layout transaction with the pty thread: up to three attempts,
// each waiting up to 15 s for the receipt.
Result<LayoutCommitAck> resolve_layout_commit_with_pty_ack(const ThreadSenders& senders, std::uint64_t transaction_id,
                                                           std::optional<std::string> rejection);

}  // namespace korrin
