// DER element reader straight from a file, for documents too large to load.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "platform/os/types.h"

class CqemDerInteger;

// Reads element headers at a position in a file and the contents on request, through a
// read-ahead block of 64 KiB, so walking many small elements costs one read per block rather
// than a seek and a read per element. Only the first tag byte is read as the tag. Every element read lies inside the file: a length of more than
// four length bytes, or one that reaches past the end of the file, is refused with -2.
class CqemDerFile final {
 public:
  CqemDerFile() { Reset(); }
  CqemDerFile(const CqemDerFile&) = delete;
  CqemDerFile& operator=(const CqemDerFile&) = delete;
  ~CqemDerFile() = default;  // the file and the name close and free themselves

  // Size, position and the element fields 0, tag -1, the name freed, the file closed.
  void Reset();

  // Resets, opens the file for reading and takes its size. 0x21000001; 0xE100FFFC for a null
  // name; the file's result when it cannot be opened or sized (a file of 4 GiB or more gives
  // 0xE100FFFA).
  DWORD Open(const char* name);
  DWORD Close() { return m_file.Close(); }

  // Sets the read position: 0, or -1 when it lies at or past the file size.
  LONG SetPosition(DWORD offset);

  // Reads the element header at the position and moves past the element. Returns the tag byte;
  // -1 at the end of the file (fewer than two bytes left); -2 for a header cut off, more than
  // four length bytes, or an element that runs past the end of the file (the position stays);
  // the file's result (a negative LONG) when reading fails. After a failure there is no
  // current element (tag -1). The length byte 0x80 takes the rest of the file behind the two
  // header bytes; 00 00 reads as tag 0 with length 0.
  LONG ReadNext();
  // Moves to the current element's content, then ReadNext.
  LONG ReadInside();

  // The current element's content (at most 4 bytes) as a big-endian number: 0; -1 when longer
  // or unreadable; 0xE100FFF9 for a null out. ReadInteger and ReadEnumerated want the tag 2 or
  // 10, else -1.
  LONG ReadSmallInteger(DWORD* value);
  LONG ReadInteger(DWORD* value);
  LONG ReadEnumerated(DWORD* value);

  // Reads the current INTEGER (2) or ENUMERATED (10) into the integer record: up to four
  // content bytes become its small value (the bytes then cleared), longer contents stay as its
  // bytes. 0x21000001, 0 for another tag, or the read's failure.
  DWORD ReadSmallNumber(CqemDerInteger& out);

  // The current element's content, or the element with its header, into out; the length is
  // what could be read. 0x21000001, the file's result, or 0xE100FFFA.
  DWORD GetContent(CqemString& out);
  DWORD GetTlv(CqemString& out);

  DWORD GetContentStart() const { return m_dwContentStart; }
  DWORD GetPosition() const { return m_dwPosition; }
  DWORD GetSize() const { return m_dwSize; }
  LONG GetTag() const { return m_lTag; }
  DWORD GetContentLength() const { return m_dwContentLength; }
  DWORD GetHeaderLength() const { return m_dwHeaderLength; }
  // The header bytes of the current element (GetHeaderLength of them).
  const BYTE* GetHeader() const { return m_header; }
  const CqemString& GetName() const { return m_name; }

 private:
  static constexpr DWORD kBlockSize = 64 * 1024;

  DWORD SeekTo(DWORD offset);
  LONG ReadHeader();
  // n bytes at offset into out, from the read-ahead block (refilled at offset when the range is
  // not in it) or, for more than a block, straight from the file. 0x21000001 and the count
  // read (fewer at the end of the file), or the file's result.
  DWORD ReadAt(DWORD offset, BYTE* out, DWORD n, DWORD* got);

  CqemString m_name;
  CqemFile m_file;
  DWORD m_dwSize;
  DWORD m_dwPosition;
  LONG m_lTag;  // -1 before the first element
  DWORD m_dwContentLength;
  DWORD m_dwContentStart;
  DWORD m_dwHeaderLength;
  BYTE m_header[6];  // tag byte, length byte, up to four length bytes
  std::unique_ptr<BYTE[]> m_block;  // the read-ahead block, made on the first read
  DWORD m_dwBlockStart = 0;
  DWORD m_dwBlockLength = 0;
};
