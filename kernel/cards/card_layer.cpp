// The card layer: PIN and key entries, their setters, the card list and the card jobs.
#include "kernel/cards/card_layer.h"

#include <cstring>

#include "core/base/result_codes.h"
#include "kernel/base/card_ids.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/token_list.h"

namespace {

using qem::kernel::NumberOf;
using qem::kernel::TextOf;

constexpr UINT kRetryCancelTopmost = 0x00000005u | 0x00040000u;  // MB_RETRYCANCEL | MB_TOPMOST
constexpr int kAnswerRetry = 4;                                  // IDRETRY
constexpr DWORD kCardNumberShown = 19;                           // "8949..." card numbers are cut

bool Text(const VARIANT& value, CqemString& out) {
  if (value.vt != VT_BSTR) return false;
  out = TextOf(value.bstrVal);
  return true;
}

bool Number(const VARIANT& value, LONG& out) {
  DWORD number = 0;
  if (!NumberOf(value, number)) return false;
  out = static_cast<LONG>(number);
  return true;
}

bool Apdus(const VARIANT& value, CqemApduList& out) {
  CqemString text;
  if (!Text(value, text)) return false;
  out.Set(text.GetText());
  return true;
}

bool HexBytes(const VARIANT& value, CqemString& out) {
  CqemString text;
  if (!Text(value, text)) return false;
  out.Free();
  return text.IsEmpty() || CqemSucceeded(out.FromHex(2, text.GetText()));
}

}  // namespace

void CqemPinEntry::Reset() {
  m_lStatus = (m_bReset && m_lRetryCounter == -1) ? -1 : 0;
  m_lRetryCounter = 0;
  for (int i = 0; i < 3; ++i) m_lRemainingUses[i] = 0, m_dwTimeLimits[i] = 0, m_bVerifiedFor[i] = 0;
  m_bChangeInProgress = 0;
  m_authorisations.clear();
  m_bReset = 1;
}

DWORD CqemPinEntry::AddAuthorisation(LONG kind, const char* callerId, const char* jobSession) {
  if (!callerId) return QEM_E_INVALID_PARAMETER;
  if (HasAuthorisation(kind, callerId, jobSession) == QEM_S_OK) return QEM_S_OK;
  m_authorisations.push_back(
      {kind, CqemString(callerId), CqemString(jobSession ? jobSession : "")});
  return QEM_S_OK;
}

DWORD CqemPinEntry::HasAuthorisation(LONG kind, const char* callerId,
                                     const char* jobSession) const {
  if (!callerId) return QEM_E_INVALID_PARAMETER;
  for (const auto& a : m_authorisations)
    if (a.kind == kind && a.callerId.IsEqualText(callerId) > 0 &&
        a.jobSession.IsEqualText(jobSession ? jobSession : "") > 0)
      return QEM_S_OK;
  return QEM_E_NOT_INITIALIZED;
}

