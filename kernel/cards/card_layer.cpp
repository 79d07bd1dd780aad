// The card layer: PIN and key entries, their setters, the card list and the card jobs.
#include "kernel/cards/card_layer.h"

#include <cstring>
#include <optional>

#include "core/base/result_codes.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/token_list.h"
#include "platform/contract/card_ids.h"

namespace {

using qem::kernel::NumberOf;
using qem::kernel::TextOf;

constexpr UINT kRetryCancelTopmost = 0x00000005u | 0x00040000u;  // MB_RETRYCANCEL | MB_TOPMOST
constexpr int kAnswerRetry = 4;                                  // IDRETRY
constexpr DWORD kCardNumberShown = 19;                           // "8949..." card numbers are cut

// Takes nothing but a BSTR: a numeric value is refused, not turned into text, and out keeps what
// it held.
bool Text(const VARIANT& value, CqemString& out) {
  if (value.vt != VT_BSTR) return false;
  out = TextOf(value.bstrVal);
  return true;
}

// Goes through an unsigned number, so 0xFFFFFFFF arrives as -1, the value several PIN members
// start with. A failed conversion leaves out untouched, which SetItem relies on.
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

// An empty text is valid and clears the member. The old bytes are freed before the conversion, so
// a text that is not hex is refused but has already emptied the member.
bool HexBytes(const VARIANT& value, CqemString& out) {
  CqemString text;
  if (!Text(value, text)) return false;
  out.Free();
  return text.IsEmpty() || CqemSucceeded(out.FromHex(2, text.GetText()));
}

// An item that fills one member as it comes: a number, a text, hex bytes or an APDU list.
template <class Entry>
struct ItemField {
  // Tells SetField which of the three member pointers is set. Text and HexBytes share the text
  // pointer and differ only in the conversion.
  enum class Kind { Number, Text, HexBytes, Apdus };
  DWORD id;
  Kind kind;
  LONG Entry::*number = nullptr;
  CqemString Entry::*text = nullptr;
  CqemApduList Entry::*apdus = nullptr;
};

template <class Entry>
constexpr ItemField<Entry> Field(DWORD id, LONG Entry::*member) {
  return {id, ItemField<Entry>::Kind::Number, member};
}
template <class Entry>
constexpr ItemField<Entry> Field(DWORD id, CqemString Entry::*member) {
  return {id, ItemField<Entry>::Kind::Text, nullptr, member};
}
// Has a name of its own because the member type is the same as for a plain text, so overloading
// could not tell the two apart.
template <class Entry>
constexpr ItemField<Entry> HexField(DWORD id, CqemString Entry::*member) {
  return {id, ItemField<Entry>::Kind::HexBytes, nullptr, member};
}
template <class Entry>
constexpr ItemField<Entry> Field(DWORD id, CqemApduList Entry::*member) {
  return {id, ItemField<Entry>::Kind::Apdus, nullptr, nullptr, member};
}

// Whether the value converted into the member of id; nullopt when id is not in fields.
template <class Entry, std::size_t N>
std::optional<bool> SetField(const ItemField<Entry> (&fields)[N], Entry& entry, DWORD id,
                             const VARIANT& value) {
  using Kind = typename ItemField<Entry>::Kind;
  // The first row with the id wins, so an id should stand in a table once. An empty optional means
  // "not in the table" and sends the caller on to its own switch, while false means the id is
  // known but the value was refused.
  for (const ItemField<Entry>& field : fields) {
    if (field.id != id) continue;
    switch (field.kind) {
      case Kind::Number: return Number(value, entry.*field.number);
      case Kind::Text: return Text(value, entry.*field.text);
      case Kind::HexBytes: return HexBytes(value, entry.*field.text);
      case Kind::Apdus: return Apdus(value, entry.*field.apdus);
    }
  }
  return std::nullopt;
}

}  // namespace

void CqemPinEntry::Reset() {
  // Reads the retry counter and the reset flag before the lines below overwrite them; moved
  // further down, the test could never give -1. In the constructor the counter is still 0, so a
  // new entry starts with status 0.
  m_lStatus = (m_bReset && m_lRetryCounter == -1) ? -1 : 0;
  m_lRetryCounter = 0;
  for (int i = 0; i < 3; ++i) m_lRemainingUses[i] = 0, m_dwTimeLimits[i] = 0, m_bVerifiedFor[i] = 0;
  m_bChangeInProgress = 0;
  m_authorisations.clear();
  m_bReset = 1;
}

