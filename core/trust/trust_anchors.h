// Trust anchors: CqemInitTrustAnchors and where it takes them from.
//
// With the certificate-supply module bound, the anchors come from its job 0; otherwise the
// list loads them itself from the key-data folder (certificates, archives and signed
// containers), the trust-list folder (the same), the "Root" store (level
// 2), the "CA" store (level 0) and the signed trust lists "qemTrust*.stl" (level 6).
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemCertificate;
class CqemModule;

// The trust levels the local sources give.
inline constexpr BYTE QEM_TRUST_FOLDER = 0;     // key-data folder, "CA" store
inline constexpr BYTE QEM_TRUST_CONTAINER = 1;  // containers in the trust-list folder's sub-folders
inline constexpr BYTE QEM_TRUST_ROOT_STORE = 2;  // "Root" store
inline constexpr BYTE QEM_TRUST_LIST = 6;        // named by a signed trust list

// The file of the trust-list root key beside the library: the DER SubjectPublicKeyInfo of the
// RSA key (2048 bits) that must have signed the certificate of every trust list's signer.
inline constexpr const char* QEM_TRUST_LIST_ROOT_KEY_FILE = "Data/qemTrustRoot.der";

// The root key into out: 0x21000001; 0 when the file is missing, empty or refused by the
// data-file checker (every trust list is then skipped).
DWORD CqemGetTrustListRootKey(CqemString& out) noexcept;

// The certificate-supply module of this library's process (not owned; it must outlive its
// use): the kernel sets its binder of qem4CER0, a module the one it was handed as 0xF0010006.
// Null unsets it. Set at start and at unload, like the library's other process-wide objects.
void CqemSetCertificateSupplyModule(CqemModule* module) noexcept;
CqemModule* CqemGetCertificateSupplyModule() noexcept;

// The folders of the local sources, each with a separator at its end, or empty when it could
// not be got (its steps are then skipped).
struct CqemTrustAnchorFolders {
  CqemString keyDataFolder;
  CqemString trustListFolder;
};

// The local sources in their order into list, then copies of extra (may be null) through the
// merge rule. 0x21000001.
DWORD CqemLoadLocalTrustAnchors(CqemCertList& list, const CqemTrustAnchorFolders& folders,
                                CqemCertList* extra) noexcept;

// Fills list with trust anchors. Modes 0 and 0x80000000: the certificate-supply module's job 0
// with the mode as DoJob flags when the module is bound, else the local sources (0x21000001).
// Mode 0x80000001: the module's job, 0 without a module. Any other mode: 0. The module path's
// result: 0xE100FFF3 when SetJob fails or answers below 1, 0xE100FFF0 when the module is
// unloaded before DoJob, DoJob's status when negative, else the job's result. extra (may be
// null) goes to the module as data item 2 and its certificates then join list as copies
// through the merge rule.
DWORD CqemInitTrustAnchors(CqemCertList& list, DWORD mode, CqemCertList* extra = nullptr) noexcept;
#ifndef QEM_CONNECTOR_BUILD
// The certificates of every signed trust list folder + "qemTrust*.stl" (folder null: the
// trust-list folder) with level as trust level, into list through the merge rule. A list that
// does not read or verify, or whose signer's certificate does not verify with the trust-list
// root key, is skipped. 0x21000001.
DWORD CqemLoadTrustLists(CqemCertList& list, BYTE level, const char* folder = nullptr) noexcept;
#else
// The same over the trust-list folder.
DWORD CqemLoadTrustLists(CqemCertList& list, BYTE level) noexcept;
#endif

// A certificate list as the 32-bit number a module job carries (data items 1 and 2 of the
// certificate-supply job): a handle-table token while this object lives.
class CqemCertListToken {
 public:
  // Inserts the list (not owned; it must outlive this object). Throws std::bad_alloc only.
  explicit CqemCertListToken(CqemCertList& list);
  ~CqemCertListToken();
  CqemCertListToken(const CqemCertListToken&) = delete;
  CqemCertListToken& operator=(const CqemCertListToken&) = delete;

  DWORD Get() const noexcept { return m_dwToken; }

 private:
  DWORD m_dwToken;
};

// The list behind a number of a CqemCertListToken; null for 0, unknown or released tokens and
// tokens of other kinds.
CqemCertList* CqemFindCertList(DWORD token) noexcept;

// A certificate as the 32-bit number a module job carries (item 2 of the certificate-supply
// job): a handle-table token while this object lives.
class CqemCertificateToken {
 public:
  // Inserts the certificate (not owned; it must outlive this object). Throws std::bad_alloc only.
  explicit CqemCertificateToken(CqemCertificate& certificate);
  ~CqemCertificateToken();
  CqemCertificateToken(const CqemCertificateToken&) = delete;
  CqemCertificateToken& operator=(const CqemCertificateToken&) = delete;

  DWORD Get() const noexcept { return m_dwToken; }

 private:
  DWORD m_dwToken;
};

// The certificate behind a number of a CqemCertificateToken; null as CqemFindCertList.
CqemCertificate* CqemFindCertificate(DWORD token) noexcept;
