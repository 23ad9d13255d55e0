#include "serial.hpp"

#include <cstdlib>

namespace hy::bridge {

HyBuffer make_buffer(std::string_view bytes) {
    HyBuffer b{};
    b.capacity = bytes.size();
    b.len = bytes.size();
    b.data = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!b.data) throw std::bad_alloc();
    if (!bytes.empty()) std::memcpy(b.data, bytes.data(), bytes.size());
    return b;
}

std::string take_buffer(HyBuffer buf) {
    std::string out;
    if (buf.data && buf.len) out.assign(reinterpret_cast<const char*>(buf.data), buf.len);
    free_buffer(buf);
    return out;
}

void free_buffer(HyBuffer buf) { std::free(buf.data); }


std::string Reader::text() {
    std::int32_t n = i32();
    if (n < 0) throw ReadFailure{"unexpected negative length for string: " + std::to_string(n)};
    need(static_cast<std::size_t>(n));
    std::string s(in_.substr(pos_, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    if (!valid_utf8(s)) throw ReadFailure{"invalid utf-8 sequence in string"};
    return s;
}

}  // namespace hy::bridge
