// Live-block counter with its exit report, and the start rule of reference counts.
#include "tender/libs/util/ref_counted.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace pelmo {
namespace {

struct AllocationCounter {
  const char* name = "new";
  int count = 0;
  // Runs when the library is unloaded at the end of the process.
  ~AllocationCounter() {
    if (count != 0) {
      std::printf("%s****!!!!!****count :  : %d\n", name, count);
      std::fflush(stdout);
    }
  }
};

AllocationCounter& counter() {
  static AllocationCounter c;
  return c;
}

const unsigned char* gLastStart = nullptr;
const unsigned char* gLastEnd = nullptr;

}  // namespace

void countAllocation(const void* block, int delta) {
  AllocationCounter& c = counter();
  if (block) c.count += delta;
}

void touchNewCounter() { (void)counter(); }

int liveBlockCount() { return counter().count; }

void* CountedAllocation::operator new(std::size_t size, const char*, int) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  gLastStart = static_cast<const unsigned char*>(block);
  gLastEnd = gLastStart + size;
  countAllocation(block, 1);
  return block;
}

void CountedAllocation::operator delete(void* block, const char*, int) noexcept {
  operator delete(block);
}

void CountedAllocation::operator delete(void* block) noexcept {
  if (!block) return;
  countAllocation(block, -1);
  if (block == gLastStart) gLastStart = gLastEnd = nullptr;
  std::free(block);
}

bool CountedAllocation::claimLastBlock(const void* object) {
  if (!gLastStart || object != gLastStart) return false;
  gLastStart = gLastEnd = nullptr;
  return true;
}

RefCounted::RefCounted() : m_refCount(claimLastBlock(this) ? 0 : 100) {}

RefCounted::RefCounted(const RefCounted&) : RefCounted() {}

void RefCounted::release() {
  if (--m_refCount <= 0) delete this;
}

}  // namespace pelmo
