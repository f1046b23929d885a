#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::args {

/// The Jaro similarity of two texts, compared by code point: 1 for equal
/// texts, 0 when nothing matches (or exactly one text is empty).
[[nodiscard]] double jaro_similarity(std::string_view a, std::string_view b);

/// The names that resemble `word` (Jaro similarity above 0.7), the least
/// similar first; names equally similar keep their order.
[[nodiscard]] std::vector<std::string> similar_names(std::string_view word,
                                                     const std::vector<std::string>& names);

}  // namespace platform::args
