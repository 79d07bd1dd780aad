// The algorithm catalogue Data\qemAlgCat.ini: which hash and signature algorithms (and key
// sizes) are suitable for which use, period by period, and from which date they no longer are.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// Made per verification step and opened on construction; the file is read on every query.
class CqemAlgorithmCatalogue {
 public:
  CqemAlgorithmCatalogue() noexcept { Open(); }

  // path := library folder + "Data/qemAlgCat.ini". 0x21000001 when the data-file checker
  // accepts it; otherwise the catalogue stays closed and every check answers 0xE100F000.
  DWORD Open() noexcept;
  [[nodiscard]] bool IsOpen() const noexcept { return m_state == QEM_S_OK; }

  // "Description" and "Version" of section "General": 0x21000001 when both are present, else
  // 0xE100FFFF.
  DWORD GetDescription(CqemString& description, CqemString& version) const noexcept;

  // Whether algorithmKey is suitable for the use bits in the period in force of profileId (or
  // of its parent: the id without its last component). 0x21000001 with the outputs unchanged
  // when suitable; when not, unsuitable := -1 and date := the "Date" of the first listed period
  // in which it is unsuitable, unless date already holds a smaller non-empty text. 0 when the
  // profile is missing; 0xE100FFFF when a period or date the chain needs is missing.
  DWORD CheckHash(LONG& unsuitable, CqemString& date, const char* profileId,
                  const char* algorithmKey, DWORD use) const noexcept;
  // The same, applying the RSA and elliptic-curve key conditions to publicKey
  // (SubjectPublicKeyInfo).
  DWORD CheckSignature(LONG& unsuitable, CqemString& date, const char* profileId,
                       const char* algorithmKey, DWORD use,
                       const CqemString& publicKey) const noexcept;

 private:
  DWORD Check(LONG& unsuitable, CqemString& date, const char* profileId, const char* algorithmKey,
              DWORD use, const CqemString* publicKey) const noexcept;
  [[nodiscard]] bool Suitable(const char* period, const char* algorithmKey, DWORD use,
                              const CqemString* publicKey) const noexcept;

  CqemString m_path;
  DWORD m_state = 0;
};
