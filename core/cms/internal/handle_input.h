// The byte stream over a file handle that stays its owner's: nothing here closes it.
#pragma once

#include "core/der/a1_input.h"
#include "platform/os/types.h"

namespace qem::cms {

class HandleInput final : public CqemA1Input {
 public:
  // Takes the size now; a handle that is not a file leaves the input unusable (size 0, every
  // call 0xE100FFFC).
  explicit HandleInput(HANDLE file) noexcept;

  bool IsUsable() const noexcept { return m_bUsable; }
  DWORD GetSize() override { return m_dwSize; }
  DWORD Seek(LONG offset, DWORD origin) override;
  DWORD Tell(DWORD* position) override;
  DWORD Read(void* buffer, DWORD count, DWORD* read) override;
  BOOL HasMore() override;

 private:
  HANDLE m_hFile;
  DWORD m_dwSize = 0;
  bool m_bUsable = false;
};

}  // namespace qem::cms
