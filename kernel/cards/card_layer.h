// CqemCardLayer and its records: identified cards, the PIN and key entries card-application
// modules register for them, the card data the kernel reads itself, and the open card jobs.
//
// The card list and the job list are used under the layer's lock. Card entries live as long as
// the layer (a removed card's entry stays, pointing at the placeholder token entry); modules
// reach them by handle-table tokens (Token()), never by address.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "kernel/cards/card_data_store.h"
#include "kernel/cards/p15_objects.h"
#include "kernel/cards/token_entry.h"
#include "platform/automation/ole_types.h"
#include "platform/os/handles.h"

class CqemModule;
struct CqemCardModuleEntry;

struct CqemPinAuthorisation {
  LONG kind;
  CqemString callerId;
  CqemString jobSession;
};

class CqemPinEntry final {
 public:
  CqemPinEntry() { Reset(); }

  // Clears uses, time limits, verified-for and change flags and the authorisations; the status
  // becomes -1 when the entry had been reset before with a retry counter of -1, else 0; the
  // counter becomes 0; the reset flag is set.
  void Reset();
  // Adds the triple unless present; 0x21000001; 0xE100FFFC for a null caller id.
  DWORD AddAuthorisation(LONG kind, const char* callerId, const char* jobSession);
  // 0x21000001 when the exact triple is present, else 0xE100FFF1; 0xE100FFFC for a null caller id.
  DWORD HasAuthorisation(LONG kind, const char* callerId, const char* jobSession) const;
  // A setter by data id (the registration job's SetData): 0x21000001, 0xE100FFFC for other ids
  // or values that do not convert.
  DWORD SetItem(DWORD dataId, const VARIANT& value);

  BYTE m_bReset = 1;
  LONG m_lFormat = -1;
  CqemString m_strName;
  CqemString m_strPukName;
  CqemApduList m_preparation;
  CqemString m_strReferenceId;
  CqemString m_strDisplayName;
  LONG m_lPinType = -1;
  LONG m_lMinLength = -1, m_lStoredLength = -1, m_lMaxLength = -1;
  CqemString m_strCardReference;
  LONG m_lReferenceNumber = -1;
  DWORD m_dwPinPadBits = 0;
  CqemString m_strVerifyHeader;  // bytes
  CqemString m_strSecondHeader;  // bytes
  DWORD m_dwPinFunctions = 1;
  DWORD m_dwSelection = 0;  // bit 0: the PIN dialog asks option 0x23, not 0x22, for the PIN pad
  LONG m_lRetryCounter = 0, m_lStatus = 0;
  LONG m_lUseLimits[3] = {1, 1, 1};  // qualified signature, other signature, decryption
  LONG m_lRemainingUses[3] = {0, 0, 0};
  DWORD m_dwTimeLimits[3] = {0, 0, 0};
  BYTE m_bVerifiedFor[3] = {0, 0, 0};
  BYTE m_bChangeInProgress = 0;
  std::vector<CqemPinAuthorisation> m_authorisations;
};

class CqemPinList {
 public:
  // 0x21000001 and the first entry of that name, else 0 (out null).
  DWORD FindByName(const char* name, CqemPinEntry** out) const;
  void Add(std::unique_ptr<CqemPinEntry> entry) { m_entries.push_back(std::move(entry)); }
  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_entries.size()); }
  CqemPinEntry* GetAt(DWORD i) const noexcept {
    return i < m_entries.size() ? m_entries[i].get() : nullptr;
  }
  void ResetAll();
  ~CqemPinList();

 private:
  std::vector<std::unique_ptr<CqemPinEntry>> m_entries;
};

class CqemCardKeyEntry final {
 public:
  // A setter by data id (the registration job's SetData): 0x21000001 (0x80001320 answers the
  // certificate's decode result), 0xE100FFFC for other ids or values that do not convert.
  DWORD SetItem(DWORD dataId, const VARIANT& value);

