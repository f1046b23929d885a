#include "platform/url/code_points.hpp"

#include <array>
#include <cstddef>

namespace platform::url {
namespace {

constexpr std::size_t kSetCount = 9;

// The characters each set adds to the C0 control percent-encode set (C0
// controls and every byte above 0x7E), which all of them contain.
constexpr std::array<std::string_view, kSetCount> kSetMembers = {
    /* C0Control      */ "",
    /* Fragment       */ " \"<>`",
    /* Query          */ " \"#<>",
    /* SpecialQuery   */ " \"#<>'",
    /* Path           */ " \"#<>?^`{}",
    /* PathSegment    */ " \"#<>?`{}/%",
    /* Userinfo       */ " \"#<>?^`{}/:;=@[\\]|",
    /* Component      */ " \"#<>?^`{}/:;=@[\\]|$%&+,",
    /* FormUrlencoded */ " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~",
};

using SetTable = std::array<std::array<bool, 256>, kSetCount>;

constexpr SetTable make_set_table() {
  SetTable table{};
  for (std::size_t set = 0; set < kSetCount; ++set) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      table[set][byte] = byte < 0x20 || byte > 0x7E;
    }
    for (const char c : kSetMembers[set]) {
      table[set][static_cast<unsigned char>(c)] = true;
    }
  }
  return table;
}

constexpr SetTable kSetTable = make_set_table();

constexpr std::string_view kUpperHex = "0123456789ABCDEF";

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `s`, or the
// length of its maximal ill-formed prefix (at least 1) as a negative number.
int utf8_sequence_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  int needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0)
      lower = 0xA0;
    if (lead == 0xED)
      upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0)
      lower = 0x90;
    if (lead == 0xF4)
      upper = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= needed; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (index >= s.size() || byte(index) < lower || byte(index) > upper) {
      return -i;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return kSetTable[static_cast<std::size_t>(set)][byte];
}

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set) {
  const auto& table = kSetTable[static_cast<std::size_t>(set)];
  for (const char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    if (table[byte]) {
      out += '%';
      out += kUpperHex[byte >> 4];
      out += kUpperHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

std::string to_well_formed_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  while (!input.empty()) {
    const int length = utf8_sequence_length(input);
    if (length > 0) {
      out.append(input.substr(0, static_cast<std::size_t>(length)));
      input.remove_prefix(static_cast<std::size_t>(length));
    } else {
      out.append(kReplacement);
      input.remove_prefix(static_cast<std::size_t>(-length));
    }
  }
  return out;
}

std::string ascii_lowercase(std::string_view input) {
  std::string out(input);
  for (char& c : out) {
    c = ascii_lower(c);
  }
  return out;
}

}  // namespace platform::url
