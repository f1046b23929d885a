#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::memory {

/// Asks the kernel for transparent huge pages over the pages of
/// [data, data + bytes): a large buffer that is written from end to end then
/// takes a fault per 2 MB rather than per 4 KB, and on these machines the
/// first touch of a page costs more than filling it. The advice reaches from
/// the page where the buffer starts to the page where it ends, so that a
/// buffer that is a mapping of its own stays one mapping (and can still be
/// remapped to grow). Only advice: without huge pages the buffer works the
/// same. Buffers under 4 MB are left alone: their first touch would take a
/// whole 2 MB page.
inline void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = 4096;
  if (bytes < (std::size_t{4} << 20)) {
    return;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = start & ~(kPage - 1);
  const std::uintptr_t last = (start + bytes + kPage - 1) & ~(kPage - 1);
  static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
#endif
}

}  // namespace platform::memory
