// CqemCspHash: a hash object of the provider. It keeps the bytes it was fed in memory (the
// verification reads them again), computes SHA-1, RIPEMD-160 or SHA-256 when finalized, or
// takes its value from outside (HP_HASHVAL; always so for CALG_SSL3_SHAMD5), and gives the
// PKCS#1 DigestInfo the card signs.
#pragma once

#include <string>

#include "platform/certstore/crypt_provider.h"
#include "platform/os/handles.h"
#include "platform/os/win_errors.h"

namespace csp {

class CqemCspHash final : public platform::HandleObject {
 public:
  // An object of the algorithm; CALG_SSL3_SHAMD5 starts with valueSet and 36 bytes of value
  // length. 0 for an algorithm CPCreateHash accepts, else its refusal: NTE_BAD_ALGID for MD5,
  // which the provider never signs (the kernel signs no MD5), E_NOTIMPL for an unknown id.
  static DWORD Refusal(ALG_ID algorithm) noexcept;
  explicit CqemCspHash(ALG_ID algorithm);
  ~CqemCspHash() override;

  // Adds data: TRUE, or NTE_BAD_ALGID for an algorithm the object does not compute (the bytes are
  // kept for the verification all the same).
  DWORD Feed(const BYTE* data, DWORD length);
  bool Finalized() const noexcept { return m_finalized; }
  // Computes the value unless it was set from outside; later feeding does not change it.
  void Finalize();
  // HP_HASHVAL set: finalizes and takes the value's length of bytes.
  void SetValue(const BYTE* data);
  // The DigestInfo (prefix and value), or the raw 36 bytes of CALG_SSL3_SHAMD5; empty for an
  // algorithm without a prefix.
  std::string DigestInfo() const;

  ALG_ID Algorithm() const noexcept { return m_algorithm; }
  const std::string& Value() const noexcept { return m_value; }
  const std::string& Message() const noexcept { return m_message; }
  bool ValueSet() const noexcept { return m_valueSet; }

 private:
  ALG_ID m_algorithm = 0;
  std::string m_message;  // every byte fed, in order
  std::string m_value;
  bool m_valueSet = false;
  bool m_finalized = false;
  DWORD m_valueLength = 0;
};

}  // namespace csp
