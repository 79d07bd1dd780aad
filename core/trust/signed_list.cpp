// The signed lists and containers of the trust-list folder read as CMS SignedData.
#include "core/trust/internal/signed_list.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/cms_content.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"

namespace qem::trust {

// Empties out, loads the image and lets the digests and signatures pass before anything is copied;
// then it takes the first signer's image, the content and, last, the certificates themselves.
DWORD ReadSignedList(const CqemString& image, SignedList& out) noexcept {
  out.content.Free();
  out.certificates.DeleteAll();
  out.signerDer.Free();
  try {
    CqemSignedData document;
    if (document.LoadMemory(image.GetData(), image.GetLength()) != QEM_S_OK) return 0;
    // Read from memory, an attached content is always held there; a detached one signs nothing here.
    if (document.m_content.m_bKind != CqemCmsContent::kMemory) return 0;
    if (!document.CheckMessageDigests() || !document.VerifySignatures()) return 0;

    const CqemSignerInfo* first = document.m_signerInfos.GetSigner(0);
    CqemCertificate* signer = nullptr;
    if (!first ||
        document.m_certificates.FindByIssuerAndSerial(first->m_sidDer, &signer) != QEM_S_OK ||
        !signer)
      return 0;
    // signer was found in the document's own set, so its image is copied before the loop below
    // empties that set.
    if (out.signerDer.SetBytes(signer->m_der.GetData(), signer->m_der.GetLength()) != 1) return 0;
    const CqemString& data = document.m_content.m_data;
    // Empty content is valid and skips SetBytes; out.content is then still empty from the Free
    // above.
    if (data.GetLength() && out.content.SetBytes(data.GetData(), data.GetLength()) != 1) return 0;

    while (document.m_certificates.GetCount()) {
      std::unique_ptr<CqemCertificate> certificate;
      // Taking index 0 each time keeps the file's order and moves ownership over; a failure midway
      // leaves out partly filled.
      if (document.m_certificates.RemoveAt(0, &certificate) != 1) return 0;
      if (out.certificates.Add(std::move(certificate)) != QEM_S_OK) return 0;
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace qem::trust
