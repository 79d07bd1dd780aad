// The card record through the card interface: card items by host call, key entries through a
// certificate-token job that selects them by index.
#include "modules/validation/qemRegCert/card_record.h"

#include <algorithm>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/config/module_job_run.h"
#include "core/config/module_token.h"
#include "modules/validation/common/validation_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/os/text.h"

namespace {

constexpr LONG kMostKeys = 256;  // a card interface that never says "past the end" stops here
// A PIN entry's three use limits, the card applications'
// kQemPinUseLimit1Item to 3
// (platform/contract/card_ids.h).
constexpr DWORD kPinLimitItems[3] = {0x80001530u, 0x80001540u, 0x80001550u};

bool Usable(const CqemModule* m) { return m && m->m_bLoaded; }

std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return {};
  return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

// One certificate-token job on the card, closed with the object.
class KeyJob {
 public:
  KeyJob(CqemModule* cards, DWORD card)
      : m_run(*cards, kQemCardJobCertificateToken, static_cast<LONG>(card)) {}

  bool IsOpen() const { return m_run.Succeeded(); }
  bool Select(LONG index) { return Set(kQemKeyIndexItem, index); }
  bool SelectPin(LONG index) { return Set(kQemPinIndexItem, index); }
  // True when the card interface took the value; the job stays usable after a refusal.
  bool Set(DWORD id, LONG value) {
    m_run.SetI4(id, value);
    const bool taken = m_run.Succeeded();
    m_run.SetResult(QEM_S_OK);
    return taken;
  }
  bool SetText(DWORD id, const std::string& value) {
    CqemString text;
    text.SetText(value.c_str());
    m_run.SetText(id, text);
    const bool taken = m_run.Succeeded();
    m_run.SetResult(QEM_S_OK);
    return taken;
  }
  std::string Text(DWORD id) {
    platform::OwnedVariant v;
    if (!CqemSucceeded(m_run.Get(id, 0, v)) || v->vt != VT_BSTR) return {};
    return TextOf(v.Get());
  }
  LONG Number(DWORD id) {
    platform::OwnedVariant v;
    if (!CqemSucceeded(m_run.Get(id, 0, v)) || (v->vt != VT_I4 && v->vt != VT_UI4)) return 0;
    return v->lVal;
  }