DWORD CqemPinEntry::SetItem(DWORD id, const VARIANT& v) {
  bool ok;
  switch (id) {
    case QEMJOB_NP_PIN_FORMAT:
      ok = Number(v, m_lFormat);
      break;
    case QEMJOB_NP_PIN_LIST:
      ok = Text(v, m_strName);
      break;
    case kQemPinPukItem:
      ok = Text(v, m_strPukName);
      break;
    case kQemPinPreparationItem:
      ok = Apdus(v, m_preparation);
      break;
    case kQemPinReferenceIdItem:
      ok = Text(v, m_strReferenceId);
      break;
    case QEMJOB_NP_PIN_DISPLAYNAME:
      ok = Text(v, m_strDisplayName);
      break;
    case kQemPinMinLengthItem:
      ok = Number(v, m_lMinLength);
      break;
    case QEMJOB_NP_PIN_LENGTH:
      ok = Number(v, m_lStoredLength);
      break;
    case kQemPinMaxLengthItem:
      ok = Number(v, m_lMaxLength);
      break;
    case QEMJOB_NP_PIN_REFERENCE:
      ok = Text(v, m_strCardReference);
      break;
    case QEMJOB_NP_PIN_PADDING:
      ok = Number(v, m_lReferenceNumber);
      break;
    case kQemPinPadBitsItem: {
      LONG n = 0;
      ok = Number(v, n);
      m_dwPinPadBits = static_cast<DWORD>(n);
      break;
    }
    case kQemPinVerifyHeaderItem:
      ok = HexBytes(v, m_strVerifyHeader);
      break;
    case kQemPinSecondHeaderItem:
      ok = HexBytes(v, m_strSecondHeader);
      break;
    case kQemPinFunctionsItem: {
      LONG n = 0;
      ok = Number(v, n);
      m_dwPinFunctions = static_cast<DWORD>(n);
      break;
    }
    case kQemPinUseLimit1Item:
      ok = Number(v, m_lUseLimits[0]);
      break;
    case kQemPinUseLimit2Item:
      ok = Number(v, m_lUseLimits[1]);
      break;
    case kQemPinUseLimit3Item:
      ok = Number(v, m_lUseLimits[2]);
      break;
    default:
      ok = false;
  }
  return ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

DWORD CqemPinList::FindByName(const char* name, CqemPinEntry** out) const {
  *out = nullptr;
  for (const auto& entry : m_entries) {
    if (entry->m_strName.IsEqualText(name) > 0) {
      *out = entry.get();
      return QEM_S_OK;
    }
  }
  return 0;
}

void CqemPinList::ResetAll() {
  for (const auto& entry : m_entries) entry->Reset();
}

CqemPinList::~CqemPinList() {
  while (!m_entries.empty()) m_entries.pop_back();
}

DWORD CqemCardKeyEntry::SetItem(DWORD id, const VARIANT& v) {
  bool ok;
  switch (id) {
    case kQemKeyCertFileItem:
      ok = Text(v, m_strSelectPath);
      break;
    case kQemKeyNumberItem:
      ok = Number(v, m_lKeyNumber);
      break;
    case QEMJOB_NP_TOKEN_CERTIFICATE: {
      CqemString text, der;
      if (!Text(v, text)) return QEM_E_INVALID_PARAMETER;
      if (!CqemSucceeded(der.Base64Decode(text))) return QEM_E_MEMORY;
      // The first DER element of the decoded value.
      const BYTE* p = der.GetData();
      DWORD total = der.GetLength();
      if (total >= 2 && p[0] == 0x30) {
        DWORD length = p[1], head = 2;
        if (length & 0x80) {
          const DWORD n = length & 0x7F;
          length = 0;
          for (DWORD i = 0; i < n && 2 + i < total; ++i) length = length << 8 | p[2 + i];
          head = 2 + n;
        }
        if (head + length <= total) total = head + length;
      }
      if (m_certificate.m_der.SetBytes(p, total) != 1) return QEM_E_MEMORY;
      return m_certificate.Decode();
    }
    case kQemKeyUsageItem:
      ok = Number(v, m_lCertificateMark);
      m_bCertificateMarkSet = m_bCertificateMarkSet || ok;
      break;
    case QEMJOB_NP_TOKEN_PROVIDER:
      ok = Text(v, m_strProviderName);
      break;
    case QEMJOB_NP_TOKEN_CONTAINER:
      ok = Text(v, m_strContainerName);
      break;
    case kQemKeyKindItem:
      ok = Number(v, m_lKeyKind);
      break;
    case kQemKeyPinsItem:
      ok = Text(v, m_strFirstUsePins);
      break;
    case kQemKeyDefaultPinItem:
      ok = Text(v, m_strSecondUsePins);
      break;
    case QEMJOB_NP_SIGN_MODE:
      ok = Text(v, m_strKind2Text);
      break;
    case QEMJOB_NP_DECIPHER_MODE:
      ok = Text(v, m_strKind3Text);
      break;
    case kQemKeyDigestItem:
      ok = Number(v, m_lDefaultDigest);
      break;
    case QEMJOB_NP_KEY_ALGPADDING:
      ok = Text(v, m_strSignatureScheme);
      break;
    case QEMJOB_NP_PRECOMMANDS:
      ok = Apdus(v, m_apdus1);
      break;
    case QEMJOB_NP_SIGN_PRECOMMANDS:
      ok = Apdus(v, m_apdus2);
      break;
    case QEMJOB_NP_SIGN_COMMAND:
      ok = Text(v, m_strText2);
      break;
    case QEMJOB_NP_DECIPHER_PRECOMMANDS:
      ok = Apdus(v, m_apdus3);
      break;
    case QEMJOB_NP_DECIPHER_COMMAND:
      ok = Text(v, m_strPsoHeader);
      break;
    case kQemKeyRegistrationFlagsItem: {
      LONG flags = 0;
      ok = Number(v, flags);
      if (ok) m_dwRegistrationFlags = static_cast<DWORD>(flags);
      break;
    }
    case kQemKeySecurityEnvironmentItem:
      ok = Text(v, m_strSecurityEnvironment);
      break;
    case kQemKeyReferenceItem:
      ok = Text(v, m_strKeyReference);
      break;
    default:
      ok = false;
  }
  return ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

CqemCardKeyEntry* CqemCardKeyList::AddNew() {
  m_entries.push_back(std::make_unique<CqemCardKeyEntry>());
  return m_entries.back().get();
}

DWORD CqemCardKeyList::FindByPath(const char* selectPath, CqemCardKeyEntry** out) const {
  *out = nullptr;
  for (const auto& entry : m_entries) {
    if (entry->m_strSelectPath.IsEqualText(selectPath) > 0) {
      *out = entry.get();
      return QEM_S_OK;
    }
  }
  return 0;
}

void CqemCardKeyList::DeleteAll() noexcept {
  while (!m_entries.empty()) m_entries.pop_back();
}

std::unique_ptr<CqemCardKeyEntry> CqemCardKeyList::Remove(const CqemCardKeyEntry* entry) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->get() != entry) continue;
    std::unique_ptr<CqemCardKeyEntry> taken = std::move(*it);
    m_entries.erase(it);
    return taken;
  }
  return nullptr;
}

