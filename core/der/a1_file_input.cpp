// The byte stream over a file.
#include "core/der/a1_file_input.h"

#include "core/base/file.h"
#include "core/base/result_codes.h"

CqemA1FileInput::CqemA1FileInput(const char* name) {
  m_name.SetText(name);
  auto file = std::make_unique<CqemFile>();
  if (!name || file->Open(name, 0) != QEM_S_OK) return;
  m_owned = std::move(file);
  m_pFile = m_owned.get();
  if (UpdateSize() != QEM_S_OK) {
    m_owned.reset();
    m_pFile = nullptr;
  }
}

CqemA1FileInput::CqemA1FileInput(CqemFile& file) : m_pFile(&file) { UpdateSize(); }

CqemA1FileInput::~CqemA1FileInput() = default;

DWORD CqemA1FileInput::UpdateSize() {
  m_dwSize = 0;
  if (!m_pFile) return QEM_E_INVALID_PARAMETER;
  DWORD size = 0;
  const DWORD rc = m_pFile->GetSize(&size);
  if (rc == QEM_S_OK) m_dwSize = size;
  return rc;
}

DWORD CqemA1FileInput::Seek(LONG offset, DWORD origin) {
  if (!m_pFile) return QEM_E_INVALID_PARAMETER;
  return m_pFile->Seek(offset, static_cast<int>(origin), nullptr);
}

DWORD CqemA1FileInput::Tell(DWORD* position) {
  if (!m_pFile) return QEM_E_INVALID_PARAMETER;
  return m_pFile->GetPosition(position);
}

DWORD CqemA1FileInput::Read(void* buffer, DWORD count, DWORD* read) {
  if (!m_pFile) {
    if (read) *read = 0;
    return QEM_E_INVALID_PARAMETER;
  }
  return m_pFile->Read(buffer, count, read);
}

BOOL CqemA1FileInput::HasMore() {
  DWORD position = 0;
  return m_pFile && m_pFile->IsOpen() && m_pFile->GetPosition(&position) == QEM_S_OK &&
                 position < m_dwSize
             ? TRUE
             : FALSE;
}
