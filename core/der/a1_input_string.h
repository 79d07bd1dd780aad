// CqemA1InputString: the stream kind over bytes in memory (not owned: they must outlive it).
#pragma once

#include "core/base/byte_string.h"
#include "core/der/a1_input.h"

class CqemA1InputString final : public CqemA1Input {
 public:
  CqemA1InputString(const void* data, DWORD size) noexcept
      : m_pData(static_cast<const BYTE*>(data)), m_dwSize(data ? size : 0) {}

  DWORD GetSize() override { return m_dwSize; }
  // 0x21000001, or 0xE100FFFC for a position outside 0..size (from the start: the position
  // stays at the offset, a negative one gives 0; from the current position or the end: the
  // nearer end of the data) or an unknown origin (position unchanged).
  DWORD Seek(LONG offset, DWORD origin) override;
  // 0xE100FFFF when no data is left; else 0x21000001 and the position.
  DWORD Tell(DWORD* position) override;
  // Copies what is left up to length; 0 bytes at or past the end. 0xE100FFF9 for a null
  // buffer with a non-zero length.
  DWORD Read(void* buffer, DWORD length, DWORD* read) override;
  BOOL HasMore() override { return m_pData && m_dwPosition < m_dwSize ? TRUE : FALSE; }

 private:
  const BYTE* m_pData;
  DWORD m_dwSize;
  DWORD m_dwPosition = 0;
};
