// The shared pieces of the PIN operations: texts and boxes, the card-OS job, the APDU road,
// the PIN prompt and the options behind them.
#include "kernel/pin/internal/card_pin_steps.h"

#include <cstdio>
#include <cstring>

#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/config/module.h"
#include "core/config/options_client.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/smartcard_service.h"
#include "kernel/cards/token_entry.h"
#include "kernel/pin/card_pin_hooks.h"
#include "platform/automation/bstr.h"
#include "platform/contract/card_ids.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"

namespace {

// Default source of the options: its methods pass each call on to the options client.
// CqemKernelPinOptions hands it out while no other object is installed.
CqemPinOptions g_clientOptions;
// Borrowed pointer to a replacement, null for none. Nothing here deletes it, so whoever installs
// one keeps it alive until CqemSetPinOptions gets null or another object.
CqemPinOptions* g_options = nullptr;

// Writes through a volatile pointer, because a plain memset on memory about to be freed may be
// dropped as a dead store, and the PIN would stay in the heap.
void SecureClear(void* data, size_t length) noexcept {
  volatile BYTE* p = static_cast<volatile BYTE*>(data);
  while (length--) *p++ = 0;
}

std::string Replaced(std::string text, const std::string& p1) {
  // The search resumes behind the inserted text, so a %1 inside p1 is not expanded again. Text
  // "%1!" with p1 "a%1" becomes "a%1!" and the next search starts at 3; starting again at the same
  // spot would loop forever.
  for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + p1.size()))
    text.replace(at, 2, p1);
  return text;
}

}  // namespace

// Turns a missing dialog hook or an exception into the cancel answer 2. The PIN code takes 1 alone
// as an entered PIN, so both failures end like a cancel by the user.
int CqemRunPinPrompt(const CqemPinPromptRequest& request, CqemString& pin) noexcept {
  pin.Wipe();
  const CqemPinPromptFn prompt = CqemGetUiHooks().pinPrompt;
  if (!prompt) return 2;  // IDCANCEL
  try {
    return prompt(request, pin);
  } catch (...) {
    qem::NoteCaught(__func__);
    // The hook may have filled part of pin before it threw, and the caller must not receive that
    // rest.
    pin.Wipe();
    return 2;
  }
}

int CqemRunPinNotice(const CqemString& text, UINT style) noexcept {
  const std::string shown(text.GetText(), text.GetLength());
  const CqemPinNoticeFn notice = CqemGetUiHooks().pinNotice;
  // The bit that asks for the "not again" choice is meant for the hook, so it is taken out before
  // the style reaches the message box.
  if (!notice) return qem::cardpin::Box(shown, {}, style & ~kQemNoticeOffersNotAgain);
  try {
    return notice(text, style);
  } catch (...) {
    qem::NoteCaught(__func__);
    return 2;  // IDCANCEL, nothing ticked
  }
}

DWORD CqemPinOptions::GetBool(DWORD id, bool& value) noexcept {
  return CqemGetOptionsClient().GetBool(id, value);
}
DWORD CqemPinOptions::GetDword(DWORD id, DWORD& value) noexcept {
  return CqemGetOptionsClient().GetDword(id, value);
}
DWORD CqemPinOptions::GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept {
  return CqemGetOptionsClient().GetDwordAndScope(id, value, usage);
}
DWORD CqemPinOptions::SetOption(DWORD id, DWORD value) noexcept {
  return CqemGetOptionsClient().SetOption(id, value);
}
DWORD CqemPinOptions::SaveOptions() noexcept { return CqemGetOptionsClient().SaveOptions(); }

void CqemSetPinOptions(CqemPinOptions* options) noexcept { g_options = options; }
CqemPinOptions& CqemKernelPinOptions() noexcept { return g_options ? *g_options : g_clientOptions; }

