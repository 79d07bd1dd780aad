// CqemStringArray: one block of strings, its count checked at construction.
#include "core/base/string_array.h"

#include "core/base/exception.h"

namespace {
constexpr DWORD kMaxCount = 255;
}

CqemStringArray::CqemStringArray(DWORD count)
    : m_dwCount(count <= kMaxCount ? count : throw CqemException(QEM_E_INVALID_PARAMETER)),
      m_strings(std::make_unique<CqemString[]>(count)) {}
