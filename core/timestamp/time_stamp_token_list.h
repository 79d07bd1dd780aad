// CqemTimeStampTokenList: an owning list of time-stamp tokens, one per DER image.
#pragma once

#include <memory>
#include <vector>

#include "platform/os/types.h"

class CqemTimeStampToken;

class CqemTimeStampTokenList final {
 public:
  CqemTimeStampTokenList();
  CqemTimeStampTokenList(const CqemTimeStampTokenList&) = delete;
  CqemTimeStampTokenList& operator=(const CqemTimeStampTokenList&) = delete;
  ~CqemTimeStampTokenList();

  // Takes the token over unless one with the same image is listed (then it is deleted): 1 when
  // appended, 0 when dropped. Throws std::bad_alloc.
  DWORD AddUnique(std::unique_ptr<CqemTimeStampToken> token);
  // The highest index of a token with the same image, -1 when none.
  LONG IndexOf(const CqemTimeStampToken& token) const noexcept;

  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_tokens.size()); }
  // The token at index (still the list's), null past the end.
  CqemTimeStampToken* GetAt(DWORD index) const noexcept;
  // Deletes the tokens from the last one down.
  void DeleteAll() noexcept;

 private:
  std::vector<std::unique_ptr<CqemTimeStampToken>> m_tokens;
};
