// The card and reader jobs of the job table.
#include "kernel/pin/card_job_worker.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/start_pass.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/pin/card_pin.h"
#include "kernel/pin/internal/card_pin_steps.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/signing_ids.h"

using namespace qem::cardpin;

namespace {

// Commands that present or change a PIN: the PIN itself goes only through the kernel's dialog
// (the callers' signing steps after a PIN check, PSO and INTERNAL AUTHENTICATE, pass).
bool IsPinCommand(BYTE ins) { return ins == 0x20 || ins == 0x24; }

CqemString Join(std::initializer_list<const CqemString*> parts) {
  CqemString out;
  bool first = true;
  for (const CqemString* part : parts) {
    if (!first) out.AppendChar(';');
    first = false;
    static_cast<void>(out.AppendBytes(part->GetData(), part->GetLength()));
  }
  return out;
}

// The one-APDU job series that hold a level of a reader's lock (one per reader).
std::mutex g_seriesLock;
std::set<const CqemTokenEntry*> g_series;

std::shared_ptr<CqemTokenEntry> ReaderByName(const CqemString& name) {
  CqemTokenList& list = CqemKernelTokenList();
  const DWORD count = list.GetCount();
  for (DWORD i = 1; i < count; ++i) {
    std::shared_ptr<CqemTokenEntry> entry;
    if (list.FindByHandle(i, entry) != QEM_S_OK || !entry) continue;
    if (entry->m_strDisplayName.GetLength() == name.GetLength() &&
        entry->m_strDisplayName.Compare(name.GetData(), name.GetLength()) == 0)
      return entry;
  }
  return nullptr;
}

void ReportReader(CqemWrapIqemJob& job, const CqemTokenEntry& entry, DWORD n) {
  static_cast<void>(job.SetString(QEMJOB_NP_SCT_NAME + n, entry.m_strDisplayName, 0));
  static_cast<void>(
      job.SetNumber(QEMJOB_NP_SCT_STATUS + n, static_cast<LONG>(entry.m_dwReaderFlags)));
  const CqemCardEntry* card = entry.m_pCard;
  if (!card) return;
  static_cast<void>(job.SetString(QEMJOB_NP_SC_ATR + n, card->m_strAtrText, 0));
  static_cast<void>(job.SetString(QEMJOB_NP_SC_NAME + n, card->m_strCardName, 0));
  static_cast<void>(job.SetString(QEMJOB_NP_SC_LABEL + n, card->m_strApplicationText, 0));
  static_cast<void>(job.SetString(
      QEMJOB_NP_SC_FOLDERNAME + n,
      card->m_strFolderName.IsEmpty() ? card->m_strCardName : card->m_strFolderName, 0));
  static_cast<void>(job.SetString(QEMJOB_NP_SC_SESSIONID + n, card->m_strSessionId, 1));
}

void ReportKeysAndPins(CqemWrapIqemJob& job, const CqemCardEntry& card) {
  const DWORD keys = card.m_keys.GetCount();
  for (DWORD j = 0; j < keys; ++j) {
    const CqemCardKeyEntry& key = *card.m_keys.GetAt(j);
    static_cast<void>(
        job.SetString(QEMJOB_NP_TOKEN_CONTAINER + j,
                      Join({&card.m_strAtrText, &card.m_strCardName, &key.m_strSelectPath}), 0));
    static_cast<void>(job.SetString(QEMJOB_NP_TOKEN_CERTIFICATE + j, key.m_certificate.m_der, 1));
    static_cast<void>(job.SetNumber(kQemKeyKindItem + j, key.m_lKeyKind));
    WORD usage = 0;
    static_cast<void>(key.m_certificate.GetKeyUsage(usage));
    static_cast<void>(job.SetNumber(QEMJOB_NP_TOKEN_USAGE + j, static_cast<LONG>(usage & 0xFFFF)));
    static_cast<void>(job.SetNumber(kQemKeyUsageItem + j, key.m_lCertificateMark));
    static_cast<void>(job.SetString(kQemKeyPinsItem + j, key.m_strFirstUsePins, 0));
    static_cast<void>(job.SetString(kQemKeyDefaultPinItem + j, key.m_strSecondUsePins, 0));
  }
  static_cast<void>(job.SetNumber(QEMJOB_NP_KEY_COUNT, static_cast<LONG>(keys)));
  for (DWORD j = 0; j < card.m_pins.GetCount(); ++j) {
    const CqemPinEntry& pin = *card.m_pins.GetAt(j);
    static_cast<void>(job.SetString(QEMJOB_NP_PIN_LIST + j, pin.m_strName, 0));
    static_cast<void>(job.SetString(QEMJOB_NP_PIN_DISPLAYNAME + j, pin.m_strDisplayName, 0));
    static_cast<void>(job.SetString(kQemPinPukItem + j, pin.m_strPukName, 0));
    static_cast<void>(job.SetNumber(kQemPinFunctionsItem + j, static_cast<LONG>(pin.m_dwPinFunctions)));
    static_cast<void>(job.SetNumber(kQemPinPadBitsItem + j, static_cast<LONG>(pin.m_dwPinPadBits)));
  }
}

DWORD Report(CqemWrapIqemJob& job, bool cardsOnly) {
  CqemString name;
  static_cast<void>(job.GetString(QEMJOB_NP_SCT_NAME, name));
  if (name.IsEmpty()) {
    // A caller that holds a stamp of the card listing learns from it alone that it still holds.
    CqemString known;
    const bool stamped = cardsOnly && job.GetString(kQemCardListStampItem, known) == QEM_S_OK;
    const std::string stamp = stamped ? CqemKernelCardChangeStamp().Text() : std::string();
    if (stamped) {
      CqemString now;
      now.SetText(stamp.c_str());
      static_cast<void>(job.SetString(kQemCardListStampItem, now, 0));
      if (known.GetLength() == now.GetLength() && !known.IsEmpty() &&
          known.Compare(now.GetData(), now.GetLength()) == 0)
        return QEM_S_OK;
    }
    CqemTokenList& list = CqemKernelTokenList();
    const DWORD count = list.GetCount();
    DWORD n = 0;
    for (DWORD i = 1; i < count; ++i) {
      std::shared_ptr<CqemTokenEntry> entry;
      if (list.FindByHandle(i, entry) != QEM_S_OK || !entry) continue;
      if (cardsOnly && !entry->m_pCard) continue;
      ReportReader(job, *entry, n++);
    }
    static_cast<void>(job.SetNumber(cardsOnly ? QEMJOB_NP_SC_COUNT : QEMJOB_NP_SCT_COUNT, static_cast<LONG>(n)));
    if (!cardsOnly)
      static_cast<void>(job.SetNumber(kQemStartPassItem, CqemStartPassRunning() ? 1 : 0));
    return n ? QEM_S_OK : 0;
  }
  const auto entry = ReaderByName(name);
  if (!entry) return 0;
  if (cardsOnly && !entry->m_pCard) return 0;
  ReportReader(job, *entry, 0);
  if (entry->m_pCard) ReportKeysAndPins(job, *entry->m_pCard);
  return QEM_S_OK;
}

bool ReadHex(CqemWrapIqemJob& job, DWORD id, Bytes& out, bool& present) {
  CqemString text;
  present = job.GetString(id, text) == QEM_S_OK;
  if (!present) return false;
  return FromHexText(text, out);
}

DWORD Transmit(CqemWrapIqemJob& job) {
  CqemString name;
  static_cast<void>(job.GetString(QEMJOB_NP_SCT_NAME, name));
  if (name.IsEmpty()) return 0;
  const auto entry = ReaderByName(name);
  if (!entry) return 0;
  Bytes apdu;
  bool present = false;
  if (!ReadHex(job, QEMJOB_NP_INPUTDATA, apdu, present))
    return present ? QEM_E_INVALID_PARAMETER : QEM_S_OK;
  if (apdu.size() >= 2 && IsPinCommand(apdu[1])) return QEM_E_NOT_INITIALIZED;
  if (apdu.empty()) {
    // The end of a series: its level of the lock goes back with the power-off.
    {
      std::lock_guard lock(g_seriesLock);
      g_series.erase(entry.get());
    }
    static_cast<void>(CqemReaderMutex::Release(*entry, 2));
    return QEM_E_INVALID_PARAMETER;
  }
  {
    std::lock_guard lock(g_seriesLock);
    if (!g_series.count(entry.get())) {
      // Without the session (another process holds the reader) nothing is sent: the missing
      // output tells the caller.
      if (!CqemSucceeded(CqemReaderMutex::Acquire(*entry, 1))) return QEM_S_OK;
      g_series.insert(entry.get());
    }
  }
  BYTE response[1026];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  if (entry->Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), response, &length, &sw1, &sw2) ==
      QEM_S_OK) {
    CqemString bytes;
    static_cast<void>(bytes.SetBytes(response, length));
    static_cast<void>(job.SetString(QEMJOB_NP_OUTPUTDATA, bytes, 1));
  }
  return QEM_S_OK;
}

