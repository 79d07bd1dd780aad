/*
 * Moves file bytes through three stream classes: one over a C FILE, one that collects writes in
 * memory in front of an inner stream, and one that forwards to a table of C functions. The
 * collecting stream hands its pending bytes on before it asks the inner stream for a position, a
 * size or data, so earlier writes are taken into account. A failed block is remembered and
 * reported by write and sync until close. In the other direction, toPelmoFile offers a stream to C
 * code as a context and a function table.
 */
#include "tender/libs/util/file_io.h"

#include <cstring>

#include "platform/os/descriptor_io.h"

namespace pelmo {

bool FileIO::open(const char* path, int mode) {
  close();
  m_path = ByteString(path);
  m_mode = mode;
  switch (mode) {
    case 1:
      // "r+b" comes first because it keeps existing content but fails on a missing file; "w+b"
      // creates the file, and would empty one that exists. Mode 3 uses "w+b" alone and so starts
      // empty.
      m_file = std::fopen(m_path.c_str(), "r+b");
      if (!m_file) m_file = std::fopen(m_path.c_str(), "w+b");
      break;
    case 2: m_file = std::fopen(m_path.c_str(), "rb"); break;
    case 3: m_file = std::fopen(m_path.c_str(), "w+b"); break;
    default: break;  // 0, -1 (mode not chosen) and any other value open nothing
  }
  return m_file != nullptr;
}

// Resetting the pointer and the mode makes a second close harmless; open relies on this when it
// closes first.
void FileIO::close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_mode = 0;
}

void FileIO::flush() {
  if (m_file) std::fflush(m_file);
}

long FileIO::tell() { return m_file ? std::ftell(m_file) : 0; }

bool FileIO::seek(long offset, int origin) { return m_file && std::fseek(m_file, offset, origin) == 0; }

// Measures by moving to the end and back, so the caller's position is kept. Bytes still in the
// FILE buffer count too, as fseek writes them out.
long FileIO::size() {
  if (!m_file) return 0;
  const long here = std::ftell(m_file);
  std::fseek(m_file, 0, SEEK_END);
  const long length = std::ftell(m_file);
  std::fseek(m_file, here, SEEK_SET);
  return length;
}

int FileIO::truncate(long length) {
  if (!m_file) return 0;
  // The cut works on the descriptor, below the FILE buffer; bytes left in the buffer would reach
  // the file after it and could lengthen it again.
  flush();
  return length >= 0 && platform::TruncateDescriptor(fileno(m_file), static_cast<std::uint64_t>(length)) ? 0 : -1;
}

unsigned FileIO::read(void* buffer, unsigned length) {
  return m_file ? static_cast<unsigned>(std::fread(buffer, 1, length, m_file)) : 0;
}

bool FileIO::write(const void* data, unsigned length) {
  return m_file && std::fwrite(data, 1, length, m_file) == length;
}

// The order matters: the descriptor sync covers only what fflush has already passed to the system.
bool FileIO::sync() { return m_file && std::fflush(m_file) == 0 && platform::SyncDescriptor(fileno(m_file)); }

// The buffer is emptied even when the inner write fails, so a failed block is not tried again;
// m_failed carries the fault on. With nothing pending the answer is still that earlier state.
bool BufferedFileStream::writePending() {
  if (m_buffer.empty()) return !m_failed;
  if (!m_inner->write(m_buffer.data(), static_cast<unsigned>(m_buffer.size()))) m_failed = true;
  m_buffer.clear();
  return !m_failed;
}

// Pending bytes go out while the inner stream is still open. There is no result, so a caller who
// needs to know about the last block calls sync before closing.
void BufferedFileStream::close() {
  writePending();
  if (m_inner->openMode() != 0) m_inner->close();
  m_failed = false;
}

void BufferedFileStream::flush() {
  writePending();
  m_inner->flush();
}

long BufferedFileStream::tell() {
  writePending();
  return m_inner->tell();
}

bool BufferedFileStream::seek(long offset, int origin) {
  writePending();
  return m_inner->seek(offset, origin);
}

long BufferedFileStream::size() {
  writePending();
  return m_inner->size();
}

int BufferedFileStream::truncate(long length) {
  writePending();
  return m_inner->truncate(length);
}

unsigned BufferedFileStream::read(void* buffer, unsigned length) {
  writePending();
  return m_inner->read(buffer, length);
}

// After a failed block the inner sync is not attempted and the answer is false.
bool BufferedFileStream::sync() { return writePending() && m_inner->sync(); }

