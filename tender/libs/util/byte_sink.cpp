// The C tables of a byte sink and the adapter over a received handle.
#include "tender/libs/util/byte_sink.h"

namespace pelmo {
namespace {

// A negative length is dropped, because the cast would turn -1 into 4294967295 bytes.
void sinkWrite(void* o, const char* data, int length) {
  if (o && length >= 0) static_cast<ByteSink*>(o)->write(data, static_cast<unsigned>(length));
}
int sinkFlush(void* o) { return o ? static_cast<ByteSink*>(o)->flush() : 1; }
void sinkAddRef(void* o) {
  if (o) static_cast<ByteSink*>(o)->addRef();
}
void sinkRelease(void* o) {
  if (o) static_cast<ByteSink*>(o)->release();
}
void sinkNothing(void*) {}

// The position in the table is the contract: 0 writes, 1 flushes, 2 adds a reference, 3 releases
// one. The function types are erased to const void*, so each signature must match the type that
// entry() is asked for at that index.
const void* const kCountedTable[4] = {
    reinterpret_cast<const void*>(&sinkWrite), reinterpret_cast<const void*>(&sinkFlush),
    reinterpret_cast<const void*>(&sinkAddRef), reinterpret_cast<const void*>(&sinkRelease)};
// Entries 2 and 3 are set but do nothing, so a receiver can call them in pairs while the sink's
// count stays as it was.
const void* const kBorrowedTable[4] = {
    reinterpret_cast<const void*>(&sinkWrite), reinterpret_cast<const void*>(&sinkFlush),
    reinterpret_cast<const void*>(&sinkNothing), reinterpret_cast<const void*>(&sinkNothing)};

template <class F>
F entry(const PelmoOutput_C& h, int i) {
  return h.functions ? reinterpret_cast<F>(const_cast<void*>(h.functions[i])) : nullptr;
}

}  // namespace

PelmoOutput_C ByteSink::asPelmoOutput() { return makePelmoOutput(this); }

PelmoOutput_C makePelmoOutput(ByteSink* sink) { return {sink, kBorrowedTable}; }

PelmoOutput_C makeCountedPelmoOutput(ByteSink* sink) {
  if (!sink) return {nullptr, nullptr};
  return {sink, kCountedTable};
}

void CInterfaceAdapter::attach(PelmoOutput_C handle) {
  // Add before release, so re-attaching the pair already held keeps its object alive.
  if (auto add = entry<PelmoRefFn>(handle, 2)) add(handle.context);
  const PelmoOutput_C old = m_handle;
  m_handle = handle;
  // The new pair is already stored, so code run by this release finds the adapter on the new pair.
  if (auto rel = entry<PelmoRefFn>(old, 3)) rel(old.context);
}

// Assigning null while a sink is held attaches {null, null} and so releases the held pair. The
// reference on a new sink is taken by attach, as the handle is made without one.
CInterfaceAdapter& CInterfaceAdapter::operator=(ByteSink* sink) {
  if (sink != m_handle.context) attach(makeCountedPelmoOutput(sink));
  return *this;
}

void CInterfaceAdapter::write(const char* data, unsigned length) {
  if (auto f = entry<PelmoWriteFn>(m_handle, 0))
    f(m_handle.context, data, static_cast<int>(length));
}

int CInterfaceAdapter::flush() {
  if (!m_handle.functions) return 1;
  auto f = entry<PelmoFlushFn>(m_handle, 1);
  return f ? f(m_handle.context) : 0;
}

}  // namespace pelmo
