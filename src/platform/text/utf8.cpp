#include "platform/text/utf8.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::text {

namespace {

// What a lead byte demands of the bytes after it. The accepted range of the
// first continuation byte depends on the lead byte: it is what excludes
// overlong forms, surrogates and values above U+10FFFF. Every later
// continuation byte is 0x80..0xBF. No continuation means no sequence starts
// with the byte.
struct LeadRule {
  std::uint8_t continuation = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};

constexpr std::array<LeadRule, 256> make_lead_rules() {
  std::array<LeadRule, 256> rules{};
  for (std::size_t lead = 0xC2; lead <= 0xDF; ++lead) {
    rules[lead].continuation = 1;
  }
  for (std::size_t lead = 0xE0; lead <= 0xEF; ++lead) {
    rules[lead].continuation = 2;
  }
  for (std::size_t lead = 0xF0; lead <= 0xF4; ++lead) {
    rules[lead].continuation = 3;
  }
  rules[0xE0].low = 0xA0;
  rules[0xED].high = 0x9F;
  rules[0xF0].low = 0x90;
  rules[0xF4].high = 0x8F;
  return rules;
}

constexpr std::array<LeadRule, 256> kLeadRules = make_lead_rules();

// The decoder itself, inlined into the validation loop, which runs on every
// string of a JSON answer that holds a byte above 0x7F.
[[gnu::always_inline]] inline Utf8Step decode_at(const unsigned char* p,
                                                 std::size_t left) noexcept {
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    return {lead, true, 1};
  }
  const LeadRule rule = kLeadRules[lead];
  if (rule.continuation == 0 || left < 2 || p[1] < rule.low || p[1] > rule.high) {
    return {};
  }
  // The lead byte keeps 5, 4 or 3 value bits for 1, 2 or 3 continuation bytes.
  char32_t value = ((lead & (0x7Fu >> (rule.continuation + 1u))) << 6) | (p[1] & 0x3Fu);
  for (std::size_t i = 2; i <= rule.continuation; ++i) {
    if (i >= left || (p[i] & 0xC0u) != 0x80u) {
      return {kReplacementCharacter, false, i};
    }
    value = (value << 6) | (p[i] & 0x3Fu);
  }
  return {value, true, rule.continuation + 1u};
}

}  // namespace

Utf8Step decode_utf8(std::string_view bytes, std::size_t pos) noexcept {
  return decode_at(reinterpret_cast<const unsigned char*>(bytes.data()) + pos, bytes.size() - pos);
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Skip ASCII sixteen, then eight bytes at a time: most text is ASCII.
#if defined(__SSE2__)
    while (i + 16 <= n) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
      if (_mm_movemask_epi8(chunk) != 0) {
        break;
      }
      i += 16;
    }
#endif
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) {
        break;
      }
      i += 8;
    }
    if (i >= n) {
      break;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step step =
        decode_at(reinterpret_cast<const unsigned char*>(bytes.data()) + i, n - i);
    if (!step.valid) {
      return false;
    }
    i += step.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Step step = decode_utf8(bytes, pos);
    if (step.valid) {
      out.append(bytes.substr(pos, step.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    pos += step.length;
  }
  return out;
}

std::u32string to_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Step step = decode_utf8(bytes, pos);
    out.push_back(step.code_point);
    pos += step.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto push = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (code_point < 0x80) {
    push(code_point);
  } else if (code_point < 0x800) {
    push(0xC0 | (code_point >> 6));
    push(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    push(0xE0 | (code_point >> 12));
    push(0x80 | ((code_point >> 6) & 0x3F));
    push(0x80 | (code_point & 0x3F));
  } else {
    push(0xF0 | (code_point >> 18));
    push(0x80 | ((code_point >> 12) & 0x3F));
    push(0x80 | ((code_point >> 6) & 0x3F));
    push(0x80 | (code_point & 0x3F));
  }
}

}  // namespace platform::text
