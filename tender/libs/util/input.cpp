// Memory and range inputs and the C handle tables of an input.
#include "tender/libs/util/input.h"

#include <algorithm>
#include <cstring>

namespace pelmo {
namespace {

unsigned available(unsigned size, unsigned offset, unsigned length) {
  return offset >= size ? 0 : std::min(length, size - offset);
}

unsigned inputSize(void* o) { return static_cast<SeekableInput*>(o)->size(); }
unsigned inputRead(void* o, unsigned offset, void* buffer, unsigned length) {
  return static_cast<SeekableInput*>(o)->read(offset, buffer, length);
}
void inputAddRef(void* o) { static_cast<SeekableInput*>(o)->addRef(); }
void inputRelease(void* o) { static_cast<SeekableInput*>(o)->release(); }
void inputNothing(void*) {}

const void* const kCountedTable[4] = {reinterpret_cast<const void*>(&inputSize),
                                      reinterpret_cast<const void*>(&inputRead),
                                      reinterpret_cast<const void*>(&inputAddRef),
                                      reinterpret_cast<const void*>(&inputRelease)};
const void* const kBorrowedTable[4] = {reinterpret_cast<const void*>(&inputSize),
                                       reinterpret_cast<const void*>(&inputRead),
                                       reinterpret_cast<const void*>(&inputNothing),
                                       reinterpret_cast<const void*>(&inputNothing)};

template <class F>
F entry(const PelmoInput_C& h, int i) {
  return h.functions ? reinterpret_cast<F>(const_cast<void*>(h.functions[i])) : nullptr;
}

}  // namespace

unsigned MemoryInput::read(unsigned offset, void* destination, unsigned length) const {
  const unsigned n = available(size(), offset, length);
  if (destination && n) std::memcpy(destination, m_bytes.data() + offset, n);
  return n;
}

unsigned RangeInput::read(unsigned offset, void* destination, unsigned length) const {
  const unsigned n = available(m_length, offset, length);
  if (destination && n) std::memcpy(destination, m_data + offset, n);
  return n;
}

PelmoInput_C wrapInput(SeekableInput* input) {
  if (!input) return {nullptr, nullptr};
  return {input, kCountedTable};
}

PelmoInput_C wrapInputNoRef(SeekableInput* input) {
  if (!input) return {nullptr, nullptr};
  return {input, kBorrowedTable};
}

void InputAdapter::assign(PelmoInput_C handle) {
  if (auto add = entry<PelmoInputRefFn>(handle, 2)) add(handle.object);
  PelmoInput_C old = m_handle;
  m_handle = handle;
  if (auto rel = entry<PelmoInputRefFn>(old, 3)) rel(old.object);
}

InputAdapter& InputAdapter::operator=(SeekableInput* input) {
  assign(wrapInput(input));
  return *this;
}

unsigned InputAdapter::size() const {
  auto f = entry<PelmoInputSizeFn>(m_handle, 0);
  return f ? f(m_handle.object) : 0;
}

unsigned InputAdapter::read(unsigned offset, void* destination, unsigned length) const {
  auto f = entry<PelmoInputReadFn>(m_handle, 1);
  return f ? f(m_handle.object, offset, destination, length) : 0;
}

}  // namespace pelmo
