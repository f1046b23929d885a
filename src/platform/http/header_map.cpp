#include "platform/http/header_map.hpp"

#include <algorithm>
#include <iterator>

namespace platform::http {

void HeaderMap::append(std::string_view name, std::string value) {
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // A name seen before keeps its place: the new value goes right after the
  // last value of that name, so values of one name stay together.
  auto last = std::find_if(entries_.rbegin(), entries_.rend(),
                           [&](const Entry& entry) { return entry.first == lower; });
  auto position = last == entries_.rend() ? entries_.end() : last.base();
  entries_.emplace(position, std::move(lower), std::move(value));
}

const std::string* HeaderMap::first(std::string_view name) const {
  const auto found =
      std::ranges::find_if(entries_, [&](const Entry& entry) { return entry.first == name; });
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace platform::http
