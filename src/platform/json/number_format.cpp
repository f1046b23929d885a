#include "platform/json/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform::json {

void append_double(std::string& out, double d) {
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e-07".
  char buf[40];
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    out += '-';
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
      out.append(digits, static_cast<std::size_t>(k));
      out.append(static_cast<std::size_t>(e + 1 - k), '0');
      out += ".0";
    } else if (e >= 0) {
      out.append(digits, static_cast<std::size_t>(e + 1));
      out += '.';
      out.append(digits + e + 1, static_cast<std::size_t>(k - e - 1));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(digits, static_cast<std::size_t>(k));
    }
    return;
  }
  out += digits[0];
  if (k >= 2) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(k - 1));
  }
  out += e < 0 ? "e-" : "e+";
  char exp[8];
  const auto r = std::to_chars(exp, exp + sizeof exp, std::abs(e));
  out.append(exp, r.ptr);
}

}  // namespace platform::json