DWORD TransmitList(CqemWrapIqemJob& job) {
  CqemString name;
  static_cast<void>(job.GetString(QEMJOB_NP_SCT_NAME, name));
  if (name.IsEmpty()) return 0;
  DWORD result = 0;
  CqemTokenList& list = CqemKernelTokenList();
  const DWORD count = list.GetCount();
  for (DWORD i = 1; i < count; ++i) {
    std::shared_ptr<CqemTokenEntry> entry;
    if (list.FindByHandle(i, entry) != QEM_S_OK || !entry) continue;
    if (entry->m_strDisplayName.GetLength() != name.GetLength() ||
        entry->m_strDisplayName.Compare(name.GetData(), name.GetLength()) != 0)
      continue;
    CqemString text;
    if (job.GetString(QEMJOB_NP_INPUTDATA, text) != QEM_S_OK) continue;
    // Items as the token entry splits them: up to the next ",", else the next ";".
    const std::string all(text.GetText(), text.GetLength());
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find(',', start);
      if (end == std::string::npos) end = all.find(';', start);
      if (end == std::string::npos) end = all.size();
      CqemString item;
      item.SetText(all.substr(start, end - start).c_str());
      Bytes bytes;
      if (FromHexText(item, bytes) && bytes.size() >= 2 && IsPinCommand(bytes[1])) return QEM_E_NOT_INITIALIZED;
      start = end + 1;
    }
    CqemApduList apdus;
    apdus.Set(text.GetText());
    const DWORD status = entry->TransmitList(apdus);
    result = CqemSucceeded(status) ? QEM_S_OK : status;
  }
  return result;
}

