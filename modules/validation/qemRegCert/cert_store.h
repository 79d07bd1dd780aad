// CqemCertStore: one open certificate store of the registration ("CA", "My", "SPC" of the current
// user), the certificate contexts it found and the card certificates it adds with their key
// link to the provider "Quillbox CSP". Everything it opened or found is freed with it.
#pragma once

#include <string>
#include <vector>

#include "modules/validation/qemRegCert/reg_cert_entry.h"
#include "platform/certstore/cert_store.h"

class CqemCertStore final {
 public:
  enum class Kind { CA = 0, My = 1, Spc = 3 };

  CqemCertStore() = default;
  ~CqemCertStore();
  CqemCertStore(const CqemCertStore&) = delete;
  CqemCertStore& operator=(const CqemCertStore&) = delete;

  // 0x21000001 (also when already open), 0xE100FFFF when the store cannot be opened.
  DWORD Open(Kind kind) noexcept;
  DWORD Close() noexcept;
  bool IsOpen() const noexcept { return m_store != nullptr; }

  // The store's copy of the certificate (the same encoding), or null; "My" is opened when
  // nothing is. The context stays the object's until FreeFound or the object goes.
  PCCERT_CONTEXT FindExisting(const std::string& der) noexcept;
  void FreeFound(PCCERT_CONTEXT context) noexcept;
  // Whether a found copy has a key-provider link.
  static bool HasKeyProvInfo(PCCERT_CONTEXT context) noexcept;

  // Adds the entry's certificate: a copy of the same certificate and any certificate linked
  // to the same container go first; a container gives the key link ("Quillbox CSP", type 1,
  // key kind by usage class) and the extended-key-usage property of the card profile. 1 when
  // added, 0 when not (a DER image that is neither a certificate nor a userCertificate value
  // holding one, a context that cannot be made, a refused add), 0xE100FFF2 without an open
  // store.
  DWORD AddCardCertificate(const CqemRegCertEntry& entry);
  // Deletes the store's copy of the certificate: true when one was deleted.
  bool Delete(const std::string& der) noexcept;

 private:
  HCERTSTORE m_store = nullptr;
  std::vector<PCCERT_CONTEXT> m_found;
};

// The certificate inside a DER image: the image when it is a SEQUENCE, the SEQUENCE behind the
// userCertificate OID (2.5.4.36) when it is one; empty otherwise.
std::string CqemCardCertificateDer(const std::string& image);
