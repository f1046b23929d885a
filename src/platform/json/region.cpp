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
      capacity_(std::exchange(other.capacity_, 0)),
      expected_(other.expected_) {}

Region& Region::operator=(Region&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    expected_ = other.expected_;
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
  if (bytes < kLarge) {
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<char*>(grown);
    capacity_ = bytes;
    return;
  }
  // Large: one block aligned to a huge page, with the advice over all of
  // it, as large as the owner expects to need, so that it is copied at most
  // once more (the bytes below kLarge, here).
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t wanted = std::max(bytes, expected_);
  const std::size_t rounded = (wanted + kHugePage - 1) / kHugePage * kHugePage;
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