  CqemString m_strSelectPath;
  LONG m_lKeyNumber = 0;
  CqemCertificate m_certificate;  // provider and container names: the strings below
  LONG m_lCertificateMark = 0;
  // Whether the card application gave the mark (0x800013F0): a key it left unmarked is offered
  // by its certificate's KeyUsage alone (the soft token's card application marks only keys
  // without any key use, with 0).
  bool m_bCertificateMarkSet = false;
  CqemString m_strProviderName;
  CqemString m_strContainerName;
  LONG m_lKeyKind = 0;
  CqemString m_strFirstUsePins, m_strSecondUsePins, m_strKind2Text, m_strKind3Text;
  LONG m_lReserved[4] = {0, -1, -1, 0};
  LONG m_lDefaultDigest = 0;        // 0x80005020: suite digest id the key signs with; 0 none
  CqemString m_strSignatureScheme;  // 0x80005040: "PKCS#1v1.5", "PKCS#1-PSS", "ISO 9796-2 DINSIG"
  CqemApduList m_apdus1, m_apdus2, m_apdus3;
  CqemString m_strText2, m_strPsoHeader;
  // The certificate registration's marks (bit 0 found in "My", bit 1 had a key link there,
  // bit 2 written by the registration) and the key's security-environment text.
  DWORD m_dwRegistrationFlags = 0;
  CqemString m_strSecurityEnvironment;
  CqemString m_strKeyReference;  // the key-reference text (set by the registration's repairs)
};

class CqemCardKeyList {
 public:
  ~CqemCardKeyList() { DeleteAll(); }
  CqemCardKeyEntry* AddNew();
  void Add(std::unique_ptr<CqemCardKeyEntry> entry) { m_entries.push_back(std::move(entry)); }
  DWORD FindByPath(const char* selectPath, CqemCardKeyEntry** out) const;
  // Takes the entry out of the list; null when it is not in it.
  std::unique_ptr<CqemCardKeyEntry> Remove(const CqemCardKeyEntry* entry);
  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_entries.size()); }
  CqemCardKeyEntry* GetAt(DWORD i) const noexcept {
    return i < m_entries.size() ? m_entries[i].get() : nullptr;
  }
  void DeleteAll() noexcept;

 private:
  std::vector<std::unique_ptr<CqemCardKeyEntry>> m_entries;
};

// What the kernel reads of the SigG application.
struct CqemSigGData {
  CqemP15ObjectList<CqemP15Certificate> m_certificates;
  CqemP15ObjectList<CqemP15AuthObject> m_pins;
  CqemString m_strVerifyText;
};

// What the kernel reads of the PKCS#15 application.
struct CqemP15Data {
  CqemString m_strOdf, m_strTokenInfo;
  LONG m_lVersion = 0;  // version + 1
  CqemString m_strSerialNumber, m_strManufacturerId, m_strLabel, m_strTokenFlags;
  CqemP15Path m_directories
      [10];  // PrKDF, PuKDF, trusted PuKDF, SKDF, CDF, second CDF, trusted CDF, useful CDF, DODF, AODF
  bool m_bDirectory[10] = {};
  CqemP15ObjectList<CqemP15PrivateKey> m_privateKeys;
  CqemP15ObjectList<CqemP15Certificate> m_certificates, m_trustedCertificates, m_usefulCertificates;
  CqemP15ObjectList<CqemP15AuthObject> m_authObjects;
};

class CqemCardEntry final : public platform::HandleObject {
 public:
  CqemCardEntry() = default;
  CqemCardEntry(const CqemCardEntry&) = delete;
  CqemCardEntry& operator=(const CqemCardEntry&) = delete;

  // The key entry of a select path: one registered or read before, the certificate file when
  // the cache word's bit 0 allows it, else the card (under the reader lock, mode 2, released
  // with 0). 0x21000001; 0xE100FFF9 without a token entry; the lock's failure; 0 (nothing read);
  // 0xE100FFFA; 0xE100FFFF after an exception.
  DWORD ReadCardCertificate(const char* selectPath, CqemCardKeyEntry** out);
  // Writes the key's certificate into the card's folder and adds the key (a 0x4210 DoJob).
  DWORD RegisterKey(std::unique_ptr<CqemCardKeyEntry> key);
  // The card's certificate folder (data folder + "SmartCards/" + the safe folder name), created.
  CqemString CardFolder(bool moveCardNameFolder);

  DWORD Token() const noexcept { return m_dwToken; }
  void SetToken(DWORD token) noexcept { m_dwToken = token; }

