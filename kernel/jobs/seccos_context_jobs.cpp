// The banking context on SECCOS cards (0x4500 open, 0x4600 close, 0x4700 state).
//
// A card's identification text is its card name, so that the context's containers are the
// card list's own (the key's registered container, else "ATR;card name;select path") and the
// kernel's signer finds their keys; its description is the card application's text, or the
// card name when the module gave none.
#include "kernel/jobs/seccos_context.h"

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/banking_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/jobs/workflow_job.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace {

constexpr DWORD kCloseItem = 1;  // absent or 1: 0x4600 empties the context
constexpr WORD kNonRepudiation = 0x40;
constexpr WORD kDigitalSignature = 0x80;

std::string Std(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// The length is passed explicitly, so binary DER with zero bytes survives the conversion, as it
// does in Std.
CqemString Cq(const std::string& s) {
  CqemString out;
  static_cast<void>(out.SetBytes(s.data(), static_cast<DWORD>(s.size())));
  return out;
}

// A card entry can lack a token entry or carry just a placeholder; neither counts as a card in a
// reader.
bool InReader(const CqemCardEntry& card) {
  return card.m_pTokenEntry && card.m_pTokenEntry->m_lTokenKind != kQemTokenKindPlaceholder;
}

// Dereferences the token entry unchecked, so callers must first test it, by InReader or directly.
// The display name stands in for an empty reader name; comparisons with a context's reader must go
// through this function to get the same form.
std::string ReaderOf(const CqemCardEntry& card) {
  const CqemTokenEntry& entry = *card.m_pTokenEntry;
  return Std(entry.m_strReaderName.IsEmpty() ? entry.m_strDisplayName : entry.m_strReaderName);
}

std::string TypeOf(const CqemCardEntry& card) {
  return Std(card.m_strApplicationText.IsEmpty() ? card.m_strCardName : card.m_strApplicationText);
}

// The card's signature key and authentication pairs, the certificate entries read from the
// last to the first.
bool Candidate(const CqemCardEntry& card, CqemSeccosContext& out) {
  // Assigning a fresh context also clears open, so a candidate is never marked open; SeccosOpen
  // sets that flag later.
  out = CqemSeccosContext{};
  out.reader = ReaderOf(card);
  out.cardType = TypeOf(card);
  out.cardName = Std(card.m_strCardName);
  // The signature slot is overwritten and the pairs are appended, so the lowest index wins for the
  // signature and the highest index comes first among the pairs. With usages 0x40, 0x80, 0x80 at
  // indexes 0 to 2, the signature is key 0, the pairs are keys 2 and 1, and key 2 becomes current.
  for (DWORD i = card.m_keys.GetCount(); i-- > 0;) {
    const CqemCardKeyEntry& key = *card.m_keys.GetAt(i);
    if (key.m_certificate.m_der.IsEmpty() || key.m_lKeyNumber < 0) continue;
    WORD usage = 0;
    if (!CqemSucceeded(key.m_certificate.GetKeyUsage(usage))) continue;
    // The key's own container where the card application registered one, as the signer's
    // look-up matches it; else the card list's form.
    CqemSeccosKey entry{key.m_strContainerName.IsEmpty()
                            ? Std(card.m_strAtrText) + ";" + out.cardName + ";" + Std(key.m_strSelectPath)
                            : Std(key.m_strContainerName),
                        Std(key.m_certificate.m_der)};
    // Non-repudiation is tested first, so a key with both bits (0xC0) serves as the signature key
    // and is not offered for authentication.
    if (usage & kNonRepudiation)
      out.signature = std::move(entry);
    else if (usage & kDigitalSignature)
      out.authentication.push_back(std::move(entry));
  }
  if (out.signature.certificate.empty() || out.authentication.empty()) return false;
  out.current = out.authentication.front();
  return true;
}

// Offers the authentication certificates of all candidates as one flat list and finds the chosen
// one again by its DER bytes. If two pairs hold the same certificate, the first in candidate order
// is taken. The context is left untouched unless a match is found.
DWORD Choose(CqemWrapIqemJob& job, std::vector<CqemSeccosContext>& candidates, CqemSeccosContext& context) {
  std::vector<std::string> offered, chosen;
  for (const auto& candidate : candidates)
    for (const auto& pair : candidate.authentication) offered.push_back(pair.certificate);
  const CqemSeccosChooser& choose = CqemGetUiHooks().chooseSeccosCertificate;
  const DWORD answer = choose ? choose(job, offered, chosen) : QEM_E_CANCELLED;
  if (!CqemSucceeded(answer)) return answer;
  // The hook must report exactly one certificate; none or several is an error even though the hook
  // succeeded.
  if (chosen.size() != 1) return QEM_E_EXCEPTION;
  for (auto& candidate : candidates)
    for (const auto& pair : candidate.authentication)
      if (pair.certificate == chosen.front()) {
        // The pair lives inside the candidate, so it is copied to current before the candidate is
        // moved away. Returning at once keeps the loops from touching the moved-from vector.
        candidate.current = pair;
        context = std::move(candidate);
        return QEM_S_OK;
      }
  return QEM_E_EXCEPTION;
}

}  // namespace

// Does not look at open: a context closed without being emptied still counts as complete.
bool CqemSeccosContext::Complete() const noexcept {
  return !authentication.empty() && !signature.container.empty() && !signature.certificate.empty() &&
         !current.container.empty() && !current.certificate.empty();
}

// Leaves open as it is; callers that end a session reset the flag themselves.
void CqemSeccosContext::Empty() {
  signature = {};
  authentication.clear();
  current = {};
  reader.clear();
  cardType.clear();
  cardName.clear();
}

// Constructed on the first call and kept until the process ends; the jobs share it by reference,
// so a change made by one is seen by the next.
CqemSeccosContext& CqemKernelSeccosContext() {
  static CqemSeccosContext context;
  return context;
}

// Searches the current card list on each call, so a context whose card has been pulled stops being
// usable although its keys are still stored.
DWORD CqemSeccosContextUsable() {
  const CqemSeccosContext& context = CqemKernelSeccosContext();
  if (!context.Complete()) return QEM_E_BAD_HANDLE;
  for (const auto& card : CqemKernelCardLayer().Cards())
    if (InReader(*card) && ReaderOf(*card) == context.reader && Std(card->m_strCardName) == context.cardName)
      return QEM_S_OK;
  return QEM_E_BAD_HANDLE;
}

// Closes an open context, collects one candidate per present SECCOS card with a signature key and
// at least one authentication pair, and takes the sole candidate or asks. The context's reader,
// type and name then go into the job.
DWORD CqemFileJob::SeccosOpen(CqemWrapIqemJob& job) {
  CqemSeccosContext& context = CqemKernelSeccosContext();
  if (context.open) static_cast<void>(SeccosClose(job));
  // Needed even after SeccosClose, which keeps the keys when the job's close item is present and
  // not 1. Without it, old keys could pass the Complete test below after a failed or cancelled
  // choice.
  context.Empty();

  std::vector<CqemSeccosContext> candidates;
  for (const auto& card : CqemKernelCardLayer().Cards()) {
    if (!InReader(*card) || TypeOf(*card).find("SECCOS") == std::string::npos) continue;
    CqemSeccosContext candidate;
    if (Candidate(*card, candidate)) candidates.push_back(std::move(candidate));
  }
  DWORD result = QEM_S_OK;
  if (candidates.empty())
    result = QEM_E_BAD_HANDLE;
  else if (candidates.size() == 1)
    context = std::move(candidates.front());
  else
    result = Choose(job, candidates, context);

  // An incomplete context means no candidate was taken, so result holds the reason, such as
  // QEM_E_CANCELLED from the chooser.
  if (!context.Complete()) return result;
  static_cast<void>(job.SetString(QEMJOB_NP_SCT_NAME, Cq(context.reader), 0));
  static_cast<void>(job.SetString(QEMJOB_NP_BANKING_CARDTYPE, Cq(context.cardType), 0));
  static_cast<void>(job.SetString(QEMJOB_NP_SC_NAME, Cq(context.cardName), 0));
  // Set last, because taking over a candidate overwrites the whole context, including this flag.
  context.open = true;
  return QEM_S_OK;
}

DWORD CqemFileJob::SeccosClose(CqemWrapIqemJob& job) {
  CqemSeccosContext& context = CqemKernelSeccosContext();
  if (!context.Complete()) return QEM_E_INVALID_PARAMETER;
  if (!context.open || context.cardType.empty()) {
    context.Empty();
    context.open = false;
    return QEM_E_INVALID_PARAMETER;
  }
  // Must run before the context is emptied, since the stored reader name selects the entry. The
  // search ends at the first card of that reader, and its mutex is released only if the lock count
  // is above zero.
  for (const auto& card : CqemKernelCardLayer().Cards()) {
    if (!card->m_pTokenEntry || ReaderOf(*card) != context.reader) continue;
    if (card->m_pTokenEntry->m_dwLockCount > 0)
      static_cast<void>(CqemReaderMutex::Release(*card->m_pTokenEntry, 0));
    break;
  }
  // The preset 1 and the failure test both make a missing item mean "empty the context". With
  // another value, such as 0, the keys stay and just open is cleared.
  LONG item = 1;
  if (!CqemSucceeded(job.GetNumber(kCloseItem, item)) || item == 1) context.Empty();
  context.open = false;
  return QEM_S_OK;
}

// Reports the flag and the current container independently: after a close that kept the keys, the
// job gets 0 together with a non-empty container.
DWORD CqemFileJob::SeccosState(CqemWrapIqemJob& job) {
  const CqemSeccosContext& context = CqemKernelSeccosContext();
  static_cast<void>(job.SetNumber(qem::data_jobs::QEMJOB_NP_OUTPUTDATA, context.open ? 1 : 0));
  static_cast<void>(job.SetString(QEMJOB_NP_TOKEN_CONTAINER, Cq(context.current.container), 0));
  return QEM_S_OK;
}
