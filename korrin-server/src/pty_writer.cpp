#include "pty_writer.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <deque>
#include <unordered_map>

#include "errors.hpp"
#include "os_input_output.hpp"

namespace korrin {

namespace {

struct PendingWrite {
    std::optional<NotificationEnd> completion;
    Bytes bytes;
    std::size_t written = 0;
    std::size_t remaining() const { return written >= bytes.size() ? 0 : bytes.size() - written; }
};

using Queues = std::unordered_map<std::uint32_t, std::deque<PendingWrite>>;

void flush(ServerOsApi& os, Queues& queues) {
    for (auto& [id, queue] : queues) {
        while (!queue.empty()) {
            auto& front = queue.front();
            if (front.remaining() == 0) {
                queue.pop_front();
                continue;
            }
            auto n = os.write_to_tty_stdin(id, std::span(front.bytes).subspan(front.written));
            if (!n) {
                log_non_fatal(std::move(n).error().context("failed to write to pty"), std::source_location::current());
                queue.clear();
                break;
            }
            if (*n == 0) break;
            front.written += *n;
        }
    }
    std::erase_if(queues, [](const auto& kv) { return kv.second.empty(); });
}

}  // namespace

Status pty_writer_main(Bus<PtyWriteInstruction> bus) {
    Queues queues;
    for (;;) {
        std::optional<ContextItem<PtyWriteInstruction>> item;
        if (!queues.empty()) {
            auto got = bus.receivers.front().recv_timeout(std::chrono::milliseconds(10));
            if (got.ok()) {
                item = std::move(got.value());
            } else if (got.error() == RecvTimeoutError::Disconnected) {
                return {};
            }
        } else {
            auto got = bus.recv();
            if (!got) return Err(std::move(got).error().context("failed to write to pty"));
            item = std::move(*got);
        }
        if (!bus.os_input) {
            return Err(Error::msg("no OS input API found").context("failed to write to pty"));
        }
        auto os = bus.os_input->box_clone();
        if (item) {
            auto& [instruction, ctx] = *item;
            ctx.add_call(ContextType::pty_writer(static_cast<PtyWriteContext>(instruction.kind.index())));
            bool exit = false;
            std::visit(
                [&](auto& i) {
                    using T = std::decay_t<decltype(i)>;
                    if constexpr (std::is_same_v<T, pty_write_instr::Write>) {
                        auto& queue = queues[i.terminal_id];
                        std::size_t queued = 0;
                        for (auto& w : queue) queued += w.remaining();
                        if (queued + i.bytes.size() > MAX_PENDING_WRITE_BYTES) {
                            spdlog::error("dropping write buffer for terminal {} ({} + {} bytes exceeds {} limit)",
                                          i.terminal_id, queued, i.bytes.size(), MAX_PENDING_WRITE_BYTES);
                            queue.clear();
                        } else {
                            queue.push_back(PendingWrite{std::move(i.completion), std::move(i.bytes), 0});
                        }
                    } else if constexpr (std::is_same_v<T, pty_write_instr::ResizePty>) {
                        auto r = os->set_terminal_size_using_terminal_id(i.terminal_id, i.cols, i.rows,
                                                                         i.width_in_pixels, i.height_in_pixels);
                        if (!r) {
                            log_non_fatal(std::move(r).error().context("failed to write to pty"),
                                          std::source_location::current());
                        }
                    } else if constexpr (std::is_same_v<T, pty_write_instr::StartCachingResizes>) {
                        os->cache_resizes();
                    } else if constexpr (std::is_same_v<T, pty_write_instr::ApplyCachedResizes>) {
                        os->apply_cached_resizes();
                    } else {
                        exit = true;
                    }
                },
                instruction.kind);
            if (exit) return {};
        }
        flush(*os, queues);
    }
}

}  // namespace korrin
