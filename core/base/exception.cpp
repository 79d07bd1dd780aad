// CqemException: text or code, nothing else.
#include "core/base/exception.h"

CqemException::CqemException(const char* text)
    : m_message(text ? text : ""), m_dwCode(QEM_E_EXCEPTION), m_nKind(kText) {}

CqemException::CqemException(DWORD code) noexcept : m_dwCode(code), m_nKind(kCode) {}

const char* CqemException::what() const noexcept { return m_message.c_str(); }