CqemCardLayer::~CqemCardLayer() { Clear(); }

DWORD CqemCardLayer::AddCard(std::shared_ptr<CqemCardEntry> card) {
  if (!card) return QEM_E_NULL_POINTER;
  std::lock_guard lock(m_lock);
  card->SetToken(platform::HandleInsert(card));
  m_cards.push_back(std::move(card));
  return QEM_S_OK;
}

DWORD CqemCardLayer::Contains(DWORD token, std::shared_ptr<CqemCardEntry>& out) const {
  std::lock_guard lock(m_lock);
  out.reset();
  for (const auto& card : m_cards) {
    if (token && card->Token() == token) {
      out = card;
      return QEM_S_OK;
    }
  }
  return 0;
}

DWORD CqemCardLayer::FindByName(const char* name, std::shared_ptr<CqemCardEntry>& out) const {
  std::lock_guard lock(m_lock);
  out.reset();
  for (const auto& card : m_cards) {
    if (card->m_strCardName.IsEqualText(name) > 0) {
      out = card;
      return QEM_S_OK;
    }
  }
  return 0;
}

DWORD CqemCardLayer::FindCard(const char* containerName, std::shared_ptr<CqemCardEntry>& out) {
  out.reset();
  CqemString atrPart, namePart;
  const char* text = containerName ? containerName : "";
  if (const char* first = std::strchr(text, ';')) {
    static_cast<void>(atrPart.SetBytes(text, static_cast<DWORD>(first - text)));
    const char* second = std::strchr(first + 1, ';');
    const char* end = second ? second : first + std::strlen(first);
    static_cast<void>(namePart.SetBytes(first + 1, static_cast<DWORD>(end - first - 1)));
  }
  for (;;) {
    {
      std::lock_guard lock(m_lock);
      for (const auto& card : m_cards) {
        if (card->m_strAtrText.IsEqual(atrPart) > 0 && card->m_strCardName.IsEqual(namePart) > 0 &&
            card->m_pTokenEntry && card->m_pTokenEntry->m_lTokenKind != kQemTokenKindPlaceholder) {
          out = card;
          return QEM_S_OK;
        }
      }
    }
    CqemString shown(namePart);
    if (shown.StartsWithBytes("8949", 4) > 0 && shown.GetLength() > kCardNumberShown)
      shown.SetLength(kCardNumberShown);
    CqemString prompt = CqemKernelText(CqemKernelTokenList().GetReaderCount() >= 2
                                           ? kQemTextInsertCardSeveralReaders
                                           : kQemTextInsertCard);
    prompt.Replace("%1", shown.GetText());
    const int answer =
        m_dwHostInterface
            ? CqemKernelMessageBox(prompt.GetText(), kRetryCancelTopmost, "Varentek Quillbox")
            : 0;
    if (answer != kAnswerRetry) return 0xE100FFF5u;
  }
}

