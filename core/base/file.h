// CqemFile: a file on disk or a byte string in memory behind one read/write/seek interface.
//
// A memory file reads its backing string up to the size kept at the last write and appends
// every write at the string's end, whatever the position. The backing string belongs to
// whoever attached it. Results: 0x21000001; the last-error status for a failed file call;
// 0xE100FFFC for a bad mode or origin; 0xE100FFFF without any source.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemFile {
 public:
  CqemFile() noexcept { Reset(); }
  CqemFile(const CqemFile&) = delete;
  CqemFile& operator=(const CqemFile&) = delete;
  ~CqemFile() { Close(); }

  // A closed file: no handle, no backing string, position and size 0 (nothing is closed).
  void Reset() noexcept;
  // Closes an open handle, or ends a memory file, and resets: 0x21000001; 0 when nothing was open.
  DWORD Close() noexcept;
  bool IsOpen() const noexcept;
  // The handle of an open disk file; INVALID_HANDLE_VALUE for a memory file or none.
  HANDLE GetHandle() const noexcept { return m_hFile; }

  // Closes what is open, then opens name: mode 0 reading (shared for reading, existing file);
  // 1 reading and writing (always created anew, not shared); 2 reading and writing (opened or
  // created, shared for reading, archive attribute; positioned at the end, so writes append).
  // 0xE100FFFC for another mode or a null name.
  DWORD Open(const char* name, int mode) noexcept;
  // Closes what is open and makes this a memory file over backing (not owned; null: none).
  void AttachString(CqemString* backing) noexcept;

  // Reads up to n bytes at the position; the count through the optional pointer, also after a
  // failure. 0xE100FFF9 for a null buffer with n > 0.
  DWORD Read(void* buffer, DWORD n, DWORD* read) noexcept;
  // Writes n bytes (a memory file appends them; position and size become the new length).
  DWORD Write(const void* bytes, DWORD n, DWORD* written) noexcept;
  // Moves from origin 0 begin, 1 current, 2 end; the old position first through the optional
  // pointer (also when the origin is refused). A memory file moved before its start is at 0 and
  // may be moved past its end (reads there give nothing); a file moved before its start fails.
  DWORD Seek(LONG distance, int origin, DWORD* oldPosition) noexcept;
  // The position; 0x21000001 and nothing done for a null pointer.
  DWORD GetPosition(DWORD* position) noexcept;
  // The file size, or a memory file's kept size clipped to its string. 0 for a null pointer.
  DWORD GetSize(DWORD* size) noexcept;

 private:
  bool IsMemory() const noexcept { return m_hFile == INVALID_HANDLE_VALUE && m_pBacking; }

  HANDLE m_hFile;
  CqemString* m_pBacking;
  DWORD m_dwPosition;
  DWORD m_dwSize;
};
