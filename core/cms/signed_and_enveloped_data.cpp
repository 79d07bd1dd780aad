// CqemSignedAndEnvelopedData: reading from a stream and writing with the encrypted digests.
#include "core/cms/signed_and_enveloped_data.h"

#include <memory>
#include <new>
#include <utility>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/internal/der_writer.h"
#include "core/cms/internal/signer_tail.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/signer_info.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_file_input.h"

namespace {

// Parses a signed and enveloped message from a stream into public members and rebuilds it from
// them as DER. Reading walks nested cursors from the outer SEQUENCE down to the field list and
// fills the members in stream order, leaving the tail of certificates and signers to a shared
// helper. Writing first lends the caller's encrypted digests to the signers, then encodes the
// parts in memory from the inside out, and touches the file handle only once the document is
// complete. The exchange object has to live through the signer encoding and undoes the loan on
// every way out.
constexpr BYTE kSignedAndEnvelopedOid[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                             0xF7, 0x0D, 0x01, 0x07, 0x04};

// Puts the encrypted digests in the signers' places and takes them out again at the end.
class SignatureExchange final {
 public:
  SignatureExchange(CqemSignerInfoList& signers, const CqemString* digests)
      : m_signers(signers), m_digests(digests) {}
  SignatureExchange(const SignatureExchange&) = delete;
  SignatureExchange& operator=(const SignatureExchange&) = delete;
  // Also runs when WriteDer leaves by bad_alloc. It swaps back just the first m_dwSwapped signers,
  // so a Swap that stopped halfway is undone exactly as far as it got.
  ~SignatureExchange() {
    for (DWORD i = 0; i < m_dwSwapped; ++i)
      std::swap(m_signers.GetSigner(i)->m_signature, m_saved[i]);
  }
  // 0x21000001, or 0xE100FFFF when a signer cannot be fetched (nothing stays exchanged).
  DWORD Swap() {
    // The digest array needs at least this many entries; WriteDer compares the two counts before
    // it builds this object.
    const DWORD count = m_signers.GetCount();
    m_saved = std::make_unique<CqemString[]>(count);
    for (DWORD i = 0; i < count; ++i) {
      CqemSignerInfo* signer = m_signers.GetSigner(i);
      if (!signer) return QEM_E_EXCEPTION;
      // Copying before swapping leaves the caller's array unchanged and ends with the signer's own
      // signature in m_saved[i]. If the copy throws, this signer has not been touched yet.
      m_saved[i] = m_digests[i];
      std::swap(signer->m_signature, m_saved[i]);
      // Counted only after the swap: with three signers and a null at index 2, the count stands at
      // 2 and the destructor restores indexes 0 and 1.
      m_dwSwapped = i + 1;
    }
    return QEM_S_OK;
  }

 private:
  CqemSignerInfoList& m_signers;
  const CqemString* m_digests;
  std::unique_ptr<CqemString[]> m_saved;
  DWORD m_dwSwapped = 0;
};

}  // namespace

