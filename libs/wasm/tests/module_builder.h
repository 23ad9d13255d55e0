#pragma once
// Small helpers that assemble binary modules byte by byte for tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hy::wasm::test {

using Bytes = std::vector<uint8_t>;

inline Bytes leb(uint64_t v) {
  Bytes out;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    out.push_back(v ? (b | 0x80) : b);
  } while (v);
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes str(const std::string& s) { return cat({leb(s.size()), Bytes(s.begin(), s.end())}); }

inline Bytes vec(std::initializer_list<Bytes> items) {
  Bytes out = leb(items.size());
  for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
  return out;
}

inline Bytes section(uint8_t id, const Bytes& content) { return cat({Bytes{id}, leb(content.size()), content}); }

inline Bytes module(std::initializer_list<Bytes> sections) {
  Bytes out{0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  for (const auto& s : sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

// A function body: no locals, the given instructions, then end.
inline Bytes body(const Bytes& code) {
  Bytes b = cat({Bytes{0x00}, code, Bytes{0x0B}});
  return cat({leb(b.size()), b});
}

constexpr uint8_t I32 = 0x7F;
constexpr uint8_t I64 = 0x7E;

inline Bytes func_type(Bytes params, Bytes results) {
  return cat({Bytes{0x60}, leb(params.size()), params, leb(results.size()), results});
}

}  // namespace hy::wasm::test
