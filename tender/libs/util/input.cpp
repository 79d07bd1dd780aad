// File, memory and range inputs, the C handle tables of an input and the adapter over one.
#include "tender/libs/util/input.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/os/file_stamp.h"
#include "tender/libs/util/byte_sink.h"
#include "tender/libs/util/console.h"
#include "tender/libs/util/file_util.h"

namespace pelmo {
namespace {

// Delivers bytes at an offset from a file, a memory block or a borrowed range, and passes such a
// source on as a C handle: an object pointer with a four-entry function table. Entries 0 to 3 are
// size, read, add reference and release, and the tables and InputAdapter must agree on that order.
// Memory and range reads are clipped here, with the offset tested first so that size - offset
// cannot wrap: size 10, offset 8 and length 5 give 2. InputAdapter turns a handle back into a
// SeekableInput.
unsigned available(unsigned size, unsigned offset, unsigned length) {
  return offset >= size ? 0 : std::min(length, size - offset);
}

// The object pointer must have been stored from a SeekableInput*, as both make functions do,
// because the cast from void* adjusts nothing.
unsigned inputSize(void* o) { return o ? static_cast<SeekableInput*>(o)->size() : 0; }
unsigned inputRead(void* o, unsigned offset, void* buffer, unsigned length) {
  return o ? static_cast<SeekableInput*>(o)->read(offset, buffer, length) : 0;
}
void inputAddRef(void* o) {
  if (o) static_cast<SeekableInput*>(o)->addRef();
}
void inputRelease(void* o) {
  if (o) static_cast<SeekableInput*>(o)->release();
}
void inputNothing(void*) {}

// For receivers that may outlive the call: entries 2 and 3 change the input's real count.
const void* const kCountedTable[4] = {reinterpret_cast<const void*>(&inputSize),
                                      reinterpret_cast<const void*>(&inputRead),
                                      reinterpret_cast<const void*>(&inputAddRef),
                                      reinterpret_cast<const void*>(&inputRelease)};
// Entries 2 and 3 can be called but keep nothing alive, so the handle is valid only as long as its
// owner holds the input.
const void* const kBorrowedTable[4] = {reinterpret_cast<const void*>(&inputSize),
                                       reinterpret_cast<const void*>(&inputRead),
                                       reinterpret_cast<const void*>(&inputNothing),
                                       reinterpret_cast<const void*>(&inputNothing)};

// Handles over plain bytes: the object is the ByteString or the CharRange itself.
unsigned byteStringSize(void* o) { return o ? static_cast<unsigned>(static_cast<ByteString*>(o)->size()) : 0; }
unsigned byteStringRead(void* o, unsigned offset, void* buffer, unsigned length) {
  if (!o) return 0;
  const auto* s = static_cast<ByteString*>(o);
  const unsigned n = available(static_cast<unsigned>(s->size()), offset, length);
  if (buffer && n) std::memcpy(buffer, s->data() + offset, n);
  return n;
}
// A null object, a null begin or a reversed range counts as empty. rangeRead relies on this: its
// count is then 0, so it never dereferences the object.
unsigned rangeSize(void* o) {
  const auto* r = static_cast<CharRange*>(o);
  return r && r->begin && r->end > r->begin ? static_cast<unsigned>(r->end - r->begin) : 0;
}
unsigned rangeRead(void* o, unsigned offset, void* buffer, unsigned length) {
  const unsigned n = available(rangeSize(o), offset, length);
  if (buffer && n) std::memcpy(buffer, static_cast<CharRange*>(o)->begin + offset, n);
  return n;
}
const void* const kByteStringTable[4] = {reinterpret_cast<const void*>(&byteStringSize),
                                         reinterpret_cast<const void*>(&byteStringRead), nullptr, nullptr};
const void* const kRangeTable[4] = {reinterpret_cast<const void*>(&rangeSize),
                                    reinterpret_cast<const void*>(&rangeRead), nullptr, nullptr};

// Gives null for a missing table as well as for a null entry, so callers need one test. That is
// how the byte handles, whose entries 2 and 3 are null, pass through InputAdapter without
// counting.
template <class F>
F entry(const PelmoInput_C& h, int i) {
  return h.functions ? reinterpret_cast<F>(const_cast<void*>(h.functions[i])) : nullptr;
}

}  // namespace

PelmoInput_C SeekableInput::asPelmoInput() { return makePelmoInput(this); }

bool SeekableInput::copyTo(ByteSink& sink) const {
  // The size is taken once; 150000 bytes go out as pieces of 65536, 65536 and 18928.
  const unsigned total = size();
  char buffer[FileInput::kWindowSize];
  for (unsigned offset = 0; offset < total;) {
    const unsigned chunk = std::min<unsigned>(total - offset, sizeof buffer);
    const unsigned got = read(offset, buffer, chunk);
    if (got) sink.write(buffer, got);
    offset += got;
    // Without this stop, an input that delivers 0 bytes before its stated end would keep the loop
    // running forever.
    if (got < chunk) return false;
  }
  return true;
}

SeekableInput* SeekableInput::createFileInput(const char* path) {
  FileInput* input = PELMO_NEW FileInput;
  if (!input->open(path)) {
    // No reference has been taken yet, so the object is deleted directly instead of released.
    delete input;
    if (std::ostream* trace = traceStream(__FILE__, __LINE__))
      *trace << "SeekableInput::createFileInput : \"" << (path ? path : "") << "\" does not exist" << std::endl;
    return nullptr;
  }
  input->addRef();
  return input;
}

SeekableInput* SeekableInput::createMemoryInput(MemoryRange range) {
  SeekableInput* input = PELMO_NEW MemoryRangeInput(range.data, range.length);
  input->addRef();
  return input;
}

// The previous file is closed first, so even a failed open leaves the object closed, with size 0.
bool FileInput::open(const char* path) {
  close();
  if (!path) return false;
  std::FILE* f = std::fopen(nativePath(path).c_str(), "rb");
  if (!f) return false;
  // A folder opens for reading on Linux but reads nothing: it is no file input.
  const platform::FileStamp stamp = platform::RegularFileStampOf(fileno(f));
  // Offsets and sizes are 32-bit unsigned, so a file over 4294967295 bytes is refused rather than
  // having its size cut off.
  if (!stamp.exists || stamp.size > 0xFFFFFFFFull) {
    std::fclose(f);
    return false;
  }
  m_file = f;
  m_size = static_cast<unsigned>(stamp.size);
  // read fills the window through its data pointer, so it must have its full length before the
  // first read.
  m_window.resize(kWindowSize);
  return true;
}

// May be called repeatedly. Resetting the window bounds matters on reopening: otherwise read could
// serve bytes of the former file.
void FileInput::close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_size = 0;
  m_window.clear();
  m_windowStart = m_windowEnd = 0;
}

