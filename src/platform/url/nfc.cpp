#include "platform/url/nfc.hpp"

#include <algorithm>
#include <cstddef>

#include "platform/url/unicode_data.hpp"

namespace platform::url {
namespace {

unsigned combining_class(char32_t code_point) {
  return properties_of(code_point).combining_class;
}

// Canonical ordering: each run of marks (nonzero combining class) sorted by
// class, marks of one class keeping their order.
void reorder(std::u32string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (combining_class(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && combining_class(text[end]) != 0) {
      ++end;
    }
    if (end - i > 1) {
      std::stable_sort(text.begin() + static_cast<std::ptrdiff_t>(i),
                       text.begin() + static_cast<std::ptrdiff_t>(end), [](char32_t a, char32_t b) {
                         return combining_class(a) < combining_class(b);
                       });
    }
    i = end;
  }
}

// Canonical composition: each character composes with the last starter
// before it unless a character between them blocks it (one of class 0, or
// of a class at least its own). Marks arrive ordered, so the last one kept
// decides.
std::u32string compose(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t starter = kNone;
  unsigned last_class = 0;
  for (const char32_t c : text) {
    const unsigned cc = combining_class(c);
    if (starter != kNone) {
      const bool adjacent = out.size() == starter + 1;
      if (adjacent || (last_class != 0 && last_class < cc)) {
        if (const char32_t composite = primary_composite(out[starter], c); composite != 0) {
          out[starter] = composite;
          continue;
        }
      }
    }
    if (cc == 0) {
      starter = out.size();
    }
    out += c;
    last_class = cc;
  }
  return out;
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
  std::u32string decomposed;
  decomposed.reserve(text.size());
  for (const char32_t c : text) {
    append_canonical_decomposition(decomposed, c);
  }
  reorder(decomposed);
  return compose(decomposed);
}

}  // namespace platform::url
