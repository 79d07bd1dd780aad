// Trust anchors: the certificate-supply module's job or the local sources, and the trust lists.
#include "core/trust/trust_anchors.h"

#include <memory>
#include <new>
#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/module_job_run.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "core/base/der_cursor.h"
#include "core/ident/data_files.h"
#include "core/trust/local_anchor_cache.h"
#include "core/trust/trust_list_file.h"
#include "core/trust/trust_list_import.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"
#include "platform/os/handles.h"

namespace {

// Fills a certificate list with trust anchors, either by handing it to the supply module's job or
// from local folders, system stores and signed trust lists. CqemInitTrustAnchors chooses: a loaded
// module wins, otherwise the options give the folders and the shared CqemLocalAnchorCache does the
// loading. Lists cross to a module as 32-bit handle tokens, which the Find functions turn back
// into pointers. A trust list counts only if its signer's certificate verifies with the root key
// file. The module pointer is one process-wide slot, read afresh on each call.
CqemModule*& SupplyModule() noexcept {
  static CqemModule* module = nullptr;
  return module;
}

// The certificate-supply module's job 0: the anchor list as item 1, extra (or 0) as item 2.
DWORD RunSupplyJob(CqemModule& module, CqemCertList& list, CqemCertList* extra, DWORD flags) {
  if (!module.m_bLoaded) return QEM_E_MODULE_INCOMPLETE;
  // Both tokens are declared before the run and so destroyed after it: their numbers stay valid
  // for as long as the job run exists.
  const CqemCertListToken listToken(list);
  std::unique_ptr<CqemCertListToken> extraToken;
  if (extra) extraToken = std::make_unique<CqemCertListToken>(*extra);

  CqemModuleJobRun run(module, 0);
  if (!run.Succeeded()) return QEM_E_MODULE_INCOMPLETE;
  // The items' own results do not count: the job's result tells what was filled.
  static_cast<void>(run.PutI4(1, static_cast<LONG>(listToken.Get())));
  static_cast<void>(run.PutI4(2, extraToken ? static_cast<LONG>(extraToken->Get()) : 0));
  return run.Do(static_cast<LONG>(flags));
}

}  // namespace

// Named (not file-local) so that a module's copy of this code finds the lists its host handed
// it: the record type is the same in every library that carries the core.
namespace qem::internal {

// Holds only a reference, so erasing the handle frees this record and never the list.
class CertListTokenRecord final : public platform::HandleObject {
 public:
  explicit CertListTokenRecord(CqemCertList& list) noexcept : m_list(list) {}
  CqemCertList& m_list;
};

// A type apart from the list record, so that a list's number looked up as a certificate gives
// null.
class CertificateTokenRecord final : public platform::HandleObject {
 public:
  explicit CertificateTokenRecord(CqemCertificate& certificate) noexcept
      : m_certificate(certificate) {}
  CqemCertificate& m_certificate;
};

}  // namespace qem::internal

CqemCertListToken::CqemCertListToken(CqemCertList& list)
    // From a unique_ptr rather than make_shared: make_shared's type tag is a unique symbol,
    // which would keep a library that carries this code from ever being unloaded.
    : m_dwToken(platform::HandleInsert(std::shared_ptr<qem::internal::CertListTokenRecord>(
          std::make_unique<qem::internal::CertListTokenRecord>(list)))) {}

CqemCertListToken::~CqemCertListToken() { platform::HandleErase(m_dwToken); }

CqemCertList* CqemFindCertList(DWORD token) noexcept {
  try {
    const auto record = platform::HandleGet<qem::internal::CertListTokenRecord>(token);
    // The local record ends with this function, but the pointer stays good, because the list
    // belongs to whoever made the token.
    return record ? &record->m_list : nullptr;
  } catch (...) {
    return qem::Caught(__func__, nullptr);
  }
}

// Goes through a unique_ptr for the same reason as CqemCertListToken.
CqemCertificateToken::CqemCertificateToken(CqemCertificate& certificate)
    : m_dwToken(platform::HandleInsert(std::shared_ptr<qem::internal::CertificateTokenRecord>(
          std::make_unique<qem::internal::CertificateTokenRecord>(certificate)))) {}

