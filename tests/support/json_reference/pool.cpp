#include "support/json_reference/pool.hpp"

#include <array>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace reference::json::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ZENDRAL_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENDRAL_POOL_ASAN 1
#endif
#endif

// Under AddressSanitizer, memory not handed out (fresh slab space, freed
// blocks) is poisoned, so that a use after free is still caught.
#if defined(ZENDRAL_POOL_ASAN)
void poison(void* p, std::size_t n) {
  __asan_poison_memory_region(p, n);
}
void unpoison(void* p, std::size_t n) {
  __asan_unpoison_memory_region(p, n);
}
#else
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

constexpr std::size_t kGrain = 8;
constexpr std::size_t kClasses = Pool::kLargest / kGrain;
// Slabs are one huge page each where the system offers them: a decoded
// document touches every byte of its slabs, and taking them a page of 4 KB
// at a time costs a fault each.
constexpr std::size_t kSlabBytes = std::size_t{2} << 20;

struct FreeBlock {
  FreeBlock* next;
};

struct Slab {
  Slab* previous;
};

struct ThreadPool {
  std::array<FreeBlock*, kClasses + 1> free{};
  char* cursor = nullptr;
  char* limit = nullptr;
  // Every slab made, linked, so that they stay reachable.
  Slab* slabs = nullptr;

  void* carve(std::size_t bytes) {
    if (static_cast<std::size_t>(limit - cursor) < bytes) {
      auto* slab = static_cast<Slab*>(::operator new (kSlabBytes, std::align_val_t{kSlabBytes}));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
      // Only advice: without huge pages the slab works the same.
      static_cast<void>(madvise(slab, kSlabBytes, MADV_HUGEPAGE));
#endif
      slab->previous = slabs;
      slabs = slab;
      cursor = reinterpret_cast<char*>(slab) + sizeof(Slab);
      limit = reinterpret_cast<char*>(slab) + kSlabBytes;
      poison(cursor, static_cast<std::size_t>(limit - cursor));
    }
    void* block = cursor;
    cursor += bytes;
    unpoison(block, bytes);
    return block;
  }
};

thread_local ThreadPool pool;

std::size_t class_of(std::size_t bytes) {
  return (bytes + kGrain - 1) / kGrain;
}

}  // namespace

void* Pool::allocate(std::size_t bytes) {
  if (bytes > kLargest) {
    return ::operator new(bytes);
  }
  const std::size_t c = class_of(bytes);
  ThreadPool& p = pool;
  if (FreeBlock* block = p.free[c]) {
    unpoison(block, c * kGrain);
    p.free[c] = block->next;
    return block;
  }
  return p.carve(c * kGrain);
}

void Pool::deallocate(void* block, std::size_t bytes) noexcept {
  if (bytes > kLargest) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = class_of(bytes);
  ThreadPool& p = pool;
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = p.free[c];
  p.free[c] = freed;
  poison(block, c * kGrain);
}

}  // namespace reference::json::detail