// A null job session is stored as an empty text, and HasAuthorisation compares it the same way, so
// null and "" count as one session. Adding the same triple twice leaves one record.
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
  using E = CqemPinEntry;
  // Holds the items that go straight into a LONG, text or APDU list member. The DWORD members need
  // a cast, and a member pointer cannot name an array element, so those are handled in the switch
  // below.
  static constexpr ItemField<E> kFields[] = {
      Field(QEMJOB_NP_PIN_FORMAT, &E::m_lFormat),
      Field(QEMJOB_NP_PIN_LIST, &E::m_strName),
      Field(kQemPinPukItem, &E::m_strPukName),
      Field(kQemPinPreparationItem, &E::m_preparation),
      Field(kQemPinReferenceIdItem, &E::m_strReferenceId),
      Field(QEMJOB_NP_PIN_DISPLAYNAME, &E::m_strDisplayName),
      Field(kQemPinMinLengthItem, &E::m_lMinLength),
      Field(QEMJOB_NP_PIN_LENGTH, &E::m_lStoredLength),
      Field(kQemPinMaxLengthItem, &E::m_lMaxLength),
      Field(QEMJOB_NP_PIN_REFERENCE, &E::m_strCardReference),
      Field(QEMJOB_NP_PIN_PADDING, &E::m_lReferenceNumber),
      HexField(kQemPinVerifyHeaderItem, &E::m_strVerifyHeader),
      HexField(kQemPinSecondHeaderItem, &E::m_strSecondHeader),
  };
  std::optional<bool> ok = SetField(kFields, *this, id, v);
  if (ok) return *ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
  // Stays 0 when the conversion fails, so a refused value sets the DWORD members to 0.
  LONG n = 0;
  switch (id) {
    case kQemPinPadBitsItem:  // written even when the value does not convert
      ok = Number(v, n);
      m_dwPinPadBits = static_cast<DWORD>(n);
      break;
    case kQemPinFunctionsItem:
      ok = Number(v, n);
      m_dwPinFunctions = static_cast<DWORD>(n);
      break;
    case kQemPinUseLimit1Item:
      // Unlike the two DWORD members above, a use limit keeps its old value when the conversion
      // fails.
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
  return *ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

// The list keeps ownership. The pointer stays valid when more entries are added, because the
// vector moves its unique pointers and not the entries.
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
  using E = CqemCardKeyEntry;
  static constexpr ItemField<E> kFields[] = {
      Field(kQemKeyCertFileItem, &E::m_strSelectPath),
      Field(kQemKeyNumberItem, &E::m_lKeyNumber),
      Field(QEMJOB_NP_TOKEN_PROVIDER, &E::m_strProviderName),
      Field(QEMJOB_NP_TOKEN_CONTAINER, &E::m_strContainerName),
      Field(kQemKeyKindItem, &E::m_lKeyKind),
      Field(kQemKeyPinsItem, &E::m_strFirstUsePins),
      Field(kQemKeyDefaultPinItem, &E::m_strSecondUsePins),
      Field(QEMJOB_NP_SIGN_MODE, &E::m_strKind2Text),
      Field(QEMJOB_NP_DECIPHER_MODE, &E::m_strKind3Text),
      Field(kQemKeyDigestItem, &E::m_lDefaultDigest),
      Field(QEMJOB_NP_KEY_ALGPADDING, &E::m_strSignatureScheme),
      Field(QEMJOB_NP_PRECOMMANDS, &E::m_apdus1),
      Field(QEMJOB_NP_SIGN_PRECOMMANDS, &E::m_apdus2),
      Field(QEMJOB_NP_SIGN_COMMAND, &E::m_strText2),
      Field(QEMJOB_NP_DECIPHER_PRECOMMANDS, &E::m_apdus3),
      Field(QEMJOB_NP_DECIPHER_COMMAND, &E::m_strPsoHeader),
      Field(kQemKeySecurityEnvironmentItem, &E::m_strSecurityEnvironment),
      Field(kQemKeyReferenceItem, &E::m_strKeyReference),
  };
  std::optional<bool> ok = SetField(kFields, *this, id, v);
  if (ok) return *ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
  switch (id) {
    case QEMJOB_NP_TOKEN_CERTIFICATE: {
      CqemString text, der;
      if (!Text(v, text)) return QEM_E_INVALID_PARAMETER;
      if (!CqemSucceeded(der.Base64Decode(text))) return QEM_E_MEMORY;
      // The first DER element of the decoded value.
      const BYTE* p = der.GetData();
      DWORD total = der.GetLength();
      // 0x30 is the DER tag of a SEQUENCE, the outer element of a certificate. Anything else is
      // passed on uncut for Decode to judge.
      if (total >= 2 && p[0] == 0x30) {
        DWORD length = p[1], head = 2;
        // Long form: the low seven bits give the number of length bytes that follow. For 30 82 03
        // 10 that is 2, so length becomes 0x0310 = 784, head becomes 4 and the element is 788
        // bytes long.
        if (length & 0x80) {
          const DWORD n = length & 0x7F;
          length = 0;
          for (DWORD i = 0; i < n && 2 + i < total; ++i) length = length << 8 | p[2 + i];
          head = 2 + n;
        }
        // Cuts off bytes behind the element, such as padding from a fixed-size card file. If the
        // stated length runs past the data, everything is kept.
        if (head + length <= total) total = head + length;
      }
      if (m_certificate.m_der.SetBytes(p, total) != 1) return QEM_E_MEMORY;
      // The new bytes are already in place here, so they replace the former ones even when
      // decoding fails.
      return m_certificate.Decode();
    }
    case kQemKeyUsageItem:
      ok = Number(v, m_lCertificateMark);
      // Once set, the flag stays: a later value that does not convert cannot take the mark back.
      m_bCertificateMarkSet = m_bCertificateMarkSet || *ok;
      break;
    case kQemKeyRegistrationFlagsItem: {
      LONG flags = 0;
      ok = Number(v, flags);
      if (*ok) m_dwRegistrationFlags = static_cast<DWORD>(flags);
      break;
    }
    default:
      ok = false;
  }
  return *ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

// Returns a pointer to an entry the list already owns. The caller fills it in place, and its
// address does not change as the list grows.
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

// Compares addresses without reading through entry, so a pointer to a key that is no longer in the
// list is harmless and gives null. Ownership passes to the caller, who decides when the key is
// destroyed.
std::unique_ptr<CqemCardKeyEntry> CqemCardKeyList::Remove(const CqemCardKeyEntry* entry) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->get() != entry) continue;
    // Moved out before erase, which would otherwise destroy the entry along with its slot.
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
  // Set under the lock and before the card joins the list, so a card found through the list
  // already has its token.
  card->SetToken(platform::HandleInsert(card));
  m_cards.push_back(std::move(card));
  return QEM_S_OK;
}