 private:
  CqemModuleJobRun m_run;
};

bool CardNumber(CqemModule* cards, DWORD card, DWORD id, DWORD& out) {
  VARIANT v;
  VariantInit(&v);
  LONG result = 0;
  const DWORD rc = cards->GetData(static_cast<LONG>(id), platform::NumberVariant(card),
                                  kQemHostCallFlag, &v, &result);
  const bool answered =
      CqemHostAnswered(rc, result) && (v.vt == VT_UI4 || v.vt == VT_I4);
  if (answered) out = static_cast<DWORD>(v.lVal);
  VariantClear(&v);
  return answered;
}

// The file name a bound module answers for itself, lower-cased.
std::string ModuleName(DWORD binderToken) {
  CqemModule* module = CqemFindModule(binderToken);
  if (!Usable(module)) return {};
  VARIANT name;
  VariantInit(&name);
  LONG result = 0;
  static_cast<void>(
      module->GetData(0, platform::NumberVariant(QEMJOB_NP_MODULE_NAME), 0, &name, &result));
  std::string text = TextOf(name);
  VariantClear(&name);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool CardText(CqemModule* cards, DWORD card, DWORD id, std::string& out) {
  VARIANT v;
  VariantInit(&v);
  LONG result = 0;
  const DWORD rc = cards->GetData(static_cast<LONG>(id), platform::NumberVariant(card),
                                  kQemHostCallFlag, &v, &result);
  const bool answered = CqemHostAnswered(rc, result) && v.vt == VT_BSTR;
  if (answered) out = TextOf(v);
  VariantClear(&v);
  return answered;
}

// A host call that changes one item of the card; true when the card interface took it.
bool SetCard(CqemModule* cards, DWORD card, DWORD id, const VARIANT& value) {
  LONG result = 0;
  const DWORD rc = cards->SetData(static_cast<LONG>(id), platform::NumberVariant(card), value,
                                  kQemHostCallFlag, &result);
  return CqemHostAnswered(rc, result);
}

bool SetCardText(CqemModule* cards, DWORD card, DWORD id, const std::string& text) {
  platform::OwnedVariant value;
  value->vt = VT_BSTR;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  value->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return value->bstrVal && SetCard(cards, card, id, value.Get());
}

bool SetCardNumber(CqemModule* cards, DWORD card, DWORD id, DWORD number) {
  VARIANT value = platform::NumberVariant(number);
  value.vt = VT_UI4;
  return SetCard(cards, card, id, value);
}

std::string Base64Decoded(const std::string& text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) continue;  // padding and line breaks
    buffer = buffer << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace

bool CqemCardRecord::Read(CqemModule* cards, DWORD card, CqemCardRecord& out) {
  out = CqemCardRecord();
  if (!Usable(cards) || !card) return false;
  if (!CardText(cards, card, QEMJOB_NP_SC_NAME, out.name)) return false;
  std::string serial;
  if (CardText(cards, card, QEMJOB_NP_SC_SERIALDATA, serial)) out.serialHex = Hex(Base64Decoded(serial));
  static_cast<void>(CardText(cards, card, kQemCardDataFolderItem, out.dataFolder));
  static_cast<void>(CardText(cards, card, kQemCardFolderNameItem, out.identifier));
  DWORD binder = 0;
  if (CardNumber(cards, card, QEMJOB_NP_CARD_OSMODULE, binder)) out.cardOsModule = ModuleName(binder);
  if (CardNumber(cards, card, kQemCardAppModuleItem, out.cardAppBinder) && out.cardAppBinder)
    out.cardAppModule = ModuleName(out.cardAppBinder);
  static_cast<void>(CardNumber(cards, card, QEMJOB_NP_TOKEN_HANDLE, out.tokenEntry));
  static_cast<void>(CardNumber(cards, card, QEMJOB_NP_SC_FLAGS, out.flags));
  out.readName = out.name;
  KeyJob job(cards, card);
  if (!job.IsOpen()) return true;
  for (LONG i = 0; i < kMostKeys && job.Select(i); ++i) {
    CqemRegCertEntry entry;
    entry.recordIndex = i;
    entry.der = Base64Decoded(job.Text(QEMJOB_NP_TOKEN_CERTIFICATE));
    entry.container = job.Text(QEMJOB_NP_TOKEN_CONTAINER);
    // The card profile's usage flags (kQemKeyUsageItem).
    entry.usageFlags = static_cast<DWORD>(job.Number(kQemKeyUsageItem));
    entry.keyKind = static_cast<DWORD>(job.Number(kQemKeyKindItem));
    entry.registrationFlags = static_cast<DWORD>(job.Number(kQemKeyRegistrationFlagsItem));
    // The key's digest (kQemKeyDigestItem).
    entry.digestId = static_cast<DWORD>(job.Number(kQemKeyDigestItem));
    entry.securityEnvironment = job.Text(kQemKeySecurityEnvironmentItem);
    entry.keyReference = job.Text(kQemKeyReferenceItem);
    entry.firstPins = job.Text(kQemKeyPinsItem);
    entry.secondPins = job.Text(kQemKeyDefaultPinItem);
    out.readUsage.push_back(entry.usageFlags);
    out.readEntries.push_back(entry);
    out.entries.push_back(std::move(entry));
  }
  for (LONG i = 0; i < kMostKeys && job.SelectPin(i); ++i) {
    CqemRepairPin pin;
    pin.name = job.Text(QEMJOB_NP_PIN_DISPLAYNAME);
    for (int n = 0; n < 3; ++n) pin.limits[n] = job.Number(kPinLimitItems[n]);
    out.pins.push_back(pin);
  }
  out.readPins = out.pins;
  return true;
}

size_t CqemCardRecord::WriteBack(CqemModule* cards, DWORD card) const {
  if (!Usable(cards) || !card) return 0;
  if (name != readName && !name.empty()) static_cast<void>(SetCardText(cards, card, QEMJOB_NP_SC_NAME, name));
  if (markRepaired) static_cast<void>(SetCardNumber(cards, card, QEMJOB_NP_SC_FLAGS, kQemCardRepairedFlag));
  if (markExport) static_cast<void>(SetCardNumber(cards, card, kQemCardAppFlagsItem, kQemCardAppExportFlag));
  KeyJob job(cards, card);
  if (!job.IsOpen()) return 0;
  size_t written = 0;
  for (const auto& entry : entries) {
    if (entry.recordIndex < 0 || !job.Select(entry.recordIndex)) continue;
    const auto at = static_cast<size_t>(entry.recordIndex);
    if (at < readUsage.size() && readUsage[at] != entry.usageFlags)
      static_cast<void>(job.Set(kQemKeyUsageItem, static_cast<LONG>(entry.usageFlags)));
    if (at < readEntries.size()) {
      const CqemRegCertEntry& read = readEntries[at];
      if (read.keyKind != entry.keyKind)
        static_cast<void>(job.Set(kQemKeyKindItem, static_cast<LONG>(entry.keyKind)));
      if (read.keyReference != entry.keyReference)
        static_cast<void>(job.SetText(kQemKeyReferenceItem, entry.keyReference));
      if (read.firstPins != entry.firstPins)
        static_cast<void>(job.SetText(kQemKeyPinsItem, entry.firstPins));
      if (read.secondPins != entry.secondPins)
        static_cast<void>(job.SetText(kQemKeyDefaultPinItem, entry.secondPins));
      if (read.securityEnvironment != entry.securityEnvironment)
        static_cast<void>(job.SetText(kQemKeySecurityEnvironmentItem, entry.securityEnvironment));
    }
    if (job.Set(kQemKeyRegistrationFlagsItem, static_cast<LONG>(entry.registrationFlags))) ++written;
  }
  for (size_t i = 0; i < pins.size() && i < readPins.size(); ++i) {
    if (!job.SelectPin(static_cast<LONG>(i))) break;
    if (pins[i].name != readPins[i].name)
      static_cast<void>(job.SetText(QEMJOB_NP_PIN_DISPLAYNAME, pins[i].name));
    for (int n = 0; n < 3; ++n)
      if (pins[i].limits[n] != readPins[i].limits[n])
        static_cast<void>(job.Set(kPinLimitItems[n], pins[i].limits[n]));
  }
  return written;
}

size_t CqemCardRecord::RemoveDropped(CqemModule* cards, DWORD card) {
  std::vector<LONG> dropped;
  for (const auto& read : readEntries) {
    const auto kept = [&read](const CqemRegCertEntry& entry) {
      return entry.recordIndex == read.recordIndex;
    };
    if (std::none_of(entries.begin(), entries.end(), kept)) dropped.push_back(read.recordIndex);
  }
  if (dropped.empty() || !Usable(cards) || !card) return 0;
  KeyJob job(cards, card);
  if (!job.IsOpen()) return 0;
  std::vector<LONG> removed;
  for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
    if (job.Select(*it) && job.Set(kQemKeyRemoveItem, 0)) removed.push_back(*it);
  // The kernel's list closed up behind each removed entry: the indices as it now stands.
  const auto shifted = [&removed](LONG index) {
    return index - static_cast<LONG>(std::count_if(removed.begin(), removed.end(),
                                                   [index](LONG gone) { return gone < index; }));
  };
  std::vector<CqemRegCertEntry> stillRead;
  std::vector<DWORD> stillUsage;
  for (size_t i = 0; i < readEntries.size(); ++i) {
    if (std::find(removed.begin(), removed.end(), readEntries[i].recordIndex) != removed.end())
      continue;
    CqemRegCertEntry read = readEntries[i];
    read.recordIndex = shifted(read.recordIndex);
    stillRead.push_back(std::move(read));
    stillUsage.push_back(i < readUsage.size() ? readUsage[i] : 0);
  }
  readEntries = std::move(stillRead);
  readUsage = std::move(stillUsage);
  for (auto& entry : entries) entry.recordIndex = shifted(entry.recordIndex);
  return removed.size();
}

bool CqemCardRecord::AddCertificate(CqemModule* cards, DWORD card, const CqemExtraCertificate& extra) {
  if (!Usable(cards) || !card) return false;
  CqemString der, path;
  if (der.SetBytes(reinterpret_cast<const BYTE*>(extra.der.data()),
                   static_cast<DWORD>(extra.der.size())) != 1)
    return false;
  path.SetText(extra.selectCommand.c_str());
  {
    CqemModuleJobRun job(*cards, kQemCardJobRegisterKey);
    job.SetI4(QEMJOB_NP_CARD_REGISTERCERTS, static_cast<LONG>(card));
    job.SetText(kQemKeyCertFileItem, path);
    job.SetBase64(QEMJOB_NP_TOKEN_CERTIFICATE, der);
    job.SetI4(kQemKeyUsageItem, 0);  // no usage: the kernel offers the key for nothing
    job.Run(0);
    if (!job.Succeeded()) return false;
  }
  CqemRegCertEntry entry;
  entry.der = extra.der;
  // The kernel appended it behind the entries it holds.
  entry.recordIndex = static_cast<LONG>(readEntries.size());
  readEntries.push_back(entry);
  readUsage.push_back(0);
  entries.push_back(std::move(entry));
  return true;
}
