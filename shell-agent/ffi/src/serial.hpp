#pragma once
// The serialised form of values crossing the bridge, and the byte buffers
// that carry them.

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "halcyra_bridge.h"
#include "text/unicode.hpp"

namespace hy::bridge {

HyBuffer make_buffer(std::string_view bytes);
// Takes the buffer over: its bytes, and the allocation freed.
std::string take_buffer(HyBuffer buf);
void free_buffer(HyBuffer buf);

class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) u8(static_cast<std::uint8_t>(v >> s));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v) {
        for (int s = 56; s >= 0; s -= 8) u8(static_cast<std::uint8_t>(v >> s));
    }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void flag(bool v) { u8(v ? 1 : 0); }
    void text(std::string_view s) {
        length(s.size());
        out_.append(s);
    }
    void length(std::size_t n) {
        if (n > 2'147'483'647) throw std::length_error("value too long to serialise");
        i32(static_cast<std::int32_t>(n));
    }
    template <class T, class F>
    void optional(const std::optional<T>& v, F each) {
        flag(v.has_value());
        if (v) each(*v);
    }
    void opt_text(const std::optional<std::string>& v) {
        optional(v, [&](const std::string& s) { text(s); });
    }
    template <class T, class F>
    void list(const std::vector<T>& items, F each) {
        length(items.size());
        for (const auto& it : items) each(it);
    }
    const std::string& bytes() const { return out_; }

private:
    std::string out_;
};

// Reads the serialised form; a failure is a ReadFailure with its message.
struct ReadFailure {
    std::string message;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(in_[pos_++]);
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::string text();
    void finish() const {
        if (pos_ != in_.size())
            throw ReadFailure{"junk data left in buffer after lifting (count: " + std::to_string(in_.size() - pos_) + ")"};
    }

private:
    void need(std::size_t n) const {
        if (in_.size() - pos_ < n)
            throw ReadFailure{"not enough bytes remaining in buffer (" + std::to_string(in_.size() - pos_) + " < " +
                              std::to_string(n) + ")"};
    }
    std::string_view in_;
    std::size_t pos_ = 0;
};

// Counts the interface carries in 32 bits; larger ones stop at the top
// instead of wrapping to a small, wrong number.
inline std::uint32_t saturate_u32(std::uint64_t v) { return v > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<std::uint32_t>(v); }

inline bool valid_utf8(std::string_view s) { return hy::control::text::is_valid_utf8(s); }

}  // namespace hy::bridge
