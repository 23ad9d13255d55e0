#include "terminal_bytes.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "errors.hpp"
#include "pty_instruction.hpp"
#include "screen_instruction.hpp"

namespace korrin {

namespace {

using Counter = std::shared_ptr<std::atomic<std::size_t>>;

std::mutex g_pending_mu;
std::map<std::uint32_t, Counter>& pending_map() {
    static auto* m = new std::map<std::uint32_t, Counter>();
    return *m;
}

Counter pending_counter(std::uint32_t id) {
    std::lock_guard lock(g_pending_mu);
    auto& c = pending_map()[id];
    if (!c) c = std::make_shared<std::atomic<std::size_t>>(0);
    return c;
}

std::string alternate(const Error& e) {
    std::string out;
    for (const auto& link : e.chain()) {
        if (!out.empty()) out += ": ";
        out += link;
    }
    return out;
}

void return_to_pty(const ThreadSenders& senders, std::uint32_t id, const std::string& failure, const char* format) {
    auto sent = senders.send_to_pty_recover(pty_instr::ClosePane{PaneId::terminal(id), std::nullopt});
    if (!sent.ok()) {
        spdlog::error(fmt::runtime(format), id, alternate(sent.error().error), failure);
    }
}

void run_task(ThreadSenders senders, std::uint32_t id, std::unique_ptr<AsyncReader> reader,
              std::shared_ptr<std::atomic<bool>> output_seen) {
    auto counter = pending_counter(id);
    counter->store(0);
    std::vector<std::uint8_t> buffer(TERMINAL_READ_SIZE, 0);
    std::optional<Error> failed;
    for (;;) {
        auto n = reader->read(buffer);
        if (!n) {
            spdlog::error("{}", n.error().display());
            return_to_pty(senders, id, n.error().display(),
                          "terminal reader {} failed but could not return cleanup debt to PTY: {}; reader failure: {}");
            break;
        }
        if (*n == 0) break;
        output_seen->store(true);
        const auto t0 = std::chrono::steady_clock::now();
        while (counter->load() > PENDING_PTY_BYTES_HIGH_WATER &&
               std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        counter->fetch_add(*n);
        auto sent = senders.send_to_screen(
            screen_instr::PtyBytes{id, Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n))});
        if (!sent.ok()) {
            failed = std::move(sent).error().context("failed to block on sending message to screen")
                         .context("failed to listen for bytes from PTY");
            break;
        }
    }
    if (!failed) {
        {
            std::lock_guard lock(g_pending_mu);
            pending_map().erase(id);
        }
        (void)senders.send_to_screen(screen_instr::Render{});
        return;
    }
    auto e = std::move(*failed).context("failed to run async task for terminal " + std::to_string(id));
    const auto text = alternate(e);
    spdlog::error("{}", text);
    return_to_pty(senders, id, text,
                  "failed terminal reader {} could not return cleanup debt to PTY: {}; reader failure: {}");
}

}  // namespace

void pending_pty_bytes_consumed(std::uint32_t terminal_id, std::size_t bytes) {
    Counter c;
    {
        std::lock_guard lock(g_pending_mu);
        auto it = pending_map().find(terminal_id);
        if (it == pending_map().end()) return;
        c = it->second;
    }
    auto cur = c->load();
    while (!c->compare_exchange_weak(cur, cur > bytes ? cur - bytes : 0)) {
    }
}

std::size_t pending_pty_bytes(std::uint32_t terminal_id) {
    std::lock_guard lock(g_pending_mu);
    auto it = pending_map().find(terminal_id);
    return it == pending_map().end() ? 0 : it->second->load();
}

Result<TerminalBytesHandle> spawn_terminal_bytes_task(ThreadSenders senders, std::uint32_t terminal_id,
                                                      std::unique_ptr<AsyncReader> reader,
                                                      std::shared_ptr<std::atomic<bool>> output_seen) {
    TerminalBytesHandle handle{reader->canceller()};
    try {
        std::thread([senders = std::move(senders), terminal_id, reader = std::move(reader),
                     output_seen = std::move(output_seen)]() mutable {
            set_current_thread_name("terminal-bytes-" + std::to_string(terminal_id));
            run_task(std::move(senders), terminal_id, std::move(reader), std::move(output_seen));
        }).detach();
    } catch (const std::system_error& e) {
        return Err(Error::msg("terminal " + std::to_string(terminal_id) + " async runtime initialization panicked: " +
                              e.what()));
    }
    return handle;
}

}  // namespace korrin