bool BufferedFileStream::write(const void* data, unsigned length) {
  constexpr std::size_t kBlock = 65536;
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    // A full block leaves only when more bytes arrive: 100000 bytes into an empty buffer fill
    // 65536, send that block on and leave 34464 pending. Emptying it first also keeps piece above
    // 0, so the loop ends. A true result can thus precede the actual write.
    if (m_buffer.size() == kBlock) writePending();
    const std::size_t piece = std::min<std::size_t>(length, kBlock - m_buffer.size());
    m_buffer.appendBytes(p, piece);
    p += piece;
    length -= static_cast<unsigned>(piece);
  }
  // A block that failed earlier fails every later write until the next close.
  return !m_failed;
}

// Holds one reference on the context for the proxy's lifetime. The table itself is not copied and
// must outlive the proxy.
FileStreamProxy::FileStreamProxy(void* context, const PelmoFileFunctions* fns)
    : m_context(context), m_fns(fns) {
  if (m_fns && m_fns->addRef) m_fns->addRef(m_context);
}

FileStreamProxy::~FileStreamProxy() {
  if (m_fns && m_fns->release) m_fns->release(m_context);
}

bool FileStreamProxy::open(const char* path, int mode) {
  // The table's open answers 0 for success, while its seek answers non-zero for success.
  return m_fns && m_fns->open && m_fns->open(m_context, path, mode) == 0;
}
void FileStreamProxy::close() {
  if (m_fns && m_fns->close) m_fns->close(m_context);
}
void FileStreamProxy::flush() {
  if (m_fns && m_fns->flush) m_fns->flush(m_context);
}
int FileStreamProxy::openMode() const { return m_fns && m_fns->mode ? m_fns->mode(m_context) : 0; }
long FileStreamProxy::tell() { return m_fns && m_fns->tell ? m_fns->tell(m_context) : 0; }
bool FileStreamProxy::seek(long offset, int origin) {
  return m_fns && m_fns->seek && m_fns->seek(m_context, offset, origin) != 0;
}
long FileStreamProxy::size() { return m_fns && m_fns->size ? m_fns->size(m_context) : 0; }
int FileStreamProxy::truncate(long length) {
  return m_fns && m_fns->truncate ? m_fns->truncate(m_context, length) : 0;
}
const char* FileStreamProxy::name() const {
  const char* n = m_fns && m_fns->name ? m_fns->name(m_context) : nullptr;
  return n ? n : "";
}
unsigned FileStreamProxy::read(void* buffer, unsigned length) {
  return m_fns && m_fns->read ? m_fns->read(m_context, buffer, length) : 0;
}
bool FileStreamProxy::write(const void* data, unsigned length) {
  // The C table reports no write result; a caller's file is trusted to have written.
  if (!m_fns || !m_fns->write) return false;
  m_fns->write(m_context, data, length);
  return true;
}

namespace {
// Valid only for a context stored as a FileStream*, as toPelmoFile does; the cast from void*
// cannot adjust a pointer to another class.
FileStream* asStream(void* c) { return static_cast<FileStream*>(c); }
// Filled by position, so the order must follow the members of PelmoFileFunctions. A null context
// gives each entry a neutral or failure answer.
const PelmoFileFunctions kStreamFunctions = {
    [](void* c, const char* path, int mode) { return c && asStream(c)->open(path, mode) ? 0 : -1; },
    [](void* c) { if (c) asStream(c)->close(); },
    [](void* c) { if (c) asStream(c)->flush(); },
    [](void* c) { return c ? asStream(c)->openMode() : 0; },
    [](void* c) { return c ? asStream(c)->tell() : 0L; },
    [](void* c, long offset, int origin) { return c && asStream(c)->seek(offset, origin) ? 1 : 0; },
    [](void* c) { return c ? asStream(c)->size() : 0L; },
    [](void* c, long length) { return c ? asStream(c)->truncate(length) : 0; },
    [](void* c) -> const char* { return c ? asStream(c)->name() : nullptr; },
    [](void* c, void* buffer, unsigned length) { return c ? asStream(c)->read(buffer, length) : 0u; },
    [](void* c, const void* data, unsigned length) { if (c) asStream(c)->write(data, length); },
    [](void* c) { if (c) asStream(c)->addRef(); },
    [](void* c) { if (c) asStream(c)->release(); },
};
}  // namespace

// Adds no reference: a receiver that keeps the handle beyond the call takes one through the
// table's addRef.
PelmoFile_C toPelmoFile(FileStream* stream) {
  if (!stream) return {nullptr, nullptr};
  return {stream, &kStreamFunctions};
}

}  // namespace pelmo
