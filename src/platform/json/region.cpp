#include "platform/json/region.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/memory/huge_pages.hpp"

namespace platform::json::detail {

Region::Region(Region&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Region& Region::operator=(Region&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Region::~Region() {
  std::free(data_);
}

void Region::reserve(std::size_t bytes) {
  if (bytes <= capacity_) {
    return;
  }
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < 2 * kHugePage) {
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<char*>(grown);
    capacity_ = bytes;
    return;
  }
  // Large regions start on a huge page, so that the advice covers them from
  // their first byte. They are sized once where their callers can tell the
  // most they will need; growing one copies it.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  auto* grown = static_cast<char*>(std::aligned_alloc(kHugePage, rounded));
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  memory::advise_huge_pages(grown, rounded);
  if (size_ != 0) {
    std::memcpy(grown, data_, size_);
  }
  std::free(data_);
  data_ = grown;
  capacity_ = rounded;
}

void Region::grow(std::size_t n) {
  reserve(std::max({size_ + n, 2 * capacity_, std::size_t{256}}));
}

}  // namespace platform::json::detail
