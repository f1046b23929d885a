#pragma once

#include <cstddef>
#include <cstring>

namespace platform::json::detail {

/// A growable run of bytes for the large buffers of a decoded document.
///
/// Unlike std::vector it does not value-initialise what it reserves. It
/// starts small and doubles, since a document may hold many small regions.
/// Once it reaches kLarge bytes it moves to one block aligned to a huge page,
/// as large as its owner expects it to need (untouched room costs nothing),
/// and asks the kernel for transparent huge pages there: every byte of it is
/// written once, and a fault per 4 KB page costs more than the writing.
class Region {
 public:
  Region() noexcept = default;
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  Region(Region&& other) noexcept;
  Region& operator=(Region&& other) noexcept;
  ~Region();

  [[nodiscard]] char* data() noexcept { return data_; }
  [[nodiscard]] const char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  static constexpr std::size_t kLarge = std::size_t{1} << 20;

  /// The most the owner expects to need: the size of the block taken once
  /// the region grows past kLarge.
  void expect(std::size_t bytes) noexcept { expected_ = bytes; }
  /// Room for `bytes` bytes in all without growing.
  void reserve(std::size_t bytes);
  /// `n` more bytes at the end, uninitialised; returns where they start.
  char* extend(std::size_t n) {
    if (capacity_ - size_ < n) {
      grow(n);
    }
    char* at = data_ + size_;
    size_ += n;
    return at;
  }
  void append(const char* bytes, std::size_t n) {
    if (n != 0) {
      std::memcpy(extend(n), bytes, n);
    }
  }

 private:
  void grow(std::size_t n);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t expected_ = 0;
};

}  // namespace platform::json::detail
