#include "meterra/fast.hpp"

#include <emmintrin.h>

namespace meterra {

// Compares the needle's first and last byte at 16 positions at once and
// checks the middle only where both agree; log lines rarely get that far.
bool SubstringSearcher::found_in(std::string_view h) const {
  const std::size_t n = needle_.size();
  if (n == 0) return true;
  if (n > h.size()) return false;
  const char* s = h.data();
  const std::size_t last_start = h.size() - n;  // inclusive
  if (n == 1) return std::memchr(s, needle_[0], h.size()) != nullptr;
  const __m128i first = _mm_set1_epi8(needle_.front());
  const __m128i last = _mm_set1_epi8(needle_.back());
  std::size_t i = 0;
  for (; i + 16 <= last_start + 1; i += 16) {
    __m128i block_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i block_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, block_first), _mm_cmpeq_epi8(last, block_last))));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(s + i + bit + 1, needle_.data() + 1, n - 2) == 0) return true;
      mask &= mask - 1;
    }
  }
  for (; i <= last_start; ++i) {
    if (s[i] == needle_.front() && s[i + n - 1] == needle_.back() &&
        std::memcmp(s + i + 1, needle_.data() + 1, n - 2) == 0)
      return true;
  }
  return false;
}

LinePrefilter::LinePrefilter(const std::vector<std::string>& needles, bool any) : any_(any) {
  searchers_.reserve(needles.size());
  for (const auto& n : needles) searchers_.emplace_back(n);
}

bool LinePrefilter::matches(std::string_view line) const {
  if (any_) {
    for (const auto& s : searchers_)
      if (s.found_in(line)) return true;
    return false;
  }
  for (const auto& s : searchers_)
    if (!s.found_in(line)) return false;
  return true;
}

std::string suffix_string(std::string_view model) {
  std::string out;
  out.reserve(model.size() + 5);
  out.append(model);
  out.append("-fast");
  return out;
}

}  // namespace meterra
