// CPDFvFile: the block cache over a platform file.
#include "pdf/syntax/pdf_file.h"

#include <algorithm>
#include <cstring>

#include "platform/os/file.h"

// Serves reads of an open file from cached blocks. ReadAt and ByteAtSlow round an offset down to
// its block and get that block from Block, which loads it on a miss; ReadDirect goes around the
// slots. Open has to succeed first, because the readers answer -1 without a handle.
bool CPDFvFile::Open(const std::string& path) {
  Close();
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so it must not reach
  // m_handle, where null alone means closed.
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0 || size.QuadPart >= qem::pdf::kMaxFileLength) {
    CloseHandle(handle);
    return false;
  }
  m_handle = handle;
  m_path = path;
  m_length = size.QuadPart;
  return true;
}

void CPDFvFile::Close() noexcept {
  if (m_handle) CloseHandle(m_handle);
  m_handle = nullptr;
  m_length = -1;
  m_slots.clear();
  m_lastSlot = 0;
  m_lastBytes = nullptr;
  m_lastBlockOffset = -1;
}

const CPDFvFile::Slot* CPDFvFile::Block(PDFoffset blockOffset) {
  ++m_clock;
  // The bounds test matters after Close, when m_lastSlot is 0 and there are no slots.
  if (m_lastSlot < m_slots.size() && m_slots[m_lastSlot].blockOffset == blockOffset) {
    m_slots[m_lastSlot].lastUse = m_clock;
    return &m_slots[m_lastSlot];
  }
  for (std::size_t i = 0; i < m_slots.size(); ++i) {
    if (m_slots[i].blockOffset == blockOffset) {
      m_slots[i].lastUse = m_clock;
      m_lastSlot = i;
      return &m_slots[i];
    }
  }
  std::size_t i = m_slots.size();
  if (m_slots.size() < static_cast<std::size_t>(qem::pdf::kCacheSlots)) {
    m_slots.emplace_back();
    m_slots.back().bytes = std::make_unique<unsigned char[]>(qem::pdf::kBlockSize);
  } else {
    i = static_cast<std::size_t>(
        std::min_element(m_slots.begin(), m_slots.end(),
                         [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; }) -
        m_slots.begin());
  }
  Slot& slot = m_slots[i];
  // Until the read succeeds the slot matches no block, so a failed read cannot leave old bytes
  // under a valid offset.
  slot.blockOffset = -1;
  if (m_lastBytes == slot.bytes.get()) m_lastBytes = nullptr;  // the slot gets another block
  LARGE_INTEGER to{};
  to.QuadPart = blockOffset;
  DWORD got = 0;
  // The last block may be short: in a file of 10000 bytes the block at 8192 wants 1808.
  const PDFoffset want = std::min<PDFoffset>(qem::pdf::kBlockSize, m_length - blockOffset);
  if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) ||
      !ReadFile(m_handle, slot.bytes.get(), static_cast<DWORD>(want), &got, nullptr) ||
      static_cast<PDFoffset>(got) != want) {
    return nullptr;
  }
  slot.blockOffset = blockOffset;
  slot.lastUse = m_clock;
  m_lastSlot = i;
  return &slot;
}

PDFoffset CPDFvFile::ReadAt(PDFoffset offset, void* destination, PDFoffset count) {
  auto* out = static_cast<unsigned char*>(destination);
  // At exactly the end the result is 0; with length 100, offset 130 gives -30.
  if (!m_handle || offset < 0 || count < 0 || offset >= m_length) {
    if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count));
    return !m_handle || offset < 0 || count < 0 ? -1 : m_length - offset;
  }
  const PDFoffset available = std::min(count, m_length - offset);
  if (available < count) std::memset(out + available, 0, static_cast<std::size_t>(count - available));
  PDFoffset done = 0;
  while (done < available) {
    const PDFoffset at = offset + done;
    const PDFoffset blockOffset = at - at % qem::pdf::kBlockSize;
    const Slot* slot = Block(blockOffset);
    if (!slot) {  // a failed read hands out what came before it
      std::memset(out + done, 0, static_cast<std::size_t>(available - done));
      return done;
    }
    const PDFoffset inBlock = at - blockOffset;
    // A read is split at block borders: 300 bytes from offset 4000 take 96 from the first block
    // and 204 from the next.
    const PDFoffset n = std::min<PDFoffset>(available - done, qem::pdf::kBlockSize - inBlock);
    std::memcpy(out + done, slot->bytes.get() + inBlock, static_cast<std::size_t>(n));
    done += n;
  }
  return available;
}

int CPDFvFile::ByteAtSlow(PDFoffset offset) {
  if (!m_handle || offset < 0 || offset >= m_length) return -1;
  const PDFoffset blockOffset = offset - offset % qem::pdf::kBlockSize;
  const Slot* slot = Block(blockOffset);
  if (!slot) return -1;
  // Set only after Block, which may clear m_lastBytes. The pointer outlives growth of m_slots,
  // since each slot's bytes have their own heap allocation.
  m_lastBlockOffset = blockOffset;
  m_lastBytes = slot->bytes.get();
  return slot->bytes[static_cast<std::size_t>(offset - blockOffset)];
}

// This moves the handle's file position, which Block tolerates because it seeks before each read.
// Unlike there, a short read is no failure: the bytes obtained are kept and counted.
PDFoffset CPDFvFile::ReadDirect(PDFoffset offset, void* destination, PDFoffset count) {
  auto* out = static_cast<unsigned char*>(destination);
  if (!m_handle || offset < 0 || count < 0 || offset >= m_length) {
    if (count > 0) std::memset(out, 0, static_cast<std::size_t>(count));
    return !m_handle || offset < 0 || count < 0 ? -1 : m_length - offset;
  }
  const PDFoffset available = std::min(count, m_length - offset);
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  DWORD got = 0;
  if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) ||
      !ReadFile(m_handle, out, static_cast<DWORD>(available), &got, nullptr)) {
    got = 0;
  }
  // Clears everything not read, whether past the end of the file or lost to a failed read, where
  // got is 0.
  std::memset(out + got, 0, static_cast<std::size_t>(count - got));
  return got;
}
