// Global operator new and delete over malloc and free, noting the largest request. Kept in a file of
// its own so that no caller sees both sides inlined.
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_largest{0};

void* Allocate(size_t n) noexcept {
  size_t seen = g_largest.load();
  while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
  }
  return std::malloc(n != 0 ? n : 1);
}

}  // namespace

namespace testutil {

void ResetLargestAllocation() { g_largest = 0; }
size_t LargestAllocation() { return g_largest.load(); }

}  // namespace testutil

// Replacements of the global operators are visible from every library, whatever the visibility preset.
#define QZ_REPLACEMENT __attribute__((visibility("default")))

QZ_REPLACEMENT void* operator new(size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
QZ_REPLACEMENT void* operator new[](size_t n) { return operator new(n); }
QZ_REPLACEMENT void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
QZ_REPLACEMENT void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
QZ_REPLACEMENT void operator delete(void* p) noexcept { std::free(p); }
QZ_REPLACEMENT void operator delete[](void* p) noexcept { std::free(p); }
QZ_REPLACEMENT void operator delete(void* p, size_t) noexcept { std::free(p); }
QZ_REPLACEMENT void operator delete[](void* p, size_t) noexcept { std::free(p); }
QZ_REPLACEMENT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
QZ_REPLACEMENT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
