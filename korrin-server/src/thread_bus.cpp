#include "thread_bus.hpp"

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {

ThreadSenders::ThreadSenders() = default;
ThreadSenders::ThreadSenders(const ThreadSenders&) = default;
ThreadSenders::ThreadSenders(ThreadSenders&&) noexcept = default;
ThreadSenders& ThreadSenders::operator=(const ThreadSenders&) = default;
ThreadSenders& ThreadSenders::operator=(ThreadSenders&&) noexcept = default;
ThreadSenders::~ThreadSenders() = default;

namespace {

template <class T>
Status plain_send(const std::optional<SenderWithContext<T>>& sender, bool fail_silently, T instruction,
                  const char* missing, const char* failed) {
    if (fail_silently) {
        if (sender) (void)sender->send(std::move(instruction));
        return {};
    }
    if (!sender) return Err(Error::msg(missing));
    auto sent = to_error<T>(sender->send(std::move(instruction)));
    if (sent.ok()) return {};
    return Err(std::move(sent).error().context(failed));
}

template <class T>
RecoverableSend<T> recovering_send(const std::optional<SenderWithContext<T>>& sender, T instruction,
                                   const char* missing, const char* failed) {
    if (!sender) return Err(RecoverableSendError<T>(std::move(instruction), Error::msg(missing)));
    auto sent = sender->send(std::move(instruction));
    if (sent.ok()) return {};
    // The context that travelled with the instruction is not wanted back.
    return Err(RecoverableSendError<T>(std::move(sent.error().item.first), Error::msg(failed)));
}

}  // namespace

Status ThreadSenders::send_to_screen(ScreenInstruction i) const {
    return plain_send(screen_sender, fail_silently, std::move(i), "failed to get screen sender",
                      "failed to send message to screen");
}
Status ThreadSenders::send_to_pty(PtyInstruction i) const {
    return plain_send(pty_sender, fail_silently, std::move(i), "failed to get pty sender",
                      "failed to send message to pty");
}
Status ThreadSenders::send_to_plugin(PluginInstruction i) const {
    return plain_send(plugin_sender, fail_silently, std::move(i), "failed to get plugin sender",
                      "failed to send message to plugin");
}
Status ThreadSenders::send_to_server(ServerInstruction i) const {
    return plain_send(server_sender, fail_silently, std::move(i), "failed to get server sender",
                      "failed to send message to server");
}
Status ThreadSenders::send_to_pty_writer(PtyWriteInstruction i) const {
    return plain_send(pty_writer_sender, fail_silently, std::move(i), "failed to get pty writer sender",
                      "failed to send message to pty writer");
}
Status ThreadSenders::send_to_background_jobs(BackgroundJob i) const {
    return plain_send(background_jobs_sender, fail_silently, std::move(i), "failed to get background jobs sender",
                      "failed to send message to background jobs");
}

RecoverableSend<ScreenInstruction> ThreadSenders::send_to_screen_recover(ScreenInstruction i) const {
    return recovering_send(screen_sender, std::move(i), "failed to get screen sender",
                           "failed to send layout-critical message to screen");
}
RecoverableSend<PluginInstruction> ThreadSenders::send_to_plugin_recover(PluginInstruction i) const {
    return recovering_send(plugin_sender, std::move(i), "failed to get plugin sender",
                           "failed to send layout-critical message to plugin");
}
RecoverableSend<PtyInstruction> ThreadSenders::send_to_pty_recover(PtyInstruction i) const {
    return recovering_send(pty_sender, std::move(i), "failed to get pty sender",
                           "failed to send layout-critical message to pty");
}

}  // namespace korrin
