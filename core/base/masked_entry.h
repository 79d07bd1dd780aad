// CqemMaskedEntry: the logic of the PIN entry field; the text typed stays hidden behind '*'.
#pragma once

#ifndef QEM_CONNECTOR_BUILD

#include <string>

#include "platform/os/types.h"

// The widget feeds key and character events; the shown text and caret go back to it. The
// hidden text is wiped when cleared or destroyed, never logged.
class CqemMaskedEntry final {
 public:
  CqemMaskedEntry() = default;
  CqemMaskedEntry(const CqemMaskedEntry&) = delete;
  CqemMaskedEntry& operator=(const CqemMaskedEntry&) = delete;
  ~CqemMaskedEntry() { Clear(); }

  // The key handling that precedes a character marks it for handling.
  void MarkForHandling() noexcept { m_bMarked = true; }

  // Appends a marked character to the hidden text and one '*' to the shown text, puts the
  // caret at the end and clears the mark; true when handled. Unmarked characters are left alone.
  bool OnChar(char ch);

  // Backspace: wipes the last hidden character and drops one '*'; false when the text is empty.
  bool OnBackspace() noexcept;

  const std::string& GetShownText() const noexcept { return m_sShown; }
  const std::string& GetHiddenText() const noexcept { return m_sHidden; }
  // Caret position (selection start and end) after the last handled character.
  DWORD GetCaret() const noexcept { return static_cast<DWORD>(m_sShown.size()); }

  // Wipes both texts.
  void Clear() noexcept;

 private:
  std::string m_sHidden;
  std::string m_sShown;
  bool m_bMarked = false;
};

#endif  // QEM_CONNECTOR_BUILD
