#include "platform/url/host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/text/utf8.hpp"
#include "platform/url/code_points.hpp"
#include "platform/url/uts46.hpp"

namespace platform::url {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

constexpr int kEof = -1;

// Forbidden host code points: the ASCII characters that can never be part of
// a host, opaque or not.
constexpr std::string_view kForbiddenHostCodePoints{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_host_code_point(char c) {
  return kForbiddenHostCodePoints.find(c) != std::string_view::npos;
}

// Forbidden domain code points add C0 controls, "%" and DELETE.
bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || c == '%' || is_forbidden_host_code_point(c);
}

std::vector<std::string_view> split(std::string_view input, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = input.find(separator);
    parts.push_back(input.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    input.remove_prefix(at + 1);
  }
}

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) > 0x7F) {
      return false;
    }
  }
  return true;
}

// Values above 2^32 all fail the same way, so numbers saturate just past it.
constexpr std::uint64_t kIpv4Saturated = (std::uint64_t{1} << 32) + 1;

/// The IPv4 number parser (its validation-error flag is not needed here).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) {
    return std::nullopt;
  }
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    if (!is_ascii_hex_digit(c) || hex_value(c) >= radix) {
      return std::nullopt;
    }
    value = std::min(value * radix + hex_value(c), kIpv4Saturated);
  }
  return value;
}

/// The ends-in-a-number checker.
bool ends_in_a_number(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) {
      all_digits = all_digits && is_ascii_digit(c);
    }
    if (all_digits) {
      return true;
    }
  }
  return parse_ipv4_number(last).has_value();
}

/// The IPv4 parser.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) {
      return std::nullopt;
    }
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return std::nullopt;
    }
  }
  // "If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then
  // return failure."
  if (numbers.back() >= std::uint64_t{1} << (8 * (5 - numbers.size()))) {
    return std::nullopt;
  }
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string output;
  for (unsigned shift = 32; shift != 0;) {
    shift -= 8;
    output += std::to_string((address >> shift) & 0xFFU);
    if (shift != 0) {
      output += '.';
    }
  }
  return output;
}

/// The IPv6 parser.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : kEof;
  };

  if (c() == ':') {
    // "If remaining does not start with U+003A (:), IPv6-invalid-compression validation error,
    // return failure."
    if (pointer + 1 >= input.size() || input[pointer + 1] != ':') {
      return std::nullopt;
    }
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }

  while (c() != kEof) {
    if (piece_index == 8) {
      return std::nullopt;
    }
    if (c() == ':') {
      if (compress) {
        return std::nullopt;
      }
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }

    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + hex_value(c());
      ++pointer;
      ++length;
    }

    if (c() == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) {
        return std::nullopt;
      }
      pointer -= length;
      if (piece_index > 6) {
        return std::nullopt;
      }
      int numbers_seen = 0;
      while (c() != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(c())) {
          return std::nullopt;
        }
        while (is_ascii_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) {
            return std::nullopt;
          }
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece_index;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (c() == ':') {
      ++pointer;
      if (c() == kEof) {
        return std::nullopt;
      }
    } else if (c() != kEof) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }

  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

/// The first piece of the longest run (longer than one) of zero pieces.
std::optional<std::size_t> compressed_piece_index(const Ipv6Address& address) {
  std::optional<std::size_t> longest_index;
  std::size_t longest_size = 1;
  std::optional<std::size_t> found_index;
  std::size_t found_size = 0;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index.reset();
      found_size = 0;
    } else {
      if (!found_index) {
        found_index = i;
      }
      ++found_size;
    }
  }
  return found_size > longest_size ? found_index : longest_index;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  std::string output;
  const auto compress = compressed_piece_index(address);
  bool ignore0 = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (ignore0 && address[i] == 0) {
      continue;
    }
    ignore0 = false;
    if (compress == i) {
      output += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // The shortest lowercase hexadecimal form.
    bool started = false;
    const unsigned piece = address[i];
    for (unsigned shift = 16; shift != 0;) {
      shift -= 4;
      const unsigned digit = (piece >> shift) & 0xFU;
      if (digit != 0 || started || shift == 0) {
        output += text::kLowerHexDigits[digit];
        started = true;
      }
    }
    if (i != 7) {
      output += ':';
    }
  }
  return output;
}

/// The opaque-host parser.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) {
      return std::nullopt;
    }
  }
  return percent_encode(input, EncodeSet::C0Control);
}

// Domain to ASCII with the URL Standard's parameters (UTS #46
// non-transitional, CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off,
// CheckBidi and CheckJoiners on), including the forbidden-domain-code-point
// check. `domain` is well-formed UTF-8. Nothing on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    // An ASCII domain is only lowercased, whatever ToASCII would say of it:
    // browsers accept such hosts, "xn--" labels with bad Punycode included.
    result = ascii_lowercase(domain);
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) {
      return std::nullopt;
    }
    result = std::move(*converted);
  }
  if (result.empty()) {
    return std::nullopt;
  }
  for (const char c : result) {
    if (is_forbidden_domain_code_point(c)) {
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) {
      return std::nullopt;
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
      return std::nullopt;
    }
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (is_opaque) {
    return parse_opaque_host(input);
  }
  // "Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  // input."
  const std::string domain = text::to_utf8_lossy(percent_decode(input));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) {
    return std::nullopt;
  }
  if (ends_in_a_number(*ascii_domain)) {
    const auto ipv4 = parse_ipv4(*ascii_domain);
    if (!ipv4) {
      return std::nullopt;
    }
    return serialize_ipv4(*ipv4);
  }
  return ascii_domain;
}

}  // namespace platform::url
