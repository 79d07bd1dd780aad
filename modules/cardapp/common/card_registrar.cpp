// The card registrar and the card interface's entry and query jobs.

#include "core/base/result_codes.h"
#include "core/config/module_token.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"
#include "platform/os/text.h"

namespace {

// Passes card values and registration jobs between the card applications and the kernel's card
// interface. CqemCardRegistrar reads and writes single values by id and card handle, while
// CqemCardEntryJob opens a job in its constructor, takes items through Set and Select and finishes
// with Commit. Both hold the binder as a plain pointer and test that it is loaded before they call
// through it. Texts go out through TextValue and come back through TextOf, which convert between
// UTF-8 and BSTR.
bool Usable(const CqemModule* binder) { return binder && binder->m_bLoaded; }

// Takes the length from the BSTR, so embedded zero characters survive; a value of another type or
// a null text gives an empty string.
std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

bool NumberOf(const VARIANT& value, LONG& out) {
  // These types share the same 32 bits, so they are copied as they are: a VT_UI4 of 0x80000010
  // becomes a negative LONG, where the conversion below would fail with an overflow.
  if (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT) {
    out = value.lVal;
    return true;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (VariantChangeType(&converted, &value, 0, VT_I4) != S_OK) return false;
  out = converted.lVal;
  return true;
}

// A text VARIANT that frees itself.
class TextValue {
 public:
  explicit TextValue(std::string_view text) {
    VariantInit(&m_value);
    const std::u16string wide = platform::Utf8ToUtf16(std::string(text));
    m_value.vt = VT_BSTR;
    m_value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
  ~TextValue() { VariantClear(&m_value); }
  const VARIANT& Get() const { return m_value; }
  // An empty text still allocates a BSTR of length 0, so null here means that the allocation
  // failed.
  bool Ok() const { return m_value.bstrVal != nullptr; }

 private:
  VARIANT m_value;
};

}  // namespace

bool CqemCardRegistrar::Get(DWORD id, VARIANT& out) const {
  // Set before the first return, so callers may clear the VARIANT whether or not the read was
  // answered.
  VariantInit(&out);
  if (!Usable(m_pCards)) return false;
  LONG result = 0;
  const DWORD rc = m_pCards->GetData(static_cast<LONG>(id), platform::NumberVariant(m_dwCard),
                                     kQemHostCallFlag, &out, &result);
  return CqemHostAnswered(rc, result);
}

bool CqemCardRegistrar::GetText(DWORD id, std::string& out) const {
  VARIANT value;
  const bool answered = Get(id, value);
  // An answer that is not text still counts as answered and leaves out empty; without an answer
  // out keeps its old value.
  if (answered) out = TextOf(value);
  VariantClear(&value);
  return answered;
}

bool CqemCardRegistrar::GetNumber(DWORD id, LONG& out) const {
  VARIANT value;
  const bool answered = Get(id, value) && NumberOf(value, out);
  VariantClear(&value);
  return answered;
}

// The returned status is the call's own; the kernel's lResult is not passed on.
DWORD CqemCardRegistrar::SetText(DWORD id, std::string_view text) const {
  if (!Usable(m_pCards)) return QEM_E_NOT_SUPPORTED;
  const TextValue value(text);
  if (!value.Ok()) return QEM_E_MEMORY;
  LONG result = 0;
  return m_pCards->SetData(static_cast<LONG>(id), platform::NumberVariant(m_dwCard), value.Get(),
                           kQemHostCallFlag, &result);
}

std::string CqemCardRegistrar::CardOsModuleName() const {
  LONG binder = 0;
  // The card interface answers with a module number, not a name; the module found by it is then
  // asked for its own name.
  if (!GetNumber(QEMJOB_NP_CARD_OSMODULE, binder)) return {};
  CqemModule* os = CqemFindModule(static_cast<DWORD>(binder));
  if (!Usable(os)) return {};
  VARIANT name;
  VariantInit(&name);
  LONG result = 0;
  // The status needs no test: unless a BSTR came back, TextOf gives the empty text that stands for
  // no name.
  static_cast<void>(
      os->GetData(0, platform::NumberVariant(QEMJOB_NP_MODULE_NAME), 0, &name, &result));
  std::string text = TextOf(name);
  VariantClear(&name);
  return text;
}

CqemCardEntryJob::CqemCardEntryJob(const CqemCardRegistrar& registrar, DWORD type)
    : m_pCards(registrar.Interface()) {
  if (!Usable()) return;
  // These two job types get the card handle when the job is opened; the others open with 0 and are
  // attached to the card by an item afterwards.
  const bool onCard = type == kQemCardJobCardData || type == kQemCardJobCertificateToken;
  const LONG lParam = onCard ? static_cast<LONG>(registrar.Card()) : 0;
  m_run.emplace(*m_pCards, type, lParam);
  if (!m_run->Succeeded()) return;  // refused, or no job handed out
  // Must precede the Set below, which refuses to work while the job does not count as open.
  m_bOpen = true;
  if (!onCard)
    static_cast<void>(Set(QEMJOB_NP_CARD_REGISTERCERTS, static_cast<LONG>(registrar.Card())));
}

CqemCardEntryJob::~CqemCardEntryJob() = default;

DWORD CqemCardEntryJob::Set(DWORD id, std::string_view text) const {
  if (!Open()) return QEM_E_NOT_SUPPORTED;
  const TextValue value(text);
  if (!value.Ok()) return QEM_E_MEMORY;
  // Put's combined answer is dropped for the bare call status, so an item that the kernel answered
  // with lResult 0 is not reported here; SetForResult is the way to see that.
  static_cast<void>(m_run->Put(id, value.Get()));
  return m_run->LastStatus();
}

DWORD CqemCardEntryJob::SetForResult(DWORD id, std::string_view text) const {
  if (!Open()) return QEM_E_NOT_SUPPORTED;
  const TextValue value(text);
  if (!value.Ok()) return QEM_E_MEMORY;
  return m_run->Put(id, value.Get());
}

DWORD CqemCardEntryJob::Set(DWORD id, LONG number) const {
  if (!Open()) return QEM_E_NOT_SUPPORTED;
  static_cast<void>(m_run->PutI4(id, number));
  return m_run->LastStatus();
}

bool CqemCardEntryJob::Select(DWORD id, LONG index) const {
  return Open() && CqemSucceeded(m_run->PutI4(id, index));
}

bool CqemCardEntryJob::Select(DWORD id, std::string_view hexId) const {
  if (!Open()) return false;
  const TextValue value(hexId);
  return value.Ok() && CqemSucceeded(m_run->Put(id, value.Get()));
}

bool CqemCardEntryJob::GetText(DWORD id, std::string& out) const {
  if (!Open()) return false;
  platform::OwnedVariant value;
  // Stricter than the registrar's GetText: a value that is not text counts as not answered and
  // leaves out unchanged.
  const bool answered = CqemSucceeded(m_run->Get(id, 0, value)) && value->vt == VT_BSTR;
  if (answered) out = TextOf(value.Get());
  return answered;
}

bool CqemCardEntryJob::GetNumber(DWORD id, LONG& out) const {
  if (!Open()) return false;
  platform::OwnedVariant value;
  return CqemSucceeded(m_run->Get(id, 0, value)) && NumberOf(value.Get(), out);
}

// Success is a value above 0. An unopened job gives 0xE100FFF0, which is negative as a LONG, so
// one test covers both kinds of failure.
LONG CqemCardEntryJob::Commit() const {
  if (!Open()) return static_cast<LONG>(QEM_E_NOT_SUPPORTED);
  static_cast<void>(m_run->Do(0));
  return m_run->LastStored();
}

void CqemRegisterEsignPin(const CqemCardRegistrar& registrar, std::string_view key,
                          LONG restrictUsage) {
  // The same PIN reference appears three times and must change together: 129 in decimal, 81 in
  // hex, and the last byte of the VERIFY header 00 20 00 81. The registration's result is dropped,
  // so the caller does not learn of a refusal.
  static_cast<void>(CqemRegisterPin(registrar, {.format = 5,
                                                .key = key,
                                                .preparation = kQemSelectEsign,
                                                .referenceId = "129",
                                                .reference = "81",
                                                .displayName = qem::cardapp::PinNameText(
                                                    qem::cardapp::PinName::kQualifiedSignature),
                                                .verifyHeader = "00200081",
                                                .minLength = 6,
                                                .maxLength = 12,
                                                .useLimitCount = 2,
                                                .useLimit = restrictUsage}));
}
