// CqemCertList: the owning list of certificates; two are the same when their DER images are equal.
#pragma once

#include <memory>

#include "core/base/mem_buffer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemCertificate;
class CqemString;
class CqemStringList;
class CqemVerifyFileJob;

// The list deletes its certificates from the last one down. Lists are walked from the last
// certificate to the first unless an operation says otherwise.
class CqemCertList {
 public:
  CqemCertList();
  CqemCertList(const CqemCertList&) = delete;
  CqemCertList& operator=(const CqemCertList&) = delete;
  virtual ~CqemCertList();

  void DeleteAll() noexcept;
  DWORD GetCount() const noexcept { return m_certificates.GetCount(); }
  // The certificate at index (still the list's), null past the end.
  CqemCertificate* GetAt(DWORD index) const noexcept {
    return index < m_certificates.GetCount() ? m_certificates[index].get() : nullptr;
  }

  // Appends without the duplicate test: 0x21000001. Throws std::bad_alloc (the certificate is
  // then deleted).
  DWORD Add(std::unique_ptr<CqemCertificate> certificate);

  // The merge rule: the last listed certificate with the same DER image, when there is one,
  // keeps its kind and trust level when it has a kind (or the offered one has none) and its
  // level is at least the offered one; otherwise it takes the offered kind and level and a copy
  // of the offered trust attributes (taken from the last down, so they stand reversed). Either
  // way the offered certificate is deleted and 0 returned. Without a same certificate it is
  // appended: 0x21000001, or 0xE100FFFA when memory runs out (the certificate is deleted).
  DWORD AddUnique(std::unique_ptr<CqemCertificate> certificate) noexcept;
  // The merge rule with a copy of the certificate appended (the caller keeps its own):
  // 0 when listed, 0x21000001 when added, 0xE100FFFF when the copy cannot be made.
  DWORD AddCopyUnique(const CqemCertificate& certificate) noexcept;

  // Index of the last certificate with the same DER image; -1 when none.
  LONG FindLastMatch(const CqemCertificate& certificate) const noexcept;
  // 1 when a certificate with the same DER image is listed, else 0.
  DWORD Contains(const CqemCertificate& certificate) const noexcept {
    return FindLastMatch(certificate) >= 0 ? 1 : 0;
  }

  // Removes the certificate at index, moving the later ones down: 1 with it handed to out
  // (deleted without out), -1 for an index outside the list.
  LONG RemoveAt(LONG index, std::unique_ptr<CqemCertificate>* out = nullptr) noexcept;

  // Recomputes every trust level, from the last certificate to the first: a certificate takes
  // the highest level its issuers reach (their lists merged first, recursively), then the level
  // of any equal anchor (same DER image) that stands strictly higher, together with a copy of
  // that anchor's trust attributes. anchors may be null (every level then becomes 0). Returns
  // the highest level in the list after the merge, 0 for an empty list.
  BYTE MergeTrustLevels(const CqemCertList* anchors) noexcept;

  // ---- whole lists, streams and images (cert_list_ops.cpp)