DWORD CqemCardLayer::FindCertificateOwner(const CqemCertificate* certificate,
                                          std::shared_ptr<CqemCardEntry>& card,
                                          CqemCardKeyEntry** key) const {
  card.reset();
  *key = nullptr;
  if (!certificate) return QEM_E_NULL_POINTER;
  std::lock_guard lock(m_lock);
  for (const auto& entry : m_cards) {
    for (DWORD i = 0; i < entry->m_keys.GetCount(); ++i) {
      CqemCardKeyEntry* candidate = entry->m_keys.GetAt(i);
      if (candidate->m_certificate.m_der.IsEqual(certificate->m_der) > 0) {
        card = entry;
        *key = candidate;
        return QEM_S_OK;
      }
    }
  }
  return 0;
}

DWORD CqemCardLayer::OpenJob(std::unique_ptr<CqemCardJob> job, LONG* handle) {
  std::shared_ptr<CqemCardJob> shared(std::move(job));
  std::lock_guard lock(m_lock);
  shared->m_dwToken = platform::HandleInsert(shared);
  m_jobs.push_back(shared);
  *handle = static_cast<LONG>(shared->m_dwToken);
  return QEM_S_OK;
}

std::shared_ptr<CqemCardJob> CqemCardLayer::FindJob(LONG handle) const {
  std::lock_guard lock(m_lock);
  for (const auto& job : m_jobs)
    if (handle && job->m_dwToken == static_cast<DWORD>(handle)) return job;
  return nullptr;
}

DWORD CqemCardLayer::CloseJob(LONG handle) {
  std::shared_ptr<CqemCardJob> doomed;
  std::lock_guard lock(m_lock);
  for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
    if (handle && (*it)->m_dwToken == static_cast<DWORD>(handle)) {
      doomed = *it;
      platform::HandleErase(doomed->m_dwToken);
      m_jobs.erase(it);
      return QEM_S_OK;
    }
  }
  return QEM_E_BAD_HANDLE;
}

DWORD CqemCardLayer::RemoveKey(CqemCardEntry& card, const CqemCardKeyEntry* key) {
  std::unique_ptr<CqemCardKeyEntry> doomed;
  std::lock_guard lock(m_lock);
  doomed = card.m_keys.Remove(key);
  if (!doomed) return 0;
  for (const auto& job : m_jobs)
    if (job->m_pFoundKey == key) job->m_pFoundKey = nullptr;
  return QEM_S_OK;
}

std::vector<std::shared_ptr<CqemCardEntry>> CqemCardLayer::Cards() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_cards;
}

void CqemCardLayer::Clear() noexcept {
  std::vector<std::shared_ptr<CqemCardJob>> jobs;
  std::vector<std::shared_ptr<CqemCardEntry>> cards;
  {
    std::lock_guard lock(m_lock);
    jobs.swap(m_jobs);
    cards.swap(m_cards);
  }
  for (const auto& job : jobs) platform::HandleErase(job->m_dwToken);
  for (auto it = cards.rbegin(); it != cards.rend(); ++it) platform::HandleErase((*it)->Token());
}
