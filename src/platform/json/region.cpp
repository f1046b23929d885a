#include "platform/json/region.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::json::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Huge pages for the whole 2 MB pages inside the block. Only advice: without
// them the region works the same.
void advise_huge_pages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < 2 * kHugePage) {
    return;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) {
    static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
  }
#endif
}

}  // namespace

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
  advise_huge_pages(data_, capacity_);
}

void Region::grow(std::size_t n) {
  reserve(std::max({size_ + n, 2 * capacity_, std::size_t{256}}));
}

}  // namespace platform::json::detail