DWORD CqemCardLayer::Contains(DWORD token, std::shared_ptr<CqemCardEntry>& out) const {
  std::lock_guard lock(m_lock);
  out.reset();
  for (const auto& card : m_cards) {
    // Token 0 is what an entry has before AddCard, so it is never accepted as a match.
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
  // "ATR1;Card A;00A4" gives "ATR1" and "Card A", and the rest is ignored. With a single semicolon
  // the name runs to the end of the text; with none, both parts stay empty.
  if (const char* first = std::strchr(text, ';')) {
    static_cast<void>(atrPart.SetBytes(text, static_cast<DWORD>(first - text)));
    const char* second = std::strchr(first + 1, ';');
    const char* end = second ? second : first + std::strlen(first);
    static_cast<void>(namePart.SetBytes(first + 1, static_cast<DWORD>(end - first - 1)));
  }
  // Each Retry searches the list again from the start, so a card identified while the prompt was
  // open is found.
  for (;;) {
    CqemString lastReader;
    {
      // Held for the search alone. AddCard needs the same lock, so keeping it during the message
      // box would stop the awaited card from being added.
      std::lock_guard lock(m_lock);
      for (const auto& card : m_cards) {
        if (card->m_strAtrText.IsEqual(atrPart) <= 0 || card->m_strCardName.IsEqual(namePart) <= 0)
          continue;
        // A card taken out keeps its entry but points at the placeholder, so a matching name alone
        // does not mean the card is present.
        if (card->m_pTokenEntry && card->m_pTokenEntry->m_lTokenKind != kQemTokenKindPlaceholder) {
          out = card;
          return QEM_S_OK;
        }
        // When several absent entries match, the last one with a reader name decides.
        if (!card->m_strLastReader.IsEmpty()) lastReader = card->m_strLastReader;
      }
    }
    // The reader the card left, when it is gone itself.
    std::shared_ptr<CqemTokenEntry> goneReader;
    if (!lastReader.IsEmpty()) {
      const DWORD count = CqemKernelTokenList().GetCount();
      // Entry 0 is skipped. The search stops at the first reader that is marked gone and has the
      // remembered name; a reader still attached leaves goneReader null and the ordinary prompt is
      // used.
      for (DWORD i = 1; i < count && !goneReader; ++i) {
        std::shared_ptr<CqemTokenEntry> entry;
        if (CqemSucceeded(CqemKernelTokenList().FindByHandle(i, entry)) && entry &&
            entry->m_bReaderGone && entry->m_strReaderName.IsEqual(lastReader) > 0)
          goneReader = entry;
      }
    }
    CqemString shown(namePart);
    // Shortens the copy for the prompt only; namePart keeps the full name for the next comparison.
    if (shown.StartsWithBytes("8949", 4) > 0 && shown.GetLength() > kCardNumberShown)
      shown.SetLength(kCardNumberShown);
    CqemString prompt = CqemKernelText(goneReader ? kQemTextReaderGone
                                       : CqemKernelTokenList().GetReaderCount() >= 2
                                           ? kQemTextInsertCardSeveralReaders
                                           : kQemTextInsertCard);
    prompt.Replace("%1", shown.GetText());
    if (goneReader) prompt.Replace("%2", goneReader->m_strDisplayName.GetText());
    // Without a host interface no box is shown and the answer is 0. That is not Retry, so the loop
    // ends after one search instead of running forever.
    const int answer =
        m_dwHostInterface
            ? CqemKernelMessageBox(prompt.GetText(), kRetryCancelTopmost, "Varentek Quillbox")
            : 0;
    if (answer != kAnswerRetry) return goneReader ? kQemReaderGone : 0xE100FFF5u;
  }
}

// Compares the complete DER encodings, so a renewed certificate for the same key does not match.
// The key belongs to the card entry: the caller must keep card as long as it uses the pointer, and
// RemoveKey ends its life earlier.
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
  // The handle table and the job list both hold the job, hence the change from unique to shared
  // ownership.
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
  // Declared before the lock, so it is destroyed after the lock is released. If this is the last
  // share, the job's destructor then runs without holding up the layer.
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
  // Also outlives the lock, so the key's destructor runs after it is released.
  std::unique_ptr<CqemCardKeyEntry> doomed;
  std::lock_guard lock(m_lock);
  doomed = card.m_keys.Remove(key);
  if (!doomed) return 0;
  // Done under the same lock as the removal, and before the key is destroyed, so no job in the
  // list is left pointing at freed memory.
  for (const auto& job : m_jobs)
    if (job->m_pFoundKey == key) job->m_pFoundKey = nullptr;
  return QEM_S_OK;
}

std::vector<std::shared_ptr<CqemCardEntry>> CqemCardLayer::Cards() const {
  std::lock_guard<std::mutex> lock(m_lock);
  // Copies the shared pointers, not the cards, so each card stays alive while the caller walks the
  // list.
  return m_cards;
}

void CqemCardLayer::Clear() noexcept {
  std::vector<std::shared_ptr<CqemCardJob>> jobs;
  std::vector<std::shared_ptr<CqemCardEntry>> cards;
  {
    std::lock_guard lock(m_lock);
    // Both lists are emptied under the lock and taken apart outside it, so the handle table is not
    // called with the lock held. A second call, such as the destructor's, finds nothing to do.
    jobs.swap(m_jobs);
    cards.swap(m_cards);
  }
  // Job handles go before card handles, and the cards in reverse order of their adding. The local
  // lists still hold their shares, so the objects are not destroyed until the function returns.
  for (const auto& job : jobs) platform::HandleErase(job->m_dwToken);
  for (auto it = cards.rbegin(); it != cards.rend(); ++it) platform::HandleErase((*it)->Token());
}