  CqemCardModuleEntry* m_pCardOsModule = nullptr;
  CqemCardModuleEntry* m_pCardAppModule = nullptr;
  std::shared_ptr<CqemTokenEntry> m_pTokenEntry;
  DWORD m_dwCacheWord = 0;
  DWORD m_dwFlags = 0;         // bit 0 SigG read, bit 1 PKCS#15 found
  CqemString m_strDataFolder;  // ends with a separator
  CqemString m_strAtrText;
  CqemString m_strSerialData;
  CqemString m_strCardName;
  // The reader the card was taken from (or whose reader went): the prompt for the card names it
  // when that reader is gone.
  CqemString m_strLastReader;
  CqemPinList m_pins;
  LONG m_lDefaultPin = -1;
  CqemCardKeyList m_keys;
  CqemString m_strApplicationText;
  CqemString m_strFolderName;
  CqemString m_strSessionId;
  CqemSigGData m_sigg;
  CqemP15Data m_p15;
  CqemPinEntry* m_pCurrentPin = nullptr;
  // Texts kept for the card while it is in its reader: "CAN;", the card access number typed in
  // the PIN dialog for the identity card's CAN entry.
  CqemCardDataStore m_data;

 private:
  DWORD m_dwToken = 0;
};

// One open job of the card interface.
struct CqemCardJob final : platform::HandleObject {
  DWORD m_dwType = 0;
  std::shared_ptr<CqemCardEntry> m_pCard;
  std::unique_ptr<CqemCardKeyEntry> m_pKey;      // 0x4210, until DoJob hands it to the card
  std::unique_ptr<CqemPinEntry> m_pPin;          // 0x4220, until DoJob
  CqemP15Certificate* m_pCertificate = nullptr;  // 0x4311 selections, owned by the card
  CqemP15PrivateKey* m_pPrivateKey = nullptr;
  CqemP15AuthObject* m_pPinObject = nullptr;
  CqemCardKeyEntry* m_pFoundKey = nullptr;  // 0x4212: the looked-up key, owned by the card
  CqemPinEntry* m_pFoundPin = nullptr;      // 0x4212: the PIN entry selected by index
  DWORD m_dwToken = 0;
};

class CqemCardLayer {
 public:
  CqemCardLayer() = default;
  ~CqemCardLayer();
  CqemCardLayer(const CqemCardLayer&) = delete;
  CqemCardLayer& operator=(const CqemCardLayer&) = delete;

  // Appends the card and gives it its token.
  DWORD AddCard(std::shared_ptr<CqemCardEntry> card);
  // 0x21000001 and the card whose token this is, when it is in the card list; 0 and null otherwise.
  DWORD Contains(DWORD token, std::shared_ptr<CqemCardEntry>& out) const;
  DWORD FindByName(const char* name, std::shared_ptr<CqemCardEntry>& out) const;
  // The card named by a key container name ("ATR;card name;..."), present in a reader; asks the
  // user to insert it (text 5079, 5078 with two readers or more, Retry and Cancel) while the
  // host interface is set. 0x21000001, or 0xE100FFF5 on Cancel. When the card's last reader is
  // gone the prompt names it (text 10501) and a Cancel answers kQemReaderGone.
  DWORD FindCard(const char* containerName, std::shared_ptr<CqemCardEntry>& out);
  DWORD FindCertificateOwner(const CqemCertificate* certificate,
                             std::shared_ptr<CqemCardEntry>& card, CqemCardKeyEntry** key) const;

  // Card jobs of the card interface.
  DWORD OpenJob(std::unique_ptr<CqemCardJob> job, LONG* handle);
  std::shared_ptr<CqemCardJob> FindJob(LONG handle) const;
  DWORD CloseJob(LONG handle);
  // Takes the key entry out of the card's list and deletes it; open jobs that had selected it
  // select nothing. 0x21000001, or 0 when the card does not hold it.
  DWORD RemoveKey(CqemCardEntry& card, const CqemCardKeyEntry* key);
  void Clear() noexcept;
  // A copy of the card list, taken under its lock: the caller walks it while identifications
  // add or remove cards.
  std::vector<std::shared_ptr<CqemCardEntry>> Cards() const;

  DWORD m_dwHostInterface = 0;  // the host job interface's token; no message box while 0
  // The identification busy counter: raised while a card identification runs.
  std::atomic<LONG> m_lIdentifying{0};

 private:
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<CqemCardEntry>> m_cards;
  std::vector<std::shared_ptr<CqemCardJob>> m_jobs;
};

// The kernel's card layer (kernel_statics).
CqemCardLayer& CqemKernelCardLayer();
