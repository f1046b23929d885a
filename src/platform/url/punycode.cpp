#include "platform/url/punycode.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace platform::url {
namespace {

// Bootstring parameters for Punycode.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr char kDelimiter = '-';
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// The threshold for the digit at position `k` (a multiple of the base).
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) {
    return kTMin;
  }
  return std::min(k - bias, kTMax);
}

char encode_digit(std::uint32_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// The value of a digit, or kBase for a character that is none.
std::uint32_t decode_digit(char c) {
  if (c >= 'a' && c <= 'z') {
    return static_cast<std::uint32_t>(c - 'a');
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<std::uint32_t>(c - 'A');
  }
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint32_t>(c - '0') + 26;
  }
  return kBase;
}

// Which positions of a label hold code points already encoded (or basic),
// counted over any range in logarithmic time (a Fenwick tree).
class HandledPositions {
 public:
  explicit HandledPositions(std::size_t size) : tree_(size + 1, 0) {}

  void mark(std::size_t position) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) {
      ++tree_[i];
    }
  }

  /// How many of the positions in [from, to) are marked.
  [[nodiscard]] std::uint32_t count(std::size_t from, std::size_t to) const {
    return prefix(to) - prefix(from);
  }

 private:
  [[nodiscard]] std::uint32_t prefix(std::size_t end) const {
    std::uint32_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
      sum += tree_[i];
    }
    return sum;
  }

  std::vector<std::uint32_t> tree_;
};

bool is_scalar_value(std::uint32_t n) {
  return n <= 0x10FFFF && (n < 0xD800 || n > 0xDFFF);
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
  std::string output;
  // The positions of the other code points, in the order they are encoded:
  // by code point, then by position.
  std::vector<std::pair<char32_t, std::uint32_t>> pending;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] < kInitialN) {
      output += static_cast<char>(label[i]);
    } else {
      pending.emplace_back(label[i], static_cast<std::uint32_t>(i));
    }
  }
  std::sort(pending.begin(), pending.end());
  const auto basic_count = static_cast<std::uint32_t>(output.size());
  if (basic_count > 0) {
    output += kDelimiter;
  }

  // The RFC's encoder walks the whole label once per distinct code point,
  // counting the smaller ones before each position; a count of the positions
  // handled so far gives the same numbers without the walks.
  HandledPositions handled_positions(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] < kInitialN) {
      handled_positions.mark(i);
    }
  }
  std::uint32_t handled = basic_count;
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  const auto add = [&delta](std::uint32_t count) {
    if (count > kMaxInt - delta) {
      return false;
    }
    delta += count;
    return true;
  };
  for (std::size_t next = 0; next < pending.size();) {
    const std::uint32_t m = pending[next].first;
    if (m - n > (kMaxInt - delta) / (handled + 1)) {
      return std::nullopt;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    std::size_t end = next;
    std::size_t from = 0;  // the first position not yet counted in this round
    for (; end < pending.size() && pending[end].first == m; ++end) {
      const std::size_t at = pending[end].second;
      if (!add(handled_positions.count(from, at))) {
        return std::nullopt;
      }
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) {
          break;
        }
        output += encode_digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      output += encode_digit(q);
      bias = adapt(delta, handled + 1, handled == basic_count);
      delta = 0;
      ++handled;
      from = at + 1;
    }
    if (!add(handled_positions.count(from, label.size())) || !add(1)) {
      return std::nullopt;
    }
    for (; next < end; ++next) {
      handled_positions.mark(pending[next].second);
    }
    ++n;
  }
  return output;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string output;
  std::size_t in = 0;
  // The basic code points are those before the last delimiter, if any.
  if (const auto last = encoded.rfind(kDelimiter); last != std::string_view::npos && last > 0) {
    for (const char c : encoded.substr(0, last)) {
      if (static_cast<unsigned char>(c) >= kInitialN) {
        return std::nullopt;
      }
      output += static_cast<char32_t>(c);
    }
    in = last + 1;
  }
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < encoded.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in == encoded.size()) {
        return std::nullopt;
      }
      const std::uint32_t digit = decode_digit(encoded[in++]);
      if (digit >= kBase || digit > (kMaxInt - i) / w) {
        return std::nullopt;
      }
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) {
        break;
      }
      if (w > kMaxInt / (kBase - t)) {
        return std::nullopt;
      }
      w *= kBase - t;
    }
    const auto length = static_cast<std::uint32_t>(output.size()) + 1;
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMaxInt - n) {
      return std::nullopt;
    }
    n += i / length;
    i %= length;
    if (n < kInitialN || !is_scalar_value(n)) {
      return std::nullopt;
    }
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

}  // namespace platform::url
