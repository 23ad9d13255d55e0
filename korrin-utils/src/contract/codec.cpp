#include "contract/codec.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include <google/protobuf/io/coded_stream.h>

#include "text_util.hpp"

namespace korrin::contract {

namespace gp = google::protobuf;

namespace {

enum WireType : std::uint32_t {
    VARINT = 0,
    SIXTY_FOUR_BIT = 1,
    LENGTH_DELIMITED = 2,
    START_GROUP = 3,
    END_GROUP = 4,
    THIRTY_TWO_BIT = 5,
};

const char* wire_type_name(std::uint32_t wt) {
    switch (wt) {
        case VARINT: return "Varint";
        case SIXTY_FOUR_BIT: return "SixtyFourBit";
        case LENGTH_DELIMITED: return "LengthDelimited";
        case START_GROUP: return "StartGroup";
        case END_GROUP: return "EndGroup";
        case THIRTY_TWO_BIT: return "ThirtyTwoBit";
    }
    return "?";
}

std::uint32_t scalar_wire_type(const gp::FieldDescriptor& f) {
    switch (f.type()) {
        case gp::FieldDescriptor::TYPE_DOUBLE:
        case gp::FieldDescriptor::TYPE_FIXED64:
        case gp::FieldDescriptor::TYPE_SFIXED64: return SIXTY_FOUR_BIT;
        case gp::FieldDescriptor::TYPE_FLOAT:
        case gp::FieldDescriptor::TYPE_FIXED32:
        case gp::FieldDescriptor::TYPE_SFIXED32: return THIRTY_TWO_BIT;
        case gp::FieldDescriptor::TYPE_STRING:
        case gp::FieldDescriptor::TYPE_BYTES:
        case gp::FieldDescriptor::TYPE_MESSAGE: return LENGTH_DELIMITED;
        case gp::FieldDescriptor::TYPE_GROUP: return START_GROUP;
        default: return VARINT;
    }
}

// A cursor over the input. `limit` is the end of the message being read;
// `end` the end of the whole input, so a length that overruns the message
// but not the input is told apart from one that overruns both.
class Reader {
public:
    Reader(const std::uint8_t* pos, const std::uint8_t* limit, const std::uint8_t* end)
        : pos_(pos), limit_(limit), end_(end) {}

    bool at_limit() const { return pos_ >= limit_; }

    std::optional<DecodeError> varint(std::uint64_t& out) {
        out = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= limit_) {
                return fail(pos_ >= end_ ? "invalid varint" : "delimited length exceeded");
            }
            const std::uint8_t b = *pos_++;
            if (shift == 63 && b > 1) return fail("invalid varint");
            out |= std::uint64_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return std::nullopt;
        }
        return fail("invalid varint");
    }

    std::optional<DecodeError> take(std::uint64_t n, const std::uint8_t*& start) {
        const auto left_in_input = std::uint64_t(end_ - pos_);
        if (n > left_in_input) return fail("buffer underflow");
        if (n > std::uint64_t(limit_ - pos_)) return fail("delimited length exceeded");
        start = pos_;
        pos_ += n;
        return std::nullopt;
    }

    const std::uint8_t* end() const { return end_; }

    static DecodeError fail(std::string text) {
        DecodeError e;
        e.description = std::move(text);
        return e;
    }

private:
    const std::uint8_t* pos_;
    const std::uint8_t* limit_;
    const std::uint8_t* end_;
};

std::optional<DecodeError> check_fields(const gp::Descriptor* type, Reader& r, unsigned budget,
                                        std::optional<std::uint32_t> group_number);

// Skips one field of any wire type; groups are walked with one level less.
std::optional<DecodeError> skip(Reader& r, std::uint32_t wt, std::uint32_t number, unsigned budget) {
    std::uint64_t v = 0;
    const std::uint8_t* p = nullptr;
    switch (wt) {
        case VARINT: return r.varint(v);
        case SIXTY_FOUR_BIT: return r.take(8, p);
        case THIRTY_TWO_BIT: return r.take(4, p);
        case LENGTH_DELIMITED:
            if (auto e = r.varint(v)) return e;
            return r.take(v, p);
        case START_GROUP:
            if (budget == 0) return Reader::fail("recursion limit reached");
            return check_fields(nullptr, r, budget - 1, number);
        default: return Reader::fail("unexpected end group tag");
    }
}

