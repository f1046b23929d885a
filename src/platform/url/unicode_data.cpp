/*
 * Looks up per-code-point data in the generated idna_tables: IDNA status and replacement, packed
 * properties, canonical decompositions and primary composites. Range tables are searched through
 * range_of, and the decomposition and composition tables through lower_bound, so each table must
 * stay sorted by its key. Hangul syllables skip the tables and are handled by arithmetic in both
 * directions.
 */
#include "platform/url/unicode_data.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace platform::url {
namespace {

// The range holding `code_point` in a table of ranges that starts at U+0000.
template <typename Range>
const Range& range_of(std::span<const Range> ranges, char32_t code_point) {
  // upper_bound finds the first range that starts after code_point, so the range before it holds
  // code_point; because the table starts at U+0000, after is never begin.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), code_point,
                                      [](char32_t c, const Range& r) { return c < r.first; });
  return *(after - 1);
}

// Hangul syllables compose and decompose by arithmetic.
constexpr char32_t kSBase = 0xAC00;
constexpr char32_t kLBase = 0x1100;
constexpr char32_t kVBase = 0x1161;
constexpr char32_t kTBase = 0x11A7;
constexpr char32_t kLCount = 19;
constexpr char32_t kVCount = 21;
constexpr char32_t kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

}  // namespace

IdnaMapping idna_mapping(char32_t code_point) {
  const auto& range = range_of(idna_tables::mapping_ranges(), code_point);
  IdnaMapping mapping;
  // The low two bits hold the status; for a mapped entry, bits 2 to 6 hold the replacement's
  // length (at most 31) and the bits from 7 up hold its offset into mapping_text. Other statuses
  // leave replacement empty.
  mapping.status = static_cast<idna_tables::Status>(range.value & 0x3U);
  if (mapping.status == idna_tables::Status::Mapped) {
    mapping.replacement = std::u32string_view(
        idna_tables::mapping_text().data() + (range.value >> 7), (range.value >> 2) & 0x1FU);
  }
  return mapping;
}

CodePointProperties properties_of(char32_t code_point) {
  const std::uint16_t value = range_of(idna_tables::property_ranges(), code_point).value;
  return CodePointProperties{
      .combining_class = value & 0xFFU,
      .bidi_class = static_cast<idna_tables::BidiClass>((value >> 8) & 0xFU),
      .joining_type = static_cast<idna_tables::JoiningType>((value >> 12) & 0x7U),
      .is_mark = (value >> 15) != 0,
  };
}

void append_canonical_decomposition(std::u32string& out, char32_t code_point) {
  // Example: U+AC01 gives index 1, so L is 0x1100 and V is 0x1161, and since 1 % 28 is 1 it adds T
  // = 0x11A7 + 1 = 0x11A8; U+AC00 has index 0 and yields only L and V.
  if (code_point >= kSBase && code_point < kSBase + kSCount) {
    const char32_t index = code_point - kSBase;
    out += kLBase + index / kNCount;
    out += kVBase + (index % kNCount) / kTCount;
    if (index % kTCount != 0) {
      out += kTBase + index % kTCount;
    }
    return;
  }
  const auto table = idna_tables::decompositions();
  const auto it = std::lower_bound(
      table.begin(), table.end(), code_point,
      [](const idna_tables::Decomposition& d, char32_t c) { return d.code_point < c; });
  if (it == table.end() || it->code_point != code_point) {
    out += code_point;
    return;
  }
  out.append(idna_tables::decomposition_text().data() + (it->value >> 5), it->value & 0x1FU);
}

char32_t primary_composite(char32_t first, char32_t second) {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase &&
      second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  // Only an LV syllable (index a multiple of kTCount) takes a trailing consonant; second must lie
  // above kTBase, since adding zero would give back first.
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 &&
      second > kTBase && second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const auto table = idna_tables::compositions();
  const auto it =
      std::lower_bound(table.begin(), table.end(), std::pair{first, second},
                       [](const idna_tables::Composition& c, std::pair<char32_t, char32_t> key) {
                         return std::pair{c.first, c.second} < key;
                       });
  // A miss returns 0, which callers read as no composite.
  if (it == table.end() || it->first != first || it->second != second) {
    return 0;
  }
  return it->composite;
}

}  // namespace platform::url
