/*
 * Scores how alike two texts are with the Jaro measure over Unicode code points, and uses that
 * score to pick names that resemble a word. jaro_similarity decodes both texts, pairs equal code
 * points that lie within a window of each other, counts the pairs that come out in a different
 * order, and averages three ratios. similar_names keeps only names scoring above a fixed threshold
 * and orders them by that score.
 */
#include "platform/args/jaro.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/text/utf8.hpp"

namespace platform::args {

namespace {

constexpr double kSimilarAbove = 0.7;

}  // namespace

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const std::u32string a = text::to_code_points(a_text);
  const std::u32string b = text::to_code_points(b_text);
  if (a.empty() && b.empty()) {
    return 1.0;
  }
  if (a.empty() || b.empty()) {
    return 0.0;
  }
  // With lengths 6 and 6 the window is 3 and the reach 2, so a[i] may pair with any of b[i-2]
  // through b[i+2]; each b position pairs at most once.
  const std::size_t window = std::max(a.size(), b.size()) / 2;
  const std::size_t reach = window > 0 ? window - 1 : 0;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > reach ? i - reach : 0;
    const std::size_t to = std::min(b.size(), i + reach + 1);
    for (std::size_t j = from; j < to; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) {
    return 0.0;
  }
  std::size_t out_of_order = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) {
      continue;
    }
    // Both texts have the same number of matched positions, so j always reaches a matched b
    // position before running off the end.
    while (!b_matched[j]) {
      ++j;
    }
    if (a[i] != b[j]) {
      ++out_of_order;
    }
    ++j;
  }
  // Example "MARTHA" against "MARHTA": 6 matches, T/H and H/T out of order gives 2, so 1
  // transposition and (6/6 + 6/6 + 5/6) / 3, about 0.944.
  const auto m = static_cast<double>(matches);
  const double transpositions = static_cast<double>(out_of_order) / 2.0;
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
          (m - transpositions) / m) /
         3.0;
}

std::vector<std::string> similar_names(std::string_view word,
                                       const std::vector<std::string>& names) {
  std::vector<std::pair<double, std::string>> scored;
  for (const std::string& name : names) {
    const double score = jaro_similarity(word, name);
    // Strictly above the threshold, so a score of exactly 0.7 is dropped.
    if (score > kSimilarAbove) {
      scored.emplace_back(score, name);
    }
  }
  // Ascending and stable, so the most similar name ends up last and equal scores keep the order of
  // `names`.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  out.reserve(scored.size());
  for (auto& entry : scored) {
    out.push_back(std::move(entry.second));
  }
  return out;
}

}  // namespace platform::args
