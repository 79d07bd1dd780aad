// CqemStringArray: one block of strings, its count checked at construction.
#include "core/base/string_array.h"

#include "core/base/exception.h"

#include <new>

namespace {
constexpr DWORD kMaxCount = 255;
}

CqemStringArray::CqemStringArray(DWORD count)
    : m_dwCount(count <= kMaxCount ? count : throw CqemException(QEM_E_INVALID_PARAMETER)),
      m_strings(std::make_unique<CqemString[]>(count)) {}

DWORD CqemStringArray::Assign(const CqemStringArray& other) noexcept {
  if (&other == this) return 0;
  // Built aside and swapped in, so a copy that runs out of memory leaves this array as it was.
  std::unique_ptr<CqemString[]> strings(new (std::nothrow) CqemString[other.m_dwCount]);
  if (!strings) return QEM_E_MEMORY;
  for (DWORD i = 0; i < other.m_dwCount; ++i) {
    const CqemString& source = other.m_strings[i];
    if (source.GetLength() &&
        !CqemSucceeded(strings[i].SetBytes(source.GetData(), source.GetLength())))
      return QEM_E_MEMORY;
  }
  m_strings = std::move(strings);
  m_dwCount = other.m_dwCount;
  return QEM_S_OK;
}
