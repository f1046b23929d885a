#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {

/// Whether a byte ends a plain run inside a JSON string: a double quote, a
/// backslash or a control byte. The same set needs escaping when writing.
constexpr bool special_in_string(unsigned char b) {
  return b == '"' || b == '\\' || b < 0x20;
}

/// The index of the first byte at or after `i` that ends a plain run, or
/// `size` when there is none. Sets `high` when a byte above 0x7F may be among
/// those passed over (it may also be set for bytes just beyond them).
inline std::size_t find_special(const char* data, std::size_t i, std::size_t size, bool& high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  while (i + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // A byte is a control byte when max(byte, 0x1F) == 0x1F (unsigned).
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                     _mm_cmpeq_epi8(_mm_max_epu8(chunk, control_max), control_max));
    const int mask = _mm_movemask_epi8(hits);
    high = high || _mm_movemask_epi8(chunk) != 0;
    if (mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    i += 16;
  }
#endif
  while (i < size && !special_in_string(static_cast<unsigned char>(data[i]))) {
    high = high || static_cast<unsigned char>(data[i]) >= 0x80;
    ++i;
  }
  return i;
}

inline std::size_t find_special(const char* data, std::size_t i, std::size_t size) {
  bool ignored = false;
  return find_special(data, i, size, ignored);
}

}  // namespace platform::json