  // Every certificate of other (last to first) through the merge rule against the certificates
  // listed before the call, absent ones appended as copies: 1, or 0 for a null list.
  DWORD AddAllUnique(const CqemCertList* other) noexcept;
  // The certificates of the SEQUENCE OF Certificate under cursor, each through AddUnique
  // (an element that does not decode is taken in all the same). The stream is left behind the
  // outer element. 1.
  DWORD ReadFromStream(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;
  // Writes every DER image, first to last, to the open handle: 1, or the status of the first
  // write that fails (the later images are then not written).
  DWORD WriteDerToHandle(HANDLE handle) const noexcept;

  // 1 when a certificate of this list has the same DER image as one of other, else 0.
  DWORD SharesCertificateWith(const CqemCertList* other) const noexcept;
  // For each certificate of other, the last same certificate here is removed and deleted (at
  // most one each; other may be this list, which then becomes empty). 0.
  DWORD RemoveAll(const CqemCertList* other) noexcept;
  // out becomes the DER images of all certificates in list order, one after the other: 1;
  // 0xE100FFFA without memory (out then empty).
  DWORD GetDerImages(CqemString& out) const noexcept;
  // The trust attributes (each list from its last entry down) of every certificate whose trust
  // level is level, here and in the issuer lists below, recursively, added to out (an equal
  // entry is kept once). The count of out.
  DWORD CollectTrustAttributes(BYTE level, CqemStringList& out) const noexcept;
  // The first certificate (list order) whose IssuerAndSerialNumber equals image: 0x21000001
  // with it in *out (still the list's); 0 and null when none (or out is null).
  DWORD FindByIssuerAndSerial(const CqemString& image, CqemCertificate** out) const noexcept;

  // ---- loading (cert_list_load.cpp)

  // Certificate files are named *.cer, *.crt, *.der or *.b64 (compared in lower case) and hold
  // DER, PEM or base64 text; archives are named *.zip. A loaded certificate keeps the kind its
  // decoding gave it, else it gets kind; it always gets level as its trust level.

  // One certificate file through the merge rule, or an archive through LoadFromZip: 0x21000001
  // when taken in (added or merged), 0xE100FFFC for a null path or another name ending, the
  // file's read failure, 0 when it does not decode.
  DWORD LoadFile(const char* path, BYTE kind, BYTE level) noexcept;
  // Every certificate file (merge rule) and archive (LoadFromZip) directly in folder ('/' or
  // '\' at its end optional); other entries, and files that do not read or decode, are
  // skipped. 0x21000001; the listing's failure status when the folder cannot be listed.
  DWORD LoadFolder(const char* folder, BYTE kind, BYTE level) noexcept;
  // The certificate files of the archive (stored or deflated entries) appended without the
  // duplicate test, so an archive that holds a listed certificate lists it again. Entries that
  // do not extract or decode are skipped. The archive's open result: a failure status for a
  // file that cannot be opened, positive for one that is no archive (nothing added).
  DWORD LoadFromZip(const char* path, BYTE kind, BYTE level) noexcept;

  // ---- trust anchors and trust lists: core/trust/trust_anchors.h and trust_list_import.h

  // The current user's system store name (CryptoAPI) through the merge rule, each certificate
  // with level as its trust level, its simple display name as friendly name and the store
  // key's provider data. Filters, in this order: a certificate whose usage bits (all without an
  // enhanced-key-usage property; else client authentication 0x1000, smart-card logon 0x2000,
  // e-mail protection 0x30000 for an exchange and 0x100 for a signature key) miss usageMask is
  // dropped; with flag bits 1 or 2 only a key kind (key-type property, else the usage class)
  // sharing them is kept; otherwise, a certificate without key container is dropped under flag
  // 0x80000000, one with a container kept when provider is null or names its provider exactly.
  // 1; the last-error status, the list unchanged, when the store cannot be opened.
  DWORD LoadFromSystemStore(const char* storeName, const char* provider, DWORD usageMask,
                            DWORD flags, BYTE level) noexcept;

  // Appends the certificates of an open CryptoAPI store (an HCERTSTORE) with their key provider
  // data (provider, container, provider type, key kind). Usage bits from the
  // enhanced-key-usage property: client authentication 16, smart-card logon 32, e-mail
  // protection 0x30000 for an exchange key and 1 for a signature key; all bits without the
  // property. A certificate whose bits miss usageMask is left out, so is one whose key
  // kind is not in a keySpecMask other than 0, and one whose DER image is listed already
  // (the listed entry stays). category, when not 0, becomes the kind. 1; the last-error status
  // for a null store.
  DWORD AddStoreCertificates(void* store, DWORD usageMask, DWORD keySpecMask,
                             BYTE category) noexcept;

 private:
  CqemMemBuffer<std::unique_ptr<CqemCertificate>> m_certificates;
};