namespace qem::cardpin {

// Wipes the bytes in use before the vector frees them. Add relies on this: the old block that it
// swaps into a local Bytes is cleared here.
Bytes::~Bytes() {
  if (!empty()) SecureClear(data(), size());
}

Bytes& Bytes::Add(std::initializer_list<BYTE> bytes) {
  insert(end(), bytes.begin(), bytes.end());
  return *this;
}

// bytes must not point into this same object, because growth wipes and frees the old block before
// the copy at the end. A zero length returns first, so a null pointer may come with it.
Bytes& Bytes::Add(const void* bytes, size_t length) {
  if (!length) return *this;
  // Grow into a fresh block so no copy of a PIN stays behind in a freed one.
  if (size() + length > capacity()) {
    Bytes bigger;
    // Doubled so that later additions seldom have to move the data again: 10 bytes held and 20 new
    // ones reserve 60.
    bigger.reserve((size() + length) * 2);
    bigger.insert(bigger.end(), begin(), end());
    swap(bigger);
  }
  const auto* p = static_cast<const BYTE*>(bytes);
  insert(end(), p, p + length);
  return *this;
}

// The characters are zeroed first, since clear() sets the length and need not touch the buffer.
void Wipe(std::string& text) noexcept {
  if (!text.empty()) SecureClear(text.data(), text.size());
  text.clear();
}

bool KernelStopping() noexcept { return CqemKernel().IsStopping(); }

std::string Text(UINT number, const std::string& p1) {
  return Replaced(CqemKernelText(number).GetText(), p1);
}

std::string TextOr(UINT number, const char* builtIn, const std::string& p1) {
  return Replaced(CqemKernelTextOr(number, builtIn).GetText(), p1);
}

std::string DisplayName(const CqemPinEntry& pin) {
  return std::string(pin.m_strDisplayName.GetText(), pin.m_strDisplayName.GetLength());
}

int Box(const std::string& text, const std::string& caption, UINT style) noexcept {
  return CqemKernelMessageBox(text.c_str(), style, caption.empty() ? nullptr : caption.c_str());
}

// A lost card service outranks a reader marked as gone, and text 4852 covers the rest. A null card
// is allowed; it rules out the reader text.
void CardFailureBox(const CqemCardEntry* card, const std::string& caption) noexcept {
  if (KernelStopping()) return;  // the card was given up, not lost
  try {
    const CqemTokenEntry* token = card ? card->m_pTokenEntry.get() : nullptr;
    if (CqemCardServiceLost()) {
      Box(Text(kQemTextCardServiceLost), caption);
    } else if (token && token->m_bReaderGone) {
      // Text puts the card's name in for %1. The reader's name then replaces the first %2, and a
      // text without %2 is shown as it is.
      std::string text = Text(kQemTextReaderGone,
                              std::string(card->m_strCardName.GetText(), card->m_strCardName.GetLength()));
      const std::size_t at = text.find("%2");
      if (at != std::string::npos)
        text.replace(at, 2, std::string(token->m_strDisplayName.GetText(),
                                        token->m_strDisplayName.GetLength()));
      Box(text, caption);
    } else {
      Box(Text(4852), caption);
    }
  } catch (...) { qem::NoteCaught(__func__); }
}

// True for codes that speak about the PIN itself: the three named ones, or any whose top two bits
// are 10, such as 0x80000002. VerifyPin uses it to tell these from a failure of the session,
// module or reader.
bool IsPinAnswer(DWORD result) noexcept {
  return result == QEM_E_SC_WRONG_PIN || result == QEM_E_SC_BLOCKED ||
         result == QEM_E_SC_CONDITIONS || (result & 0xC0000000u) == 0x80000000u;
}

// Writes the code as eight hex digits, so 0 becomes 00000000. snprintf cuts a prefix that does not
// fit the buffer.
void Log(const char* prefix, DWORD result) noexcept {
  char line[96];
  std::snprintf(line, sizeof line, "%s%08X", prefix, static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
}

std::string CaptionOf(CqemWrapIqemJob* job) {
  if (!job) return "Varentek Quillbox";
  const CqemString caption = job->GetCaption();
  return std::string(caption.GetText(), caption.GetLength());
}

JobIdentity IdentityOf(CqemWrapIqemJob* job) {
  JobIdentity identity;
  if (!job) return identity;
  LONG id = 0;
  if (job->GetNumber(QEMJOB_NP_JOB_ID, id) == QEM_S_OK) identity.jobId = id;
  // The job's own field steps in when the numbered item is missing or zero.
  if (!identity.jobId) identity.jobId = static_cast<LONG>(job->m_dwJobId);
  static_cast<void>(job->GetString(qem::data_jobs::QEMJOB_NP_CALLER_TEXT, identity.caller));
  static_cast<void>(job->GetString(QEMJOB_NP_JOB_SESSION, identity.session));
  return identity;
}

// Kind 1004 takes the card's default PIN, 1005 the one the key names, 1006 to 1008 the one the
// caller passed. A null card gives null, so a caller that got a PIN may use card without another
// test.
CqemPinEntry* FindPin(CqemCardEntry* card, LONG kind, CqemCardKeyEntry* key, CqemPinEntry* pin) {
  if (!card) return nullptr;
  switch (kind) {
    case 1004:
      // A negative index means no default PIN. It has to be caught before the cast, which would
      // turn -1 into 4294967295.
      return card->m_lDefaultPin >= 0 ? card->m_pins.GetAt(static_cast<DWORD>(card->m_lDefaultPin))
                                      : nullptr;
    case 1005: {
      if (!key || key->m_strSecondUsePins.IsEmpty()) return nullptr;
      CqemPinEntry* found = nullptr;
      static_cast<void>(card->m_pins.FindByName(key->m_strSecondUsePins.GetText(), &found));
      return found;
    }
    case 1006:
    case 1007:
    case 1008:
      return pin;
    default:
      return nullptr;
  }
}

bool HasPinPad(const CqemCardEntry& card) noexcept {
  return card.m_pTokenEntry && (card.m_pTokenEntry->m_lCapabilities & 0x10);
}

// Starts a job on the card's card-OS module. Without a loaded module, or when the host did not
// answer, the job does not count as open; CheckPin and VerifyPin test IsOpen and then go their own
// way.
CardOsJob::CardOsJob(CqemCardEntry& card, DWORD type) {
  if (!card.m_pCardOsModule || !card.m_pCardOsModule->m_module.m_bLoaded) return;
  m_run.emplace(card.m_pCardOsModule->m_module, type);
  const DWORD status = m_run->LastStatus();
  const LONG result = m_run->LastStored();
  // An error status outranks the stored result, which says nothing about a job that failed to
  // start.
  m_dwSetJob = CqemIsErrorCode(status) ? status : static_cast<DWORD>(result);
  m_bOpen = CqemHostAnswered(status, result);
}

CardOsJob::~CardOsJob() = default;

void CardOsJob::Number(DWORD id, LONG value) noexcept {
  if (!m_bOpen) return;
  static_cast<void>(m_run->PutI4(id, value));
}

void CardOsJob::Text(DWORD id, const char* text, bool secret) noexcept {
  if (!m_bOpen) return;
  CqemString value;
  value.SetText(text);
  Text(id, value, secret);
}

void CardOsJob::Text(DWORD id, const CqemString& text, bool secret) noexcept {
  if (!m_bOpen) return;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = qem::kernel::NewBstr(text);
  if (!v.bstrVal) {
    v.vt = VT_ERROR;
    v.scode = static_cast<SCODE>(0x8007000E);  // E_OUTOFMEMORY: the job still runs
  }
  static_cast<void>(m_run->Put(id, v));
  // A secret is overwritten before VariantClear frees the string. SysStringLen counts characters,
  // not bytes, hence the factor.
  if (secret && v.vt == VT_BSTR && v.bstrVal)
    SecureClear(v.bstrVal, SysStringLen(v.bstrVal) * sizeof(OLECHAR));
  VariantClear(&v);
}

// Gives two answers: the return value tells how the run itself went, result holds what the job
// stored. Callers must judge the status first, as MapPinJobAnswer does with doJob.
DWORD CardOsJob::Run(LONG& result) noexcept {
  result = 0;
  if (!m_bOpen) return QEM_E_NOT_SUPPORTED;
  static_cast<void>(m_run->Do(0));
  result = m_run->LastStored();
  return m_run->LastStatus();
}

// out is emptied first, so a failure or a value that is no string leaves nothing old in it.
bool CardOsJob::GetText(DWORD id, CqemString& out) noexcept {
  out.Free();
  if (!m_bOpen) return false;
  platform::OwnedVariant v;
  const bool ok = CqemSucceeded(m_run->Get(id, 0, v)) && v->vt == VT_BSTR;
  if (ok) out = qem::kernel::TextOf(v->bstrVal);
  return ok;
}

// Sends one command to the card, or to the reader itself with toReader, and splits the reply: the
// last two bytes become sw, the rest stays in response. A reply shorter than two bytes still
// returns QEM_S_OK with sw 0, so callers must test both.
DWORD Send(CqemTokenEntry& entry, const Bytes& apdu, DWORD capacity, Bytes& response, unsigned& sw,
           bool toReader) noexcept {
  sw = 0;
  response.assign(capacity, 0);
  DWORD length = capacity;
  BYTE sw1 = 0, sw2 = 0;
  const DWORD status =
      toReader ? entry.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()), response.data(),
                                      &length, &sw1, &sw2)
               : entry.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), response.data(),
                                &length, &sw1, &sw2);
  if (status != QEM_S_OK) {
    response.clear();
    return status;
  }
  // The length comes from the transmit call and serves as an index below, so it is capped at the
  // buffer's size.
  if (length > capacity) length = capacity;
  if (length >= 2) {
    // A reply of 63 C2 gives sw 0x63C2 and an empty response.
    sw = (static_cast<unsigned>(response[length - 2]) << 8) | response[length - 1];
    response.resize(length - 2);
  } else {
    response.clear();
  }
  return status;
}