// Running out of memory gives 0 just like a mismatch, and members filled before the failure keep
// what they read.
DWORD CqemSignedAndEnvelopedData::ReadDer(CqemA1Input& input, CqemA1Cursor& cursor) {
  using qem::cms::Inside;
  try {
    if (cursor.ReadNext(input) != 0x30) return 0;
    CqemA1Cursor outer = Inside(cursor);
    CqemString type;
    if (outer.ReadNext(input) != 0x06 || outer.GetTlv(input, type) != QEM_S_OK ||
        type.IsEqualBytes(kSignedAndEnvelopedOid, sizeof kSignedAndEnvelopedOid) == 0)
      return 0;
    if (outer.ReadNext(input) != 0xA0) return 0;
    CqemA1Cursor explicitTag = Inside(outer);
    if (explicitTag.ReadNext(input) != 0x30) return 0;
    CqemA1Cursor field = Inside(explicitTag);
    if (field.ReadNext(input) != 0x02 || m_version.ReadFromStream(input, field) == 0) return 0;
    // Either tag is accepted here, while WriteDer writes 0x31 whichever was read.
    const LONG recipients = field.ReadNext(input);
    if ((recipients != 0x31 && recipients != 0x30) || field.m_bIndefinite) return 0;
    if (m_recipientInfos.ReadFromStream(input, field) == 0) return 0;
    // Only the SET's content is kept, without its header; WriteDer puts the 0x31 header back
    // around it.
    if (field.ReadNext(input) != 0x31 || field.m_bIndefinite ||
        field.GetContent(input, m_digestAlgorithms) != QEM_S_OK)
      return 0;
    if (field.ReadNext(input) != 0x30 || field.m_bIndefinite ||
        m_encryptedContentInfo.ReadFromStream(input, field) != 1)
      return 0;
    return qem::cms::ReadCertificatesAndSigners(input, field, m_certificates, m_signerInfos);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DWORD CqemSignedAndEnvelopedData::LoadFile(const char* fileName) {
  CqemFile file;
  const DWORD opened = file.Open(fileName, 0);
  if (opened != QEM_S_OK) return opened;
  CqemA1FileInput input(file);
  CqemA1Cursor cursor;
  return ReadDer(input, cursor);
}

DWORD CqemSignedAndEnvelopedData::WriteDer(HANDLE file, BOOL detached,
                                           const CqemString* encryptedDigests, DWORD digestCount) {
  using namespace qem::cms;
  // Swap indexes the digests by signer, so the counts must agree. A null array passes only when
  // there are no signers.
  if (digestCount != m_signerInfos.GetCount() || (digestCount > 0 && !encryptedDigests))
    return QEM_E_INVALID_PARAMETER;
  try {
    SignatureExchange exchange(m_signerInfos, encryptedDigests);
    DWORD r = exchange.Swap();
    if (r != QEM_S_OK) return r;

    CqemString version;
    CqemDerInteger copy = m_version;
    if (copy.Encode(version) != 1) return QEM_E_MEMORY;
    CqemString recipients;
    CqemString signers;
    if (m_recipientInfos.EncodeDer(recipients) != QEM_S_OK) return QEM_E_MEMORY;
    // Must follow Swap, because the signatures encoded here are to be the lent digests. Both 1 and
    // 0x21000001 count as success for this call.
    r = m_signerInfos.EncodeDer(signers);
    if (r != 1 && r != QEM_S_OK) return r;

    const BYTE present = m_encryptedContentInfo.m_bContentPresent;
    if (detached) m_encryptedContentInfo.m_bContentPresent = 0;
    CqemString content;
    r = m_encryptedContentInfo.EncodeDer(content, 0);
    m_encryptedContentInfo.m_bContentPresent = present;
    if (r != 1) return r;

    CqemString body;
    // From here on 1 is the success value and each step runs only while r is 1, so the first
    // failure skips the rest and is what gets returned.
    r = AppendBytes(body, version);
    if (r == 1) r = AppendElement(body, 0x31, recipients);
    if (r == 1) r = AppendElement(body, 0x31, m_digestAlgorithms);
    if (r == 1) r = AppendBytes(body, content);
    // Without certificates the [0] element is left out altogether instead of being written empty.
    if (r == 1 && m_certificates.GetCount() > 0) {
      CqemString certificates;
      for (DWORD i = 0; r == 1 && i < m_certificates.GetCount(); ++i)
        r = AppendBytes(certificates, m_certificates.GetAt(i)->m_der);
      if (r == 1) r = AppendElement(body, 0xA0, certificates);
    }
    if (r == 1) r = AppendElement(body, 0x31, signers);
    CqemString sequence;
    if (r == 1) r = AppendElement(sequence, 0x30, body);
    CqemString contentInfo;
    if (r == 1) r = contentInfo.SetBytes(kSignedAndEnvelopedOid, sizeof kSignedAndEnvelopedOid);
    if (r == 1) r = AppendElement(contentInfo, 0xA0, sequence);
    CqemString document;
    if (r == 1) r = AppendElement(document, 0x30, contentInfo);
    if (r != 1) return r;
    // First use of the file handle: an encoding failure above returns with nothing written.
    HandleWriter writer(file);
    writer.Write(document);
    return writer.GetResult();
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}
