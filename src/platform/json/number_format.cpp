#include "platform/json/number_format.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

// The shortest round-trip digits come from the Dragonbox library's to_decimal
// (header-only, so no shared library is loaded at start): the digits and the
// exponent as numbers, which is what the layout below needs. std::to_chars and
// libfmt give only a text that must be taken apart again, at about twice the
// instructions per double.
#include <dragonbox/dragonbox.h>

namespace platform::json {

namespace {

// "00" to "99": two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int count_digits(std::uint64_t n) {
  int k = 1;
  while (n >= 10000) {
    n /= 10000;
    k += 4;
  }
  while (n >= 10) {
    n /= 10;
    ++k;
  }
  return k;
}

// Writes the k decimal digits of n at out (exactly k of them).
void put_digits(char* out, std::uint64_t n, int k) {
  char* p = out + k;
  while (n >= 100) {
    const auto pair = static_cast<std::size_t>(n % 100) * 2;
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + pair, 2);
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + static_cast<std::size_t>(n) * 2, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
}

char* put_zeros(char* out, int n) {
  std::memset(out, '0', static_cast<std::size_t>(n));
  return out + n;
}

}  // namespace

char* write_double(char* out, double d) {
  if (d == 0) {
    if (std::signbit(d)) {
      std::memcpy(out, "-0.0", 4);
      return out + 4;
    }
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  if (d < 0) {
    *out++ = '-';
    d = -d;
  }
  // d = significand * 10^exponent, the significand without trailing zeros.
  const auto decimal = jkj::dragonbox::to_decimal(d, jkj::dragonbox::policy::sign::ignore);
  const std::uint64_t significand = decimal.significand;
  const int k = count_digits(significand);
  // The exponent of the first digit: d = d1.d2...dk * 10^e.
  const int e = decimal.exponent + k - 1;

  if (e >= -5 && e <= 15) {
    if (k <= e + 1) {
      // An integer: the digits, zeros, ".0".
      put_digits(out, significand, k);
      out = put_zeros(out + k, e + 1 - k);
      std::memcpy(out, ".0", 2);
      return out + 2;
    }
    if (e >= 0) {
      // A point inside the digits: write them one place apart, then move
      // the integer part left over the gap.
      put_digits(out + 1, significand, k);
      std::memmove(out, out + 1, static_cast<std::size_t>(e + 1));
      out[e + 1] = '.';
      return out + k + 1;
    }
    std::memcpy(out, "0.", 2);
    out = put_zeros(out + 2, -e - 1);
    put_digits(out, significand, k);
    return out + k;
  }
  // d1[.d2...dk]e±X
  put_digits(out + 1, significand, k);
  out[0] = out[1];
  if (k >= 2) {
    out[1] = '.';
    out += k + 1;
  } else {
    out += 1;
  }
  *out++ = 'e';
  int x = e;
  if (x < 0) {
    *out++ = '-';
    x = -x;
  } else {
    *out++ = '+';
  }
  const int digits = x >= 100 ? 3 : x >= 10 ? 2 : 1;
  put_digits(out, static_cast<std::uint64_t>(x), digits);
  return out + digits;
}

void append_double(std::string& out, double d) {
  char buf[kMaxDoubleText];
  out.append(buf, write_double(buf, d));
}

}  // namespace platform::json