// Reads digits of either case and skips spaces, even inside a byte: "6 3f0" gives 63 F0. Empty
// text succeeds with no bytes. After false, out may still hold the bytes read up to the bad
// character.
bool FromHexText(const CqemString& hex, Bytes& out) {
  out.clear();
  // Holds a first digit that waits for its partner, -1 for none. An odd number of digits leaves
  // one waiting, and the return then yields false.
  int high = -1;
  for (DWORD i = 0; i < hex.GetLength(); ++i) {
    const char ch = hex.GetText()[i];
    if (ch == ' ') continue;
    const int v = ch >= '0' && ch <= '9'   ? ch - '0'
                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                           : -1;
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<BYTE>(high * 16 + v));
      high = -1;
    }
  }
  return high < 0;
}

// Brings a nested count down to 1 first, so that one Release follows however many levels were
// taken.
void CloseSession(CqemTokenEntry& entry) noexcept {
  if (entry.m_dwLockCount > 1) entry.m_dwLockCount = 1;
  static_cast<void>(CqemReaderMutex::Release(entry, 2));
}

// Gives back one nested level and stops at 1, leaving the last one to CloseSession.
void DropLevel(CqemTokenEntry& entry) noexcept {
  if (entry.m_dwLockCount > 1) --entry.m_dwLockCount;
}

