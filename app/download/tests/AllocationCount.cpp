// The test program's operator new and delete: malloc and free, with a count of
// the allocations each thread makes.
#include "app/download/tests/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long allocations = 0;
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace dltest {

long AllocationsOnThisThread() { return allocations; }

}  // namespace dltest
