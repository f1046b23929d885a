#include "platform/json/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform::json {

namespace {

char* put(char* out, const char* s, std::size_t n) {
  std::memcpy(out, s, n);
  return out + n;
}

char* put_zeros(char* out, int n) {
  for (int i = 0; i < n; ++i) {
    *out++ = '0';
  }
  return out;
}

}  // namespace

char* write_double(char* out, double d) {
  if (d == 0) {
    return std::signbit(d) ? put(out, "-0.0", 4) : put(out, "0.0", 3);
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e-07".
  char buf[40];
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  char digits[20];
  int k = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') {
      digits[k++] = *p;
    }
  }
  ++p;  // 'e'
  const bool negative_exponent = *p == '-';
  ++p;
  int e = 0;
  for (; p != result.ptr; ++p) {
    e = e * 10 + (*p - '0');
  }
  if (negative_exponent) {
    e = -e;
  }

  if (e >= -5 && e <= 15) {
    if (k <= e + 1) {
      out = put(out, digits, static_cast<std::size_t>(k));
      out = put_zeros(out, e + 1 - k);
      return put(out, ".0", 2);
    }
    if (e >= 0) {
      out = put(out, digits, static_cast<std::size_t>(e + 1));
      *out++ = '.';
      return put(out, digits + e + 1, static_cast<std::size_t>(k - e - 1));
    }
    out = put(out, "0.", 2);
    out = put_zeros(out, -e - 1);
    return put(out, digits, static_cast<std::size_t>(k));
  }
  *out++ = digits[0];
  if (k >= 2) {
    *out++ = '.';
    out = put(out, digits + 1, static_cast<std::size_t>(k - 1));
  }
  out = put(out, e < 0 ? "e-" : "e+", 2);
  return std::to_chars(out, out + 8, std::abs(e)).ptr;
}

void append_double(std::string& out, double d) {
  char buf[kMaxDoubleText];
  out.append(buf, write_double(buf, d));
}

}  // namespace platform::json