// Turns a PIN job's answer into the kernel's result and notes the PIN's state on the way. If the
// job itself failed, its status is returned and pin stays untouched, as it also does on success.
DWORD MapPinJobAnswer(CqemPinEntry& pin, DWORD doJob, LONG answer) noexcept {
  if (CqemIsErrorCode(doJob)) return doJob;
  const DWORD a = static_cast<DWORD>(answer);
  if (CqemSucceeded(a)) return QEM_S_OK;
  if (a == QEM_E_SC_CONDITIONS || a == QEM_E_SC_BLOCKED) {
    pin.m_lStatus = answer;
    return a;
  }
  if (a == QEM_E_TIMEOUT || a == QEM_E_CANCELLED) {
    pin.m_lStatus = 0;
    return a;
  }
  // The low four bits are the tries left. 0x80000002 sets the counter to 2 and the status to 0;
  // 0x80000000 sets the counter to 0 and the status to kBlocked. Both return QEM_E_SC_WRONG_PIN.
  if ((a & 0xC0000000u) == 0x80000000u) {
    const LONG n = static_cast<LONG>(a & 0x0F);
    pin.m_lRetryCounter = n;
    pin.m_lStatus = n > 0 ? 0 : kBlocked;
    return QEM_E_SC_WRONG_PIN;
  }
  return QEM_E_EXCEPTION;
}

}  // namespace qem::cardpin
