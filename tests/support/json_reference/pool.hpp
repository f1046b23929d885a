#pragma once

#include <cstddef>
#include <new>

namespace reference::json::detail {

/// Memory for the heap parts of JSON values: long strings and the blocks of
/// arrays and objects. A decoded document is millions of such blocks, mostly
/// small, each freed on its own; general-purpose malloc spends a header and
/// a rounding on every one and more time than the parsing itself.
///
/// Blocks up to kLargest bytes come from size classes of eight bytes carved
/// out of large slabs; a freed block goes onto its class's list for reuse.
/// Slabs stay with the thread that made them until the process ends. Larger
/// blocks go to operator new. Callers pass the size again when freeing.
class Pool {
 public:
  static constexpr std::size_t kLargest = 512;

  [[nodiscard]] static void* allocate(std::size_t bytes);
  static void deallocate(void* block, std::size_t bytes) noexcept;
};

}  // namespace reference::json::detail
