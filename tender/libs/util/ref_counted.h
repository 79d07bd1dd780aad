// Counted allocation, reference-counted objects and the counted pointer of the tendering libraries.
#pragma once

#include <cstddef>

namespace pelmo {

// Adds delta to the live-block count of this library (nothing for a null block). The first use
// names the counter "new" and arms the exit report: a count other than 0 at unload prints
// "new****!!!!!****count :  : <count>" to standard output.
void countAllocation(const void* block, int delta);

// Makes sure the counter (and so its exit report) exists without changing the count.
void touchNewCounter();

// The current count, for tests.
int liveBlockCount();

// The one counted allocation: every library object is made with PELMO_NEW, which records the
// block as the last one handed out, so a RefCounted constructor can tell a heap object (count 0)
// from a member, stack or static one (count 100).
class CountedAllocation {
 public:
  static void* operator new(std::size_t size, const char* file, int line);
  static void operator delete(void* block, const char* file, int line) noexcept;
  static void operator delete(void* block) noexcept;
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;

 protected:
  // True when object starts the block most recently handed out; the record is then used up, so
  // members built after the object's own base start at 100 as the rule wants.
  static bool claimLastBlock(const void* object);
};

#define PELMO_NEW new (__FILE__, __LINE__)

class RefCounted : public CountedAllocation {
 public:
  RefCounted();
  RefCounted(const RefCounted&);
  RefCounted& operator=(const RefCounted&) { return *this; }
  virtual ~RefCounted() = default;

  void addRef() { ++m_refCount; }
  // Deletes the object when the count falls to 0 or below.
  void release();
  int refCount() const { return m_refCount; }

 private:
  int m_refCount;
};

template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : m_p(p) { if (m_p) m_p->addRef(); }
  RefPtr(const RefPtr& o) : RefPtr(o.m_p) {}
  RefPtr(RefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  template <class U>
  RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
  ~RefPtr() { reset(); }
  RefPtr& operator=(const RefPtr& o) { return assign(o.m_p); }
  RefPtr& operator=(RefPtr&& o) noexcept {
    if (this != &o) { reset(); m_p = o.m_p; o.m_p = nullptr; }
    return *this;
  }
  RefPtr& operator=(T* p) { return assign(p); }
  void reset() {
    T* old = m_p;
    m_p = nullptr;
    if (old) old->release();
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  RefPtr& assign(T* p) {
    if (p) p->addRef();
    T* old = m_p;
    m_p = p;
    if (old) old->release();
    return *this;
  }
  T* m_p = nullptr;
};

}  // namespace pelmo
