#include "platform/url/uts46.hpp"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/utf8.hpp"
#include "platform/url/nfc.hpp"
#include "platform/url/punycode.hpp"
#include "platform/url/unicode_data.hpp"

namespace platform::url {
namespace {

using idna_tables::BidiClass;
using idna_tables::JoiningType;
using idna_tables::Status;

constexpr std::u32string_view kAcePrefix = U"xn--";
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr unsigned kViramaClass = 9;

bool is_ascii(std::u32string_view label) {
  for (const char32_t c : label) {
    if (c > 0x7F) {
      return false;
    }
  }
  return true;
}

// An all-ASCII label as bytes.
std::string ascii_bytes(std::u32string_view label) {
  std::string bytes;
  bytes.reserve(label.size());
  for (const char32_t c : label) {
    bytes += static_cast<char>(c);
  }
  return bytes;
}

BidiClass bidi_class(char32_t c) {
  return properties_of(c).bidi_class;
}

JoiningType joining_type(char32_t c) {
  return properties_of(c).joining_type;
}

// The mapping step: each code point replaced, removed or kept by its status.
// Disallowed code points stay, for the validity check to refuse.
std::u32string map(std::string_view domain) {
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (std::size_t pos = 0; pos < domain.size();) {
    const auto step = text::decode_utf8(domain, pos);
    pos += step.length;
    const IdnaMapping mapping = idna_mapping(step.code_point);
    switch (mapping.status) {
      case Status::Ignored:
        break;
      case Status::Mapped:
        mapped += mapping.replacement;
        break;
      case Status::Valid:
      case Status::Disallowed:
        mapped += step.code_point;
        break;
    }
  }
  return mapped;
}

// The joiner rules for U+200C and U+200D at `i`: after a virama; U+200C also
// between a left- or dual-joining and a right- or dual-joining character,
// with only transparent ones around it.
bool joiner_allowed(std::u32string_view label, std::size_t i) {
  if (i > 0 && properties_of(label[i - 1]).combining_class == kViramaClass) {
    return true;
  }
  if (label[i] != kZeroWidthNonJoiner) {
    return false;
  }
  std::size_t before = i;
  while (before > 0 && joining_type(label[before - 1]) == JoiningType::T) {
    --before;
  }
  if (before == 0) {
    return false;
  }
  const JoiningType left = joining_type(label[before - 1]);
  if (left != JoiningType::L && left != JoiningType::D) {
    return false;
  }
  std::size_t after = i + 1;
  while (after < label.size() && joining_type(label[after]) == JoiningType::T) {
    ++after;
  }
  if (after == label.size()) {
    return false;
  }
  const JoiningType right = joining_type(label[after]);
  return right == JoiningType::R || right == JoiningType::D;
}

// The validity criteria for a label, all but the bidi rule, which needs the
// whole domain.
bool is_valid_label(std::u32string_view label) {
  if (label.starts_with(kAcePrefix)) {
    return false;
  }
  if (!label.empty() && properties_of(label.front()).is_mark) {
    return false;
  }
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c == U'.' || idna_mapping(c).status != Status::Valid) {
      return false;
    }
    if ((c == kZeroWidthNonJoiner || c == kZeroWidthJoiner) && !joiner_allowed(label, i)) {
      return false;
    }
  }
  return true;
}

// Sets of bidi classes, one bit each.
using BidiClasses = unsigned;

constexpr BidiClasses classes(std::initializer_list<BidiClass> list) {
  BidiClasses set = 0;
  for (const BidiClass c : list) {
    set |= 1U << static_cast<unsigned>(c);
  }
  return set;
}

constexpr BidiClasses kRightToLeft = classes({BidiClass::R, BidiClass::AL, BidiClass::AN});
constexpr BidiClasses kRtlAllowed =
    classes({BidiClass::R, BidiClass::AL, BidiClass::AN, BidiClass::EN, BidiClass::ES,
             BidiClass::CS, BidiClass::ET, BidiClass::ON, BidiClass::BN, BidiClass::NSM});
constexpr BidiClasses kRtlEnd =
    classes({BidiClass::R, BidiClass::AL, BidiClass::EN, BidiClass::AN});
constexpr BidiClasses kLtrAllowed =
    classes({BidiClass::L, BidiClass::EN, BidiClass::ES, BidiClass::CS, BidiClass::ET,
             BidiClass::ON, BidiClass::BN, BidiClass::NSM});
constexpr BidiClasses kLtrEnd = classes({BidiClass::L, BidiClass::EN});

bool is_in(BidiClass c, BidiClasses set) {
  return (set >> static_cast<unsigned>(c) & 1U) != 0;
}

// The bidi rule (RFC 5893, section 2) for one label of a bidi domain name.
bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) {
    return true;
  }
  // 1. The first character decides the direction: R or AL right-to-left, L
  // left-to-right; any other fails.
  const BidiClass first = bidi_class(label.front());
  const bool rtl = first == BidiClass::R || first == BidiClass::AL;
  if (!rtl && first != BidiClass::L) {
    return false;
  }
  // 2. and 5. Only the classes allowed in that direction.
  BidiClasses seen = 0;
  for (const char32_t c : label) {
    seen |= classes({bidi_class(c)});
  }
  if ((seen & ~(rtl ? kRtlAllowed : kLtrAllowed)) != 0) {
    return false;
  }
  // 3. and 6. The end, before any nonspacing marks.
  std::size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == BidiClass::NSM) {
    --end;
  }
  if (end == 0 || !is_in(bidi_class(label[end - 1]), rtl ? kRtlEnd : kLtrEnd)) {
    return false;
  }
  // 4. Not both European and Arabic digits in a right-to-left label.
  return !(rtl && is_in(BidiClass::EN, seen) && is_in(BidiClass::AN, seen));
}

// A bidi domain name holds at least one right-to-left character.
bool is_bidi_domain(const std::vector<std::u32string>& labels) {
  for (const auto& label : labels) {
    for (const char32_t c : label) {
      if (is_in(bidi_class(c), kRightToLeft)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const std::u32string normalized = to_nfc(map(domain));

  // Break into labels and convert or validate each.
  std::vector<std::u32string> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = normalized.find(U'.', start);
    const std::u32string_view label = std::u32string_view(normalized).substr(start, dot - start);
    if (label.starts_with(kAcePrefix)) {
      if (!is_ascii(label)) {
        return std::nullopt;
      }
      auto decoded = punycode_decode(ascii_bytes(label.substr(kAcePrefix.size())));
      if (!decoded || decoded->empty() || is_ascii(*decoded) || to_nfc(*decoded) != *decoded ||
          !is_valid_label(*decoded)) {
        return std::nullopt;
      }
      labels.push_back(std::move(*decoded));
    } else {
      if (!is_valid_label(label)) {
        return std::nullopt;
      }
      labels.emplace_back(label);
    }
    if (dot == std::u32string::npos) {
      break;
    }
    start = dot + 1;
  }

  if (is_bidi_domain(labels)) {
    for (const auto& label : labels) {
      if (!satisfies_bidi_rule(label)) {
        return std::nullopt;
      }
    }
  }

  std::string result;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      result += '.';
    }
    if (is_ascii(labels[i])) {
      result += ascii_bytes(labels[i]);
    } else {
      const auto encoded = punycode_encode(labels[i]);
      if (!encoded) {
        return std::nullopt;
      }
      result += "xn--";
      result += *encoded;
    }
  }
  return result;
}

}  // namespace platform::url