DWORD ReaderCommand(CqemWrapIqemJob& job) {
  CqemString name;
  static_cast<void>(job.GetString(QEMJOB_NP_SCT_NAME, name));
  if (name.IsEmpty()) return 0;
  const auto entry = ReaderByName(name);
  if (!entry) return 0;
  Bytes command;
  bool present = false;
  if (!ReadHex(job, QEMJOB_NP_INPUTDATA, command, present))
    return present ? QEM_E_INVALID_PARAMETER : QEM_S_OK;
  if (command.size() >= 2 && IsPinCommand(command[1])) return QEM_E_NOT_INITIALIZED;
  BYTE response[258];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  if (entry->ReaderTransmit(command.data(), static_cast<DWORD>(command.size()), response, &length,
                            &sw1, &sw2) == QEM_S_OK) {
    CqemString bytes;
    static_cast<void>(bytes.SetBytes(response, length));
    static_cast<void>(job.SetString(QEMJOB_NP_OUTPUTDATA, bytes, 1));
  }
  return QEM_S_OK;
}

DWORD Read(CqemWrapIqemJob& job, bool object) {
  CqemString name;
  static_cast<void>(job.GetString(QEMJOB_NP_SCT_NAME, name));
  if (name.IsEmpty()) return 0;
  const auto entry = ReaderByName(name);
  if (!entry) return 0;
  CqemString data;
  const DWORD status = object ? entry->ReadDerObject(data, 0) : entry->ReadBinary(data);
  if (!CqemSucceeded(status)) return status;
  static_cast<void>(job.SetString(QEMJOB_NP_OUTPUTDATA, data, 1));
  return QEM_S_OK;
}