CqemCertificateToken::~CqemCertificateToken() { platform::HandleErase(m_dwToken); }

CqemCertificate* CqemFindCertificate(DWORD token) noexcept {
  try {
    const auto record = platform::HandleGet<qem::internal::CertificateTokenRecord>(token);
    return record ? &record->m_certificate : nullptr;
  } catch (...) {
    return qem::Caught(__func__, nullptr);
  }
}

void CqemSetCertificateSupplyModule(CqemModule* module) noexcept { SupplyModule() = module; }

CqemModule* CqemGetCertificateSupplyModule() noexcept { return SupplyModule(); }

DWORD CqemGetTrustListRootKey(CqemString& out) noexcept {
  // Emptied first, so that no failure below leaves an earlier key in out.
  out.Free();
  const CqemDataFiles& files = CqemGetDataFiles();
  CqemString path;
  if (files.GetLibraryFolder(path) != QEM_S_OK) return 0;
  path.Append(QEM_TRUST_LIST_ROOT_KEY_FILE);
  if (!files.MayRead(path)) return 0;
  if (out.LoadFile(path.GetText()) != 1 || out.GetLength() == 0) {
    out.Free();
    return 0;
  }
  return QEM_S_OK;
}

namespace {

// Whether the trust list's signer certificate carries a signature of the root key.
bool SignedByRootKey(const CqemCertificate& signer, const CqemString& rootKey) {
  if (rootKey.GetLength() == 0 || signer.m_tbs.IsEmpty() || signer.m_signatureAlgorithm.IsEmpty())
    return false;
  // The signature is the BIT STRING's content behind its unused-bits byte.
  CqemDerCursor bits;
  if (bits.ReadNext(signer.m_signatureValue) != 0x03) return false;
  CqemString value;
  // A single content byte would be the unused-bits count alone, with no signature behind it.
  if (signer.m_signatureValue.GetTlvContent(value, bits) != 1 || value.GetLength() < 2)
    return false;
  CqemString signature;
  // With a 2048-bit RSA key the content is 257 bytes, which leaves 256 signature bytes from offset
  // 1.
  signature.SetViewAt(value, 1, value.GetLength() - 1);
  return CqemCryptoProvider::Instance().VerifyByAlgorithm(signer.m_tbs, signer.m_signatureAlgorithm,
                                                          signature, rootKey) == QEM_S_OK;
}

DWORD LoadTrustListsIn(CqemCertList& list, BYTE level, const char* folder) {
  std::string base;
  if (folder) {
    base = folder;
  } else {
    CqemString option;
    if (!CqemSucceeded(CqemGetOptionsClient().GetTrustListFolder(option)) ||
        option.GetLength() == 0)
      return QEM_S_OK;
    base.assign(option.GetText(), option.GetLength());
  }
  // An empty base gets no separator, since that would turn it into the root folder.
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';

  CqemString rootKey;
  if (CqemGetTrustListRootKey(rootKey) != QEM_S_OK) return QEM_S_OK;  // no list can be checked

  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((base + "qemTrust*.stl").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return QEM_S_OK;
  // Ends the search on every way out, also when building a path in the loop throws.
  struct Close {
    HANDLE handle;
    ~Close() { FindClose(handle); }
  } close{search};
  CqemTrustListFile file;
  do {
    // In a do-while loop continue jumps to the condition, so FindNextFileA still moves on to the
    // next file.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // Read empties the reader first, so m_signer and m_trusted belong to this file alone, and they
    // are used only after QEM_S_OK.
    if (file.Read((base + found.cFileName).c_str()) != QEM_S_OK) continue;
    if (!SignedByRootKey(file.m_signer, rootKey)) continue;
    // Counting down keeps the remaining indexes right while entries are removed: three
    // certificates go as 2, 1, 0 and so reach list in reverse order.
    for (DWORD i = file.m_trusted.GetCount(); i-- > 0;) {
      std::unique_ptr<CqemCertificate> certificate;
      if (file.m_trusted.RemoveAt(static_cast<LONG>(i), &certificate) != 1 || !certificate)
        continue;
      // Set before the call below, which gives the certificate away.
      certificate->m_bTrustLevel = level;
      (void)list.AddUnique(std::move(certificate));  // one already listed is merged and deleted
    }
  } while (FindNextFileA(search, &found));
  return QEM_S_OK;
}

}  // namespace

DWORD CqemLoadLocalTrustAnchors(CqemCertList& list, const CqemTrustAnchorFolders& folders,
                                CqemCertList* extra) noexcept {
  // The result of each source is dropped, so a folder or store that fails does not keep the later
  // ones from loading.
  if (folders.keyDataFolder.GetLength()) {
    (void)list.LoadFolder(folders.keyDataFolder.GetText(), CqemCertificate::kCaCertificate,
                          QEM_TRUST_FOLDER);
    (void)CqemLoadZipFolders(list, folders.keyDataFolder.GetText(), CqemCertificate::kCaCertificate,
                             QEM_TRUST_FOLDER);
  }
  // This folder is loaded with kSelfIssued where the key-data folder uses kCaCertificate, and only
  // its second step gives the level QEM_TRUST_CONTAINER.
  if (folders.trustListFolder.GetLength()) {
    (void)list.LoadFolder(folders.trustListFolder.GetText(), CqemCertificate::kSelfIssued,
                          QEM_TRUST_FOLDER);
    (void)CqemLoadZipFolders(list, folders.trustListFolder.GetText(), CqemCertificate::kSelfIssued,
                             QEM_TRUST_CONTAINER);
  }
  (void)list.LoadFromSystemStore("Root", nullptr, 0xFFFFFFFFu, 0, QEM_TRUST_ROOT_STORE);
  (void)list.LoadFromSystemStore("CA", nullptr, 0xFFFFFFFFu, 0, QEM_TRUST_FOLDER);
  // LoadTrustListsIn builds strings and can throw, which would end the process if it left this
  // noexcept function.
  try {
    (void)LoadTrustListsIn(
        list, QEM_TRUST_LIST,
        folders.trustListFolder.GetLength() ? folders.trustListFolder.GetText() : nullptr);
  } catch (...) {
    qem::NoteCaught(__func__);
    // The lists are left out; the anchors loaded so far stay.
  }
  // Comes last, so that the extra certificates are merged into a list that already holds the local
  // anchors.
  if (extra) (void)list.AddAllUnique(extra);
  return QEM_S_OK;
}

DWORD CqemInitTrustAnchors(CqemCertList& list, DWORD mode, CqemCertList* extra) noexcept {
  // Other modes are refused before the module or the list is touched.
  if (mode != 0 && mode != 0x80000000u && mode != 0x80000001u) return 0;
  try {
    CqemModule* module = CqemGetCertificateSupplyModule();
    // A module that is bound but not loaded counts as none, and the local sources step in.
    if (module && module->m_bLoaded) {
      const DWORD rc = RunSupplyJob(*module, list, extra, mode);
      // The extra certificates join the list even when the job failed; rc still carries the job's
      // own result.
      if (extra) (void)list.AddAllUnique(extra);
      return rc;
    }
    // This mode has no local fallback, so without a module the list stays as it was.
    if (mode == 0x80000001u) return 0;

    CqemOptionsClient& options = CqemGetOptionsClient();
    CqemTrustAnchorFolders folders;
    // Emptied on failure so that nothing left in the string is taken for a path.
    if (!CqemSucceeded(options.GetPkdFolder(folders.keyDataFolder))) folders.keyDataFolder.Free();
    if (!CqemSucceeded(options.GetTrustListFolder(folders.trustListFolder)))
      folders.trustListFolder.Free();
    // Kept between calls while the sources stay as they were.
    return CqemLocalAnchorCache::Shared().Load(list, folders, extra);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemLoadTrustLists(CqemCertList& list, BYTE level, const char* folder) noexcept {
  try {
    return LoadTrustListsIn(list, level, folder);
  } catch (...) {
    // Certificates added before the exception stay in list, and the caller gets the same result as
    // for skipped lists.
    return qem::Caught(__func__, QEM_S_OK);
  }
}
#else
DWORD CqemLoadTrustLists(CqemCertList& list, BYTE level) noexcept {
  try {
    // Null makes the loader take the folder from the options.
    return LoadTrustListsIn(list, level, nullptr);
  } catch (...) {
    return qem::Caught(__func__, QEM_S_OK);
  }
}
#endif