// Although const, this moves the file position and the window, so threads sharing one input must
// take turns.
unsigned FileInput::read(unsigned offset, void* destination, unsigned length) const {
  if (!m_file) return 0;
  // With a 100000-byte file, reading 100 bytes at 1000 loads the window 1000 to 66536. Then 500
  // bytes at 66000 end at 66500 and come from memory, while 136 bytes at 66400 reach 66536 and
  // cause a reload. The sum is taken in 64 bits because offset + length could wrap in 32.
  if (m_windowEnd > m_windowStart && m_windowStart <= offset &&
      static_cast<unsigned long long>(offset) + length < m_windowEnd) {
    if (destination) std::memcpy(destination, m_window.data() + (offset - m_windowStart), length);
    return length;
  }
  if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  // A request this large goes straight to the caller's buffer and leaves the window as it was.
  // Without a buffer, the count comes from the size taken at opening.
  if (length >= kWindowSize) {
    if (!destination) return available(m_size, offset, length);
    return static_cast<unsigned>(std::fread(destination, 1, length, m_file));
  }
  const unsigned got = static_cast<unsigned>(std::fread(m_window.data(), 1, kWindowSize, m_file));
  m_windowStart = offset;
  m_windowEnd = offset + got;
  // Near the end the file gives less than a full window: 20 bytes asked at 99990 of 100000 yield
  // 10.
  const unsigned n = std::min(length, got);
  if (destination && n) std::memcpy(destination, m_window.data(), n);
  return n;
}

unsigned MemoryInput::read(unsigned offset, void* destination, unsigned length) const {
  const unsigned n = available(size(), offset, length);
  if (destination && n) std::memcpy(destination, m_bytes.data() + offset, n);
  return n;
}

unsigned MemoryRangeInput::read(unsigned offset, void* destination, unsigned length) const {
  const unsigned n = available(m_length, offset, length);
  if (destination && n) std::memcpy(destination, m_data + offset, n);
  return n;
}

PelmoInput_C makeCountedPelmoInput(SeekableInput* input) {
  if (!input) return {nullptr, nullptr};
  return {input, kCountedTable};
}

PelmoInput_C makePelmoInput(SeekableInput* input) { return {input, kBorrowedTable}; }

// The handle points at the ByteString object itself, so that object must outlive it. The
// const_cast only fits the handle's pointer type; the table's functions do not write to it.
PelmoInput_C byteStringInput(const ByteString& bytes) {
  return {const_cast<ByteString*>(&bytes), kByteStringTable};
}

// Points at the CharRange, not just at its bytes: both must stay alive, and a later change to the
// range shows through the handle.
PelmoInput_C rangeInput(const CharRange& range) { return {const_cast<CharRange*>(&range), kRangeTable}; }

void InputAdapter::assign(PelmoInput_C handle) {
  // Add before release, so assigning the pair already held keeps its object alive.
  if (auto add = entry<PelmoInputRefFn>(handle, 2)) add(handle.object);
  PelmoInput_C old = m_handle;
  // The new handle is in place before the old one is released, so the adapter never holds an
  // object that the release may have destroyed.
  m_handle = handle;
  if (auto rel = entry<PelmoInputRefFn>(old, 3)) rel(old.object);
}

// Assigning null releases the held input and leaves the adapter empty, because the counted handle
// of null has no table.
InputAdapter& InputAdapter::operator=(SeekableInput* input) {
  if (input != m_handle.object) assign(makeCountedPelmoInput(input));
  return *this;
}

// An adapter without a table answers 0, here and in read, and so acts as an empty input.
unsigned InputAdapter::size() const {
  auto f = entry<PelmoInputSizeFn>(m_handle, 0);
  return f ? f(m_handle.object) : 0;
}

unsigned InputAdapter::read(unsigned offset, void* destination, unsigned length) const {
  auto f = entry<PelmoInputReadFn>(m_handle, 1);
  return f ? f(m_handle.object, offset, destination, length) : 0;
}

}  // namespace pelmo
