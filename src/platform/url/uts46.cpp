#include "platform/url/uts46.hpp"

#include <cstddef>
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

bool is_rtl(BidiClass c) {
  return c == BidiClass::R || c == BidiClass::AL || c == BidiClass::AN;
}

// The bidi rule (RFC 5893, section 2) for one label of a bidi domain name.
bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) {
    return true;
  }
  const BidiClass first = bidi_class(label.front());
  // The last character that is not a nonspacing mark.
  std::size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == BidiClass::NSM) {
    --end;
  }
  const BidiClass last = end > 0 ? bidi_class(label[end - 1]) : BidiClass::NSM;
  if (first == BidiClass::R || first == BidiClass::AL) {
    bool has_en = false;
    bool has_an = false;
    for (const char32_t c : label) {
      switch (bidi_class(c)) {
        case BidiClass::EN:
          has_en = true;
          break;
        case BidiClass::AN:
          has_an = true;
          break;
        case BidiClass::R:
        case BidiClass::AL:
        case BidiClass::ES:
        case BidiClass::CS:
        case BidiClass::ET:
        case BidiClass::ON:
        case BidiClass::BN:
        case BidiClass::NSM:
          break;
        case BidiClass::L:
        case BidiClass::Other:
          return false;
      }
    }
    const bool good_end = last == BidiClass::R || last == BidiClass::AL || last == BidiClass::EN ||
                          last == BidiClass::AN;
    return good_end && !(has_en && has_an);
  }
  if (first == BidiClass::L) {
    for (const char32_t c : label) {
      switch (bidi_class(c)) {
        case BidiClass::L:
        case BidiClass::EN:
        case BidiClass::ES:
        case BidiClass::CS:
        case BidiClass::ET:
        case BidiClass::ON:
        case BidiClass::BN:
        case BidiClass::NSM:
          break;
        case BidiClass::R:
        case BidiClass::AL:
        case BidiClass::AN:
        case BidiClass::Other:
          return false;
      }
    }
    return last == BidiClass::L || last == BidiClass::EN;
  }
  return false;
}

// A bidi domain name holds at least one right-to-left character.
bool is_bidi_domain(const std::vector<std::u32string>& labels) {
  for (const auto& label : labels) {
    for (const char32_t c : label) {
      if (is_rtl(bidi_class(c))) {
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
    std::u32string_view label = std::u32string_view(normalized).substr(start, dot - start);
    if (label.starts_with(kAcePrefix)) {
      if (!is_ascii(label)) {
        return std::nullopt;
      }
      std::string encoded;
      for (const char32_t c : label.substr(kAcePrefix.size())) {
        encoded += static_cast<char>(c);
      }
      auto decoded = punycode_decode(encoded);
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
      for (const char32_t c : labels[i]) {
        result += static_cast<char>(c);
      }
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
