// CqemTimeStampTokenList: tokens kept once each, compared by their stored image.
#include "core/timestamp/time_stamp_token_list.h"

#include "core/timestamp/time_stamp_token.h"

// Tokens are owned here and a new one is appended only when the search finds no equal image, so an
// index stays valid until the whole list is emptied.
CqemTimeStampTokenList::CqemTimeStampTokenList() = default;
CqemTimeStampTokenList::~CqemTimeStampTokenList() { DeleteAll(); }

DWORD CqemTimeStampTokenList::AddUnique(std::unique_ptr<CqemTimeStampToken> token) {
  if (!token || IndexOf(*token) >= 0) return 0;
  m_tokens.push_back(std::move(token));
  return 1;
}

LONG CqemTimeStampTokenList::IndexOf(const CqemTimeStampToken& token) const noexcept {
  // The i-- > 0 test lets the unsigned index stop after 0: three tokens are visited as 2, 1, 0,
  // and an empty list goes straight to -1.
  for (size_t i = m_tokens.size(); i-- > 0;)
    if (m_tokens[i]->m_image.GetLength() == token.m_image.GetLength() &&
        m_tokens[i]->m_image.IsEqual(token.m_image))
      return static_cast<LONG>(i);
  return -1;
}

CqemTimeStampToken* CqemTimeStampTokenList::GetAt(DWORD index) const noexcept {
  return index < m_tokens.size() ? m_tokens[index].get() : nullptr;
}

void CqemTimeStampTokenList::DeleteAll() noexcept {
  while (!m_tokens.empty()) m_tokens.pop_back();
}
