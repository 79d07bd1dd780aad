// CqemException: the one exception class of the signature side, made from a text or a code.
//
// Thrown inside the libraries only; every exported entry point turns it into its code.
#pragma once

#include <exception>
#include <string>

#include "core/base/result_codes.h"

class CqemException : public std::exception {
 public:
  enum Kind : int { kText = 1, kCode = 2 };

  // Kind 1: carries a copy of the text and the code 0xE100FFFF. A null text carries none.
  explicit CqemException(const char* text);
  // Kind 2: carries the code and no text.
  explicit CqemException(DWORD code) noexcept;

  // The text, or an empty text for an exception made from a code.
  const char* what() const noexcept override;
  DWORD GetCode() const noexcept { return m_dwCode; }
  int GetKind() const noexcept { return m_nKind; }

 private:
  std::string m_message;
  DWORD m_dwCode;
  int m_nKind;
};