std::optional<DecodeError> check_value(const gp::FieldDescriptor& f, Reader& r, std::uint32_t wt,
                                       unsigned budget) {
    const std::uint32_t expected = scalar_wire_type(f);
    if (wt != expected) {
        // A repeated scalar may also come packed.
        if (f.is_packable() && wt == LENGTH_DELIMITED) {
            std::uint64_t len = 0;
            const std::uint8_t* start = nullptr;
            if (auto e = r.varint(len)) return e;
            if (auto e = r.take(len, start)) return e;
            Reader inner(start, start + len, r.end());
            while (!inner.at_limit()) {
                if (auto e = check_value(f, inner, expected, budget)) return e;
            }
            return std::nullopt;
        }
        return Reader::fail(std::string("invalid wire type: ") + wire_type_name(wt) + " (expected " +
                            wire_type_name(expected) + ")");
    }
    // Fixed-width values and varints need no more checking than a skip gives.
    if (expected != LENGTH_DELIMITED) return skip(r, wt, std::uint32_t(f.number()), budget);
    const std::uint8_t* p = nullptr;
    std::uint64_t len = 0;
    if (auto e = r.varint(len)) return e;
    if (auto e = r.take(len, p)) return e;
    if (f.type() == gp::FieldDescriptor::TYPE_STRING &&
        !is_valid_utf8(std::string_view(reinterpret_cast<const char*>(p), len))) {
        return Reader::fail("invalid string value: data is not UTF-8 encoded");
    }
    if (f.type() == gp::FieldDescriptor::TYPE_MESSAGE) {
        if (budget == 0) return Reader::fail("recursion limit reached");
        Reader inner(p, p + len, r.end());
        return check_fields(f.message_type(), inner, budget - 1, std::nullopt);
    }
    return std::nullopt;
}

// Checks the fields of one message (or of a skipped group when `type` is
// null) until its limit, or until the group's end key.
std::optional<DecodeError> check_fields(const gp::Descriptor* type, Reader& r, unsigned budget,
                                        std::optional<std::uint32_t> group_number) {
    while (!r.at_limit()) {
        std::uint64_t key = 0;
        if (auto e = r.varint(key)) return e;
        if (key > std::numeric_limits<std::uint32_t>::max()) {
            return Reader::fail("invalid key value: " + std::to_string(key));
        }
        const auto wt = std::uint32_t(key & 7);
        const auto number = std::uint32_t(key >> 3);
        if (wt > 5) return Reader::fail("invalid wire type value: " + std::to_string(wt));
        if (number == 0) return Reader::fail("invalid tag value: 0");
        if (wt == END_GROUP) {
            if (group_number && *group_number == number) return std::nullopt;
            return Reader::fail("unexpected end group tag");
        }
        const gp::FieldDescriptor* f = type ? type->FindFieldByNumber(int(number)) : nullptr;
        if (!f) {
            if (auto e = skip(r, wt, number, budget)) return e;
            continue;
        }
        if (auto e = check_value(*f, r, wt, budget)) {
            const auto* oneof = f->real_containing_oneof();
            e->path.emplace_back(type->name(), oneof ? oneof->name() : f->name());
            return e;
        }
    }
    if (group_number) return Reader::fail("buffer underflow");
    return std::nullopt;
}

}  // namespace

std::string DecodeError::message() const {
    std::string text = "failed to decode Protobuf message: ";
    for (const auto& [msg, field] : path) text += msg + "." + field + ": ";
    return text + description;
}

std::string encode(const gp::Message& msg) {
    std::string out(msg.ByteSizeLong(), '\0');
    msg.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

Result<void> check_wire(const gp::Descriptor& type, std::string_view bytes, unsigned budget) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    Reader r(begin, begin + bytes.size(), begin + bytes.size());
    if (auto e = check_fields(&type, r, budget, std::nullopt)) return Err(Error::typed(std::move(*e)));
    return {};
}

Result<void> merge_checked(gp::Message& out, std::string_view bytes) {
    gp::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), int(bytes.size()));
    // The walk above already bounded the nesting; the runtime's own limit
    // must not be the tighter of the two.
    in.SetRecursionLimit(int(DECODE_DEPTH_BUDGET) + 8);
    if (!out.MergeFromCodedStream(&in) || !in.ConsumedEntireMessage()) {
        return Err(Error::typed(Reader::fail("message rejected by the runtime")));
    }
    return {};
}

}  // namespace korrin::contract
