#include "platform/json/region.hpp"

#include <algorithm>
#include <cstdlib>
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
  void* grown = std::realloc(data_, bytes);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  data_ = static_cast<char*>(grown);
  capacity_ = bytes;
  memory::advise_huge_pages(data_, capacity_);
}

void Region::grow(std::size_t n) {
  reserve(std::max({size_ + n, 2 * capacity_, std::size_t{256}}));
}

}  // namespace platform::json::detail
