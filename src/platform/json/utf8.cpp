/*
 * Decodes, validates and encodes UTF-8. decode_utf8 checks one sequence from its lead byte and
 * rejects overlong forms, surrogates and values past U+10FFFF. valid_utf8 walks a whole text,
 * skips runs of ASCII in 16- and 8-byte blocks, and calls decode_utf8 only at bytes of 0x80 or
 * more. append_utf8 goes the other way and writes one to four bytes per code point.
 */
#include "platform/json/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {

namespace {

bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

Utf8Char decode_utf8(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = at(i);
  const std::size_t left = text.size() - i;
  if (b0 < 0x80) {
    return {b0, 1, true};
  }
  // Leads 0xC0 and 0xC1 could only encode values below 0x80, so they are left out here, and
  // two-byte results need no range check; C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left >= 2 && continuation(at(i + 1))) {
      return {static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (at(i + 1) & 0x3Fu)), 2, true};
    }
    return {};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !continuation(at(i + 1)) || !continuation(at(i + 2))) {
      return {};
    }
    const char32_t c = ((b0 & 0x0Fu) << 12) | ((at(i + 1) & 0x3Fu) << 6) | (at(i + 2) & 0x3Fu);
    // Overlong three-byte forms decode below 0x800; for example E0 80 80 gives 0.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
      return {};
    }
    return {c, 3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !continuation(at(i + 1)) || !continuation(at(i + 2)) ||
        !continuation(at(i + 3))) {
      return {};
    }
    const char32_t c = ((b0 & 0x07u) << 18) | ((at(i + 1) & 0x3Fu) << 12) |
                       ((at(i + 2) & 0x3Fu) << 6) | (at(i + 3) & 0x3Fu);
    // A lead of 0xF4 can still exceed the range: F4 90 80 80 gives 0x110000.
    if (c < 0x10000 || c > 0x10FFFF) {
      return {};
    }
    return {c, 4, true};
  }
  return {};
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Skip ASCII sixteen, then eight bytes at a time.
#if defined(__SSE2__)
    while (i + 16 <= n) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      if (_mm_movemask_epi8(chunk) != 0) {
        break;
      }
      i += 16;
    }
#endif
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) {
        break;
      }
      i += 8;
    }
    if (i >= n) {
      break;
    }
    // After a block break the byte at i may still be ASCII, because the high byte can lie later in
    // the block; it steps one byte and tries the block scans again.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(text, i);
    if (!c.valid) {
      return false;
    }
    i += c.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For 0xE9 this writes 0xC3, then 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace platform::json
