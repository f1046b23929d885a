/*
 * Decodes UTF-8 one sequence at a time with decode_utf8, on which the rest builds. Validation
 * walks its steps, the lossy conversion copies each valid step's bytes and writes U+FFFD for each
 * failed one, and the code point conversion does the same into a u32string. append_utf8 encodes a
 * single code point, and display_width counts lead bytes without decoding.
 */
#include "platform/args/utf8.hpp"

namespace platform::args {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

Utf8Step decode_utf8(std::string_view bytes, std::size_t pos) noexcept {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte_at(pos);
  // pos is not checked, so the caller must keep it inside bytes.
  if (lead < 0x80) {
    return {lead, true, 1};
  }
  std::size_t continuation = 0;
  // The accepted range of the first continuation byte depends on the lead
  // byte; it is what excludes overlong forms, surrogates and values above
  // U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  // Bytes 80..C1 and F5..FF fall to the else branch: continuation bytes, leads that could only
  // give overlong forms, or values beyond range.
  if (in_range(lead, 0xC2, 0xDF)) {
    continuation = 1;
    value = lead & 0x1Fu;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    continuation = 2;
    value = lead & 0x0Fu;
    // E0 80 80 would be an overlong U+0000; with low at A0 it fails at its second byte with length
    // 1.
    if (lead == 0xE0) {
      low = 0xA0;
    } else if (lead == 0xED) {
      high = 0x9F;
    }
  } else if (in_range(lead, 0xF0, 0xF4)) {
    continuation = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;
    }
  } else {
    return {kReplacement, false, 1};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < continuation; ++i) {
    // A cut-off sequence consumes only what was read: E2 82 at the end of the text gives one
    // replacement of length 2.
    if (pos + length >= bytes.size()) {
      return {kReplacement, false, length};
    }
    const unsigned char next = byte_at(pos + length);
    if (!in_range(next, low, high)) {
      // The failing byte is not consumed, so it starts the next step: E2 41 gives a replacement of
      // length 1, then 'A'.
      return {kReplacement, false, length};
    }
    // Only the first continuation byte has a narrowed range; the later ones take the full 80..BF.
    low = 0x80;
    high = 0xBF;
    // E2 82 AC: value starts at 2, becomes (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
    ++length;
  }
  return {value, true, length};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // ASCII bytes are skipped without a call to decode_utf8.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Step step = decode_utf8(bytes, pos);
    if (!step.valid) {
      return false;
    }
    pos += step.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto push = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  // The caller must pass a valid code point; here it only receives U+FFFD, which takes the
  // three-byte branch and is written as EF BF BD.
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

std::string to_utf8_lossy(std::string_view bytes) {
  // Well-formed input is copied whole, without the step loop.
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
      append_utf8(out, kReplacement);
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
    // One code point per step, so each ill-formed sequence yields exactly one U+FFFD.
    out.push_back(step.valid ? step.code_point : kReplacement);
    pos += step.length;
  }
  return out;
}

std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  for (const char c : text) {
    // Count lead bytes only: every code point has exactly one.
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
      ++width;
    }
  }
  return width;
}

}  // namespace platform::args
