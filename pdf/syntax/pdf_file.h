// CPDFvFile: the document file, read-only, through a cache of 100 blocks of 4096 bytes with
// least-recently-used replacement. Nothing is ever handed out from beyond the end of the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/syntax/pdf_ids.h"
#include "platform/os/types.h"

class CPDFvFile {
 public:
  CPDFvFile() = default;
  CPDFvFile(const CPDFvFile&) = delete;
  CPDFvFile& operator=(const CPDFvFile&) = delete;
  ~CPDFvFile() { Close(); }

  // Opens the file for reading, other writers denied. False when it cannot be opened or is
  // 2 GiB or larger (offsets of the model are 32-bit).
  bool Open(const std::string& path);
  void Close() noexcept;
  bool IsOpen() const { return m_handle != nullptr; }
  const std::string& GetFilePath() const { return m_path; }
  PDFoffset GetLength() const { return m_length; }

  // Copies count bytes from the offset into the buffer: the bytes that exist there (count, or
  // fewer at the end; file length minus offset, negative, beyond the end). The part of the
  // buffer past the end of the file is zeroed.
  PDFoffset ReadAt(PDFoffset offset, void* destination, PDFoffset count);
  // The byte at the offset, -1 beyond the end.
  int ByteAt(PDFoffset offset) {
    // Most reads fall into the block read last.
    const PDFoffset inBlock = offset - m_lastBlockOffset;
    if (m_lastBytes && inBlock >= 0 && inBlock < qem::pdf::kBlockSize && offset < m_length) {
      return m_lastBytes[inBlock];
    }
    return ByteAtSlow(offset);
  }
  // As ReadAt, but straight from the file, past the cache: for long scans that would only
  // evict it.
  PDFoffset ReadDirect(PDFoffset offset, void* destination, PDFoffset count);

 private:
  struct Slot {
    PDFoffset blockOffset = -1;
    unsigned long lastUse = 0;
    std::unique_ptr<unsigned char[]> bytes;
  };
  const Slot* Block(PDFoffset blockOffset);
  int ByteAtSlow(PDFoffset offset);

  HANDLE m_handle = nullptr;
  std::string m_path;
  PDFoffset m_length = -1;
  std::vector<Slot> m_slots;
  std::size_t m_lastSlot = 0;
  unsigned long m_clock = 0;  // a use counter orders the slots; ticks would give ties
  PDFoffset m_lastBlockOffset = -1;
  const unsigned char* m_lastBytes = nullptr;
};
