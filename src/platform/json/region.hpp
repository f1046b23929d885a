#pragma once

#include <cstddef>
#include <cstring>

namespace platform::json::detail {

/// A growable run of bytes for the large buffers of a decoded document.
///
/// Unlike std::vector it does not value-initialise what it reserves, and
/// untouched reserved pages cost no memory, so callers reserve once for the
/// most they may need. Large regions start on a 2 MB boundary and ask the
/// kernel for transparent huge pages: every byte of them is written once,
/// and a fault per 4 KB page costs more than the writing.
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
};

}  // namespace platform::json::detail
