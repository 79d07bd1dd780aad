// The byte stream over a file, so large signed documents are read element by element.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/der/a1_input.h"
#include "platform/os/types.h"

class CqemFile;

class CqemA1FileInput final : public CqemA1Input {
 public:
  // Opens the file for reading and takes its size; when either fails the input has no file
  // and size 0 (Seek, Tell and Read then give 0xE100FFFC).
  explicit CqemA1FileInput(const char* name);
  // Reads an open file that stays the caller's; the size is taken now.
  explicit CqemA1FileInput(CqemFile& file);
  ~CqemA1FileInput() override;

  DWORD GetSize() override { return m_dwSize; }
  DWORD Seek(LONG offset, DWORD origin) override;
  DWORD Tell(DWORD* position) override;
  DWORD Read(void* buffer, DWORD count, DWORD* read) override;
  BOOL HasMore() override;
  const CqemString& GetName() const override { return m_name; }

  // Reads the file's size again: 0x21000001; on failure the size becomes 0; 0xE100FFFC (size
  // 0) without a file.
  DWORD UpdateSize();

 private:
  CqemString m_name;
  std::unique_ptr<CqemFile> m_owned;  // the file this input opened itself
  CqemFile* m_pFile = nullptr;
  DWORD m_dwSize = 0;
};
