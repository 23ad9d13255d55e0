#include "plugins/plugin_pipe.hpp"

#include <algorithm>
#include <cstring>

namespace korrin::plugins {

std::size_t PluginPipe::read(std::span<std::uint8_t> out) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(out.size(), bytes_.size() - head_);
    std::memcpy(out.data(), bytes_.data() + head_, n);
    head_ += n;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
    return n;
}

std::size_t PluginPipe::available() {
    std::lock_guard lock(mutex_);
    return bytes_.size() - head_;
}

bool PluginPipe::write(std::span<const std::uint8_t> bytes) {
    return write_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool PluginPipe::write_text(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (text.size() > max_bytes_ - std::min(max_bytes_, bytes_.size() - head_)) return false;
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
        bytes_.erase(0, head_);
        head_ = 0;
    }
    bytes_.append(text);
    return true;
}

std::string PluginPipe::drain() {
    std::lock_guard lock(mutex_);
    std::string out = bytes_.substr(head_);
    bytes_.clear();
    head_ = 0;
    return out;
}

std::size_t PluginPipe::size() {
    std::lock_guard lock(mutex_);
    return bytes_.size() - head_;
}

}  // namespace korrin::plugins
