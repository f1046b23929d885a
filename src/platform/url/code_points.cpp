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

}  // namespace

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set) {
  const auto& table = kSetTable[static_cast<std::size_t>(set)];
  for (const char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    if (table[byte]) {
      out += '%';
      out += text::kUpperHexDigits[byte >> 4];
      out += text::kUpperHexDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
}

}  // namespace platform::url
