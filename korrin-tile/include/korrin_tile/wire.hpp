// The Protocol Buffers wire format, small enough to build for both sides of
// the plugin boundary: a writer that appends fields and a reader that walks
// them. Neither allocates beyond the output buffer nor throws.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korrin_tile::wire {

enum WireType : std::uint8_t { VARINT = 0, FIXED64 = 1, LEN = 2, FIXED32 = 5 };

class Writer {
public:
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void tag(std::uint32_t field, WireType type) { varint((static_cast<std::uint64_t>(field) << 3) | type); }

    // Implicit presence: zero, false and empty are left out.
    void uint(std::uint32_t field, std::uint64_t v) {
        if (v) optional_uint(field, v);
    }
    void optional_uint(std::uint32_t field, std::uint64_t v) {
        tag(field, VARINT);
        varint(v);
    }
    void sint32(std::uint32_t field, std::int32_t v) {  // int32/enum: negatives as ten bytes
        if (v) optional_sint32(field, v);
    }
    void optional_sint32(std::uint32_t field, std::int32_t v) {
        tag(field, VARINT);
        varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    }
    void boolean(std::uint32_t field, bool v) {
        if (v) optional_uint(field, 1);
    }
    void optional_boolean(std::uint32_t field, bool v) { optional_uint(field, v ? 1 : 0); }
    void text(std::uint32_t field, std::string_view v) {
        if (!v.empty()) optional_text(field, v);
    }
    void optional_text(std::uint32_t field, std::string_view v) {
        tag(field, LEN);
        varint(v.size());
        out_.insert(out_.end(), v.begin(), v.end());
    }
    void bytes(std::uint32_t field, std::span<const std::uint8_t> v) {
        if (v.empty()) return;
        tag(field, LEN);
        varint(v.size());
        out_.insert(out_.end(), v.begin(), v.end());
    }
    // A nested message (always written, even when empty).
    void message(std::uint32_t field, const Writer& inner) {
        tag(field, LEN);
        varint(inner.out_.size());
        out_.insert(out_.end(), inner.out_.begin(), inner.out_.end());
    }
    void float32(std::uint32_t field, float v) {
        if (v == 0.0f && !std::signbit(v)) return;
        optional_float32(field, v);
    }
    void optional_float32(std::uint32_t field, float v) {
        tag(field, FIXED32);
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    void optional_double(std::uint32_t field, double v) {
        tag(field, FIXED64);
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    void packed_uints(std::uint32_t field, const std::vector<std::uint64_t>& values) {
        if (values.empty()) return;
        Writer body;
        for (auto v : values) body.varint(v);
        message(field, body);
    }

    const std::vector<std::uint8_t>& data() const { return out_; }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// One field as read: its number, type and value (a number for VARINT and the
// fixed types, bytes for LEN).
struct Field {
    std::uint32_t number = 0;
    WireType type = VARINT;
    std::uint64_t value = 0;
    std::span<const std::uint8_t> bytes;

    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
    float as_float() const {
        float f;
        const auto bits = static_cast<std::uint32_t>(value);
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double as_double() const {
        double d;
        std::memcpy(&d, &value, 8);
        return d;
    }
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

    // The next field; nothing at the end or on malformed input (then
    // `failed()` is true).
    std::optional<Field> next() {
        if (pos_ >= in_.size() || failed_) return std::nullopt;
        auto key = varint();
        if (!key) return fail();
        Field f;
        f.number = static_cast<std::uint32_t>(*key >> 3);
        f.type = static_cast<WireType>(*key & 7);
        if (f.number == 0) return fail();
        switch (f.type) {
            case VARINT: {
                auto v = varint();
                if (!v) return fail();
                f.value = *v;
                break;
            }
            case FIXED64:
            case FIXED32: {
                const std::size_t n = f.type == FIXED64 ? 8 : 4;
                if (in_.size() - pos_ < n) return fail();
                for (std::size_t i = 0; i < n; ++i) f.value |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
                pos_ += n;
                break;
            }
            case LEN: {
                auto n = varint();
                if (!n || *n > in_.size() - pos_) return fail();
                f.bytes = in_.subspan(pos_, static_cast<std::size_t>(*n));
                pos_ += static_cast<std::size_t>(*n);
                break;
            }
            default:
                return fail();
        }
        return f;
    }
    bool failed() const { return failed_; }

    // The values of a packed (or single) repeated varint field.
    static std::vector<std::uint64_t> unpack(const Field& f, bool* ok = nullptr) {
        std::vector<std::uint64_t> out;
        if (f.type == VARINT) {
            out.push_back(f.value);
            return out;
        }
        Reader r(f.bytes);
        while (r.pos_ < r.in_.size()) {
            auto v = r.varint();
            if (!v) {
                if (ok) *ok = false;
                return out;
            }
            out.push_back(*v);
        }
        return out;
    }

private:
    std::optional<std::uint64_t> varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= in_.size()) return std::nullopt;
            const std::uint8_t b = in_[pos_++];
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        return std::nullopt;
    }
    std::optional<Field> fail() {
        failed_ = true;
        return std::nullopt;
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace korrin_tile::wire
