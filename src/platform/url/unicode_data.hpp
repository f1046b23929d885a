#pragma once

#include <string>
#include <string_view>

#include "platform/url/idna_tables.hpp"

// Lookups in the generated Unicode tables (idna_tables): what domain to ASCII
// needs to know of each code point.
namespace platform::url {

/// A code point's IDNA status and, when mapped, its replacement.
struct IdnaMapping {
  idna_tables::Status status = idna_tables::Status::Disallowed;
  std::u32string_view replacement;
};

/// The properties that normalisation, the bidi rule and the joiner rules use.
struct CodePointProperties {
  unsigned combining_class = 0;
  idna_tables::BidiClass bidi_class = idna_tables::BidiClass::Other;
  idna_tables::JoiningType joining_type = idna_tables::JoiningType::U;
  bool is_mark = false;
};

/// The IDNA mapping table's entry for `code_point` (nontransitional).
[[nodiscard]] IdnaMapping idna_mapping(char32_t code_point);

[[nodiscard]] CodePointProperties properties_of(char32_t code_point);

/// Appends the full canonical decomposition of `code_point` to `out`, or the
/// code point itself when it has none (Hangul syllables included).
void append_canonical_decomposition(std::u32string& out, char32_t code_point);

/// The primary composite of `first` and `second`, or 0 when there is none
/// (Hangul included).
[[nodiscard]] char32_t primary_composite(char32_t first, char32_t second);

}  // namespace platform::url
