// Length of a DER element and its encoding.
#include "core/base/der_length.h"

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "platform/os/file.h"

// Bytes needed for the big-endian form of a non-zero 32-bit word: 1 to 4.
static DWORD WordBytes(DWORD value) {
  if (value < 0x100) return 1;
  if (value < 0x10000) return 2;
  if (value < 0x1000000) return 3;
  return 4;
}

DWORD CqemDerLength::GetEncodedSize() const {
  if (m_dwHigh == 0) return m_dwLow < 0x80 ? 1 : 1 + WordBytes(m_dwLow);
  return 1 + WordBytes(m_dwHigh) + 4;
}

DWORD CqemDerLength::Encode(CqemString& out) const {
  const DWORD size = GetEncodedSize();
  const DWORD rc = out.Allocate(size);
  if (rc != 1) return rc;
  BYTE* p = out.GetData();
  if (size == 1) {
    p[0] = static_cast<BYTE>(m_dwLow);
    return 1;
  }
  p[0] = static_cast<BYTE>(0x80 | (size - 1));
  const ULONGLONG value = GetValue();
  for (DWORD i = 1; i < size; ++i) p[i] = static_cast<BYTE>(value >> (8 * (size - 1 - i)));
  return 1;
}

DWORD CqemDerLength::WriteToFile(HANDLE file) const {
  CqemString bytes;
  const DWORD rc = Encode(bytes);
  if (rc != 1) return rc;
  DWORD written = 0;
  if (!WriteFile(file, bytes.GetData(), bytes.GetLength(), &written, nullptr) ||
      written != bytes.GetLength())
    return CqemLastErrorStatus();
  return 1;
}
