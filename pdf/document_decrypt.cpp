// CPDFDoc: strings and streams of an encrypted document turned into plain text through the kit.
#include "pdf/dictionary.h"
#include "pdf/document.h"
#include "pdf/reference.h"
#include "pdf/secure_api.h"
#include "pdf/trailer.h"

void CPDFDoc::AdoptSecurityHandle(DWORD object) {
  if (object == m_securityHandle) return;
  ReleaseSecurityHandle();
  m_securityHandle = object;
}

bool CPDFDoc::DecryptValue(int number, int generation, std::string& bytes, bool stream) {
  if (number <= 0 || bytes.empty() || m_securityHandle == 0 || !IsEncrypted()) return false;
  // The security handler's own dictionary is never encrypted.
  CPDFvItem* encrypt = m_trailer ? m_trailer->GetDictionary()->Get("/Encrypt", false) : nullptr;
  if (encrypt && encrypt->ItemType() == PDF_ITEM_INDIRECT && encrypt->ObjectNumber() == number) return false;
  return CqemSecureApi::Instance().Decrypt(m_securityHandle, number, generation, bytes, stream);
}