// The records of the card application D2 76 00 00 25 4E 50 01 (file A611).
DWORD SelectApp(CqemWrapIqemJob& job, CqemWrapIqemJob* pinJob) {
  CqemString readerName, cardName;
  static_cast<void>(job.GetString(QEMJOB_NP_SCT_NAME, readerName));
  static_cast<void>(job.GetString(QEMJOB_NP_SC_NAME, cardName));
  if (readerName.IsEmpty() || cardName.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  std::shared_ptr<CqemTokenEntry> entry;
  CqemTokenList& list = CqemKernelTokenList();
  for (DWORD i = 1; i < list.GetCount() && !entry; ++i) {
    std::shared_ptr<CqemTokenEntry> candidate;
    if (list.FindByHandle(i, candidate) != QEM_S_OK || !candidate || !candidate->m_pCard) continue;
    if (candidate->m_strDisplayName.IsEqual(readerName) > 0 &&
        candidate->m_pCard->m_strCardName.GetLength() == cardName.GetLength() &&
        candidate->m_pCard->m_strCardName.Compare(cardName.GetData(), cardName.GetLength()) == 0)
      entry = candidate;
  }
  if (!entry) return QEM_E_BAD_HANDLE;
  CqemTokenEntry& token = *entry;
  // One level of the lock for the job, given back at its end.
  if (!CqemSucceeded(CqemReaderMutex::Acquire(token, 1))) return kQemStatusNoAnswer;
  struct Level {
    CqemTokenEntry& token;
    ~Level() { static_cast<void>(CqemReaderMutex::Release(token, 0)); }
  } level{token};
  Bytes response;
  unsigned sw = 0;
  auto send = [&](const Bytes& apdu) {
    return CqemSucceeded(Send(token, apdu, 1026, response, sw)) && sw != 0;
  };
  auto hex = [](const char* text) {
    CqemString t;
    t.SetText(text);
    Bytes b;
    FromHexText(t, b);
    return b;
  };
  if (!send(hex("00A4040409D2760000254E50010000")) || (sw >> 8) != 0x90) return kQemStatusNoAnswer;
  if (!send(hex("00A4020402A61100")) || (sw >> 8) != 0x90) return kQemStatusNoAnswer;
  if (!send(hex("00B2010400"))) return kQemStatusNoAnswer;
  if (sw == 0x6982) {
    CqemCardEntry* card = token.m_pCard;
    CqemPinEntry* pin = nullptr;
    static_cast<void>(card->m_pins.FindByName("03;", &pin));
    LONG flags = 0;
    static_cast<void>(job.GetNumber(QEMJOB_NP_FLAGS, flags));
    CqemCardPin op;
    const DWORD verified = op.VerifyPin(pinJob, card, 1006, nullptr, &pin, static_cast<DWORD>(flags));
    if (!CqemSucceeded(verified)) return kQemStatusNoAnswer;
    if (pin && pin->m_lStatus == QEM_S_OK) pin->m_bVerifiedFor[2] = 1;
  } else if ((sw >> 8) != 0x90) {
    return kQemStatusNoAnswer;
  }
  if (!send(hex("00A4040C09D2760000254E500100")) || (sw >> 8) != 0x90) return kQemStatusNoAnswer;
  if (!send(hex("00A4020C02A611")) || (sw >> 8) != 0x90) return kQemStatusNoAnswer;
  for (BYTE r = 1; r <= 16; ++r) {
    const DWORD j = r - 1u;
    Bytes read;
    read.Add({0x00, 0xB2, r, 0x04, 0x00});
    if (!send(read) || (sw >> 8) != 0x90) break;
    CqemString record;
    static_cast<void>(record.SetBytes(response.data(), static_cast<DWORD>(response.size())));
    CqemString wanted;
    if (job.GetString(QEMJOB_NP_INPUTDATA + j, wanted) == QEM_S_OK) {
      CqemString bytes;
      if (!wanted.IsEmpty()) static_cast<void>(bytes.Base64Decode(wanted));
      const bool same = bytes.GetLength() == record.GetLength() &&
                        (bytes.GetLength() == 0 || bytes.Compare(record.GetData(), record.GetLength()) == 0);
      if (!same && bytes.GetLength() <= 255) {
        Bytes update;
        update.Add({0x00, 0xDC, r, 0x04, static_cast<BYTE>(bytes.GetLength())});
        update.Add(bytes);
        if (send(update) && (sw >> 8) == 0x90) record.Assign(bytes);
      }
    }
    static_cast<void>(job.SetString(QEMJOB_NP_OUTPUTDATA + j, record, 1));
  }
  return QEM_S_OK;
}

}  // namespace

DWORD CqemCardJobWorker::Run(CqemWrapIqemJob* job) noexcept {
  try {
    if (KernelStopping()) return QEM_E_FAILURE;
    if (!job) return m_iKind == 11 ? QEM_E_NULL_POINTER : QEM_E_INVALID_PARAMETER;
    switch (m_iKind) {
      case 0: return Report(*job, false);
      case 1: return Report(*job, true);
      case 5: return Transmit(*job);
      case 6: return TransmitList(*job);
      case 7: return Read(*job, true);
      case 8: return Read(*job, false);
      case 9: return ReaderCommand(*job);
      case 11: return SelectApp(*job, job);
      default: return QEM_E_NOT_SUPPORTED;
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}
