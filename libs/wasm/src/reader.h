#pragma once
// Bounds-checked reading of the binary format. Every read returns false on
// failure after recording the first error with its byte offset.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "hy/wasm/result.h"

namespace hy::wasm::detail {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), end_(size) {}

  size_t pos() const { return pos_; }
  size_t end() const { return end_; }
  bool at_end() const { return pos_ >= end_; }
  const uint8_t* data() const { return data_; }
  void set_end(size_t e) { end_ = e; }
  void seek(size_t p) { pos_ = p; }
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }

  bool fail(ErrorKind kind, std::string message) { return fail_at(kind, std::move(message), pos_); }
  bool fail_at(ErrorKind kind, std::string message, size_t offset) {
    if (!failed_) {
      failed_ = true;
      error_ = make_error(kind, std::move(message));
      error_.with_context("at byte offset " + std::to_string(offset));
    }
    return false;
  }

  bool byte(uint8_t& out) {
    out = 0;
    if (pos_ >= end_) return fail(ErrorKind::Malformed, "unexpected end");
    out = data_[pos_++];
    return true;
  }

  bool bytes(size_t n, const uint8_t*& out) {
    out = nullptr;
    if (n > end_ - pos_) return fail(ErrorKind::Malformed, "unexpected end of section or function");
    out = data_ + pos_;
    pos_ += n;
    return true;
  }

  bool u32(uint32_t& out) {
    out = 0;
    uint64_t v = 0;
    if (!uleb(v, 32)) return false;
    out = static_cast<uint32_t>(v);
    return true;
  }
  bool u64(uint64_t& out) { return uleb(out, 64); }
  bool s32(int32_t& out) {
    out = 0;
    int64_t v = 0;
    if (!sleb(v, 32)) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  bool s64(int64_t& out) { return sleb(out, 64); }
  bool s33(int64_t& out) { return sleb(out, 33); }

  bool fixed32(uint32_t& out) {
    out = 0;
    const uint8_t* p = nullptr;
    if (!bytes(4, p)) return false;
    std::memcpy(&out, p, 4);
    return true;
  }
  bool fixed64(uint64_t& out) {
    out = 0;
    const uint8_t* p = nullptr;
    if (!bytes(8, p)) return false;
    std::memcpy(&out, p, 8);
    return true;
  }

  bool name(std::string& out);

 private:
  bool uleb(uint64_t& out, unsigned bits) {
    out = 0;
    uint64_t result = 0;
    unsigned shift = 0;
    for (;;) {
      uint8_t b;
      if (pos_ >= end_) return fail(ErrorKind::Malformed, "unexpected end");
      b = data_[pos_++];
      if (shift + 7 >= bits && shift < 64) {
        // Last permitted byte: no continuation, unused bits must be zero.
        unsigned used = bits - shift;
        if ((b & 0x80) != 0) return fail(ErrorKind::Malformed, "integer representation too long");
        if (used < 7 && (b >> used) != 0) return fail(ErrorKind::Malformed, "integer too large");
        result |= static_cast<uint64_t>(b & 0x7F) << shift;
        break;
      }
      result |= static_cast<uint64_t>(b & 0x7F) << shift;
      shift += 7;
      if ((b & 0x80) == 0) break;
    }
    out = result;
    return true;
  }

  bool sleb(int64_t& out, unsigned bits) {
    out = 0;
    int64_t result = 0;
    unsigned shift = 0;
    uint8_t b;
    for (;;) {
      if (pos_ >= end_) return fail(ErrorKind::Malformed, "unexpected end");
      b = data_[pos_++];
      if (shift + 7 >= bits) {
        if ((b & 0x80) != 0) return fail(ErrorKind::Malformed, "integer representation too long");
        // Remaining bits, including the sign, must be a sign extension.
        unsigned used = bits - shift;  // 1..7 bits carry value
        int8_t sb = static_cast<int8_t>(static_cast<uint8_t>(b << 1)) >> 1;  // sign-extend 7 bits
        int8_t expect = static_cast<int8_t>(static_cast<uint8_t>(sb << (8 - used))) >> (8 - used);
        if (used < 7 && sb != expect) return fail(ErrorKind::Malformed, "integer too large");
        result |= static_cast<int64_t>(static_cast<uint64_t>(b & 0x7F) << shift);
        shift += 7;
        break;
      }
      result |= static_cast<int64_t>(static_cast<uint64_t>(b & 0x7F) << shift);
      shift += 7;
      if ((b & 0x80) == 0) break;
    }
    if (shift < 64 && (b & 0x40) != 0) result |= static_cast<int64_t>(~uint64_t{0} << shift);
    out = result;
    return true;
  }

  const uint8_t* data_;
  size_t pos_ = 0;
  size_t end_;
  bool failed_ = false;
  Error error_;
};

}  // namespace hy::wasm::detail
