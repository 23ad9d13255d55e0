// One direction of a plugin instance's standard streams: a locked byte queue
// with a cap, so a plugin that prints without end (or a host that queues
// events for a plugin that never reads them) cannot exhaust memory.
#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <string>

#include "hy/wasm/wasi.h"

namespace korrin::plugins {

class PluginPipe : public hy::wasm::wasi::InputStream, public hy::wasm::wasi::OutputStream {
public:
    explicit PluginPipe(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    std::size_t read(std::span<std::uint8_t> out) override;
    std::size_t available() override;
    // Refused whole when it would take the queue past its cap.
    bool write(std::span<const std::uint8_t> bytes) override;
    bool write_text(std::string_view text);
    // Everything queued, leaving the queue empty.
    std::string drain();
    std::size_t size();

private:
    std::mutex mutex_;
    std::string bytes_;
    std::size_t head_ = 0;  // bytes before head_ were read already
    std::size_t max_bytes_;
};

}  // namespace korrin::plugins
