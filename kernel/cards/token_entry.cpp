// Token entries: one APDU, reader commands, APDU lists, READ/UPDATE BINARY loops, DER objects.
#include "kernel/cards/token_entry.h"

#include <cstring>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/hash/sha1.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/ui/timer.h"

namespace {

constexpr DWORD kReadChunk = 125;
constexpr DWORD kUpdateChunk = 127;
constexpr DWORD kLoopBuffer = 256;
constexpr DWORD kLastAddressableOffset = 0x7FFF;  // P1 bit 7 of READ/UPDATE BINARY: a short file id

// Commands whose data is a PIN or PUK: the log shows their header and length only.
bool HidesCommandData(const BYTE* apdu, DWORD length) {
  if (length < 5) return false;
  const BYTE ins = apdu[1];
  return ins == 0x20 || ins == 0x24 || ins == 0x2C;
}

// PSO DECIPHER: the answer is a plain key or text.
bool HidesResponseData(const BYTE* apdu, DWORD length) {
  return length >= 4 && apdu[1] == 0x2A && apdu[2] == 0x80 && (apdu[3] == 0x86 || apdu[3] == 0x84);
}

void LogBytes(const char* prefix, const BYTE* bytes, DWORD length, DWORD visible) {
  CqemString view, hex;
  view.SetView(bytes, visible < length ? visible : length);
  CqemString line(prefix);
  if (view.ToHex(2, hex) == 1) line.AppendString(hex);
  if (visible < length) line.Append("**");
  CqemKernelLog().WriteLine(line.GetText());
}

void LogCommand(const char* prefix, const BYTE* apdu, DWORD length) {
  LogBytes(prefix, apdu, length, HidesCommandData(apdu, length) ? 5 : length);
}

void LogResponse(const char* prefix, const BYTE* apdu, DWORD apduLength, const BYTE* response,
                 DWORD length) {
  if (HidesResponseData(apdu, apduLength) && length > 2) {
    CqemString line(prefix), hex, status;
    line.Append("**");
    status.SetView(response + length - 2, 2);
    if (status.ToHex(2, hex) == 1) line.AppendString(hex);
    CqemKernelLog().WriteLine(line.GetText());
    return;
  }
  LogBytes(prefix, response, length, length);
}

// SetData then GetData of one id with the bytes; the answer's bytes into out.
struct ModuleExchange {
  DWORD setStatus = QEM_E_NOT_SUPPORTED;
  LONG setResult = 0;
  DWORD getStatus = QEM_E_NOT_SUPPORTED;
  LONG getResult = 0;
  CqemString answer;
};

ModuleExchange Exchange(CqemModule& module, LONG job, DWORD id, const BYTE* bytes, DWORD length) {
  ModuleExchange exchange;
  if (!module.m_bLoaded) return exchange;
  CqemString command;
  if (command.SetBytes(bytes, length) != 1) throw std::bad_alloc();
  VARIANT value;
  if (!CqemSucceeded(CqemBytesToVariant(&value, command))) throw std::bad_alloc();
  exchange.setStatus = module.SetData(job, platform::NumberVariant(id), value, 0, &exchange.setResult);
  VariantClear(&value);
  if (!CqemSucceeded(exchange.setStatus) || exchange.setResult <= 0) return exchange;
  VARIANT answer;
  VariantInit(&answer);
  exchange.getStatus = module.GetData(job, platform::NumberVariant(id), 0, &answer, &exchange.getResult);
  if (CqemSucceeded(exchange.getStatus) && exchange.getResult > 0)
    static_cast<void>(CqemVariantToBytes(answer, exchange.answer));
  VariantClear(&answer);
  return exchange;
}

void SendText(CqemModule& module, LONG job, DWORD id, const CqemString& text) {
  VARIANT value;
  CqemTextToVariant(text.GetText(), text.GetLength(), &value);
  LONG result = 0;
  static_cast<void>(module.SetData(job, platform::NumberVariant(id), value, 0, &result));
  VariantClear(&value);
}

std::vector<BYTE> ReadCommand(DWORD offset, DWORD le) {
  return {0x00, 0xB0, static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset & 0xFF),
          static_cast<BYTE>(le)};
}

}  // namespace

CqemTokenEntry::~CqemTokenEntry() { Close(); }

DWORD CqemTokenEntry::Transmit(const BYTE* apdu, DWORD length, BYTE* response,
                               DWORD* responseLength, BYTE* sw1, BYTE* sw2) noexcept {
  if (!m_pTokenModule) return QEM_E_NULL_POINTER;
  try {
    m_strLastResponse.Free();
    LogCommand("   Tx ", apdu, length);
    const ModuleExchange exchange =
        Exchange(*m_pTokenModule, m_lReaderJob, QEMJOB_JOB_SC_TRANSMIT_APDU, apdu, length);
    DWORD status;
    if (CqemSucceeded(exchange.setStatus) && exchange.setResult > 0 &&
        CqemSucceeded(exchange.getStatus) && exchange.getResult > 0) {
      const DWORD got = exchange.answer.GetLength();
      if (got > *responseLength) {
        *responseLength = 0;
        status = QEM_E_INVALID_PARAMETER;
      } else {
        if (got) std::memcpy(response, exchange.answer.GetData(), got);
        *responseLength = got;
        if (got >= 2) {
          if (sw1) *sw1 = response[got - 2];
          if (sw2) *sw2 = response[got - 1];
        }
        status = QEM_S_OK;
      }
    } else {
      status = !CqemSucceeded(exchange.setStatus) || exchange.setResult <= 0 ? exchange.setStatus
                                                                             : exchange.getStatus;
      if (CqemSucceeded(status))
        status =
            static_cast<DWORD>(exchange.setResult <= 0 ? exchange.setResult : exchange.getResult);
      *responseLength = 0;
    }
    if (*responseLength < 2) {
      CqemKernelLog().WriteNumberLine("   Transmit failed ", static_cast<LONG>(status), 16, 8);
    } else {
      if (m_strLastResponse.SetBytes(response, *responseLength) != 1) throw std::bad_alloc();
      LogResponse("   Rx ", apdu, length, response, *responseLength);
    }
    return status;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemTokenEntry::ReaderTransmit(const BYTE* command, DWORD length, BYTE* response,
                                     DWORD* responseLength, BYTE* sw1, BYTE* sw2) noexcept {
  if (!m_pTokenModule) return QEM_E_NULL_POINTER;
  try {
    m_strLastResponse.Free();
    LogCommand("   RTx ", command, length);
    std::memset(response, 0, *responseLength);
    SendText(*m_pTokenModule, m_lReaderJob, QEMJOB_NP_SCT_NAME, m_strReaderName);
    if (m_pCard) {
      SendText(*m_pTokenModule, m_lReaderJob, QEMJOB_NP_SC_LABEL, m_pCard->m_strApplicationText);
      if (m_pCard->m_pCurrentPin)
        SendText(*m_pTokenModule, m_lReaderJob, QEMJOB_NP_PIN_DISPLAYNAME,
                 m_pCard->m_pCurrentPin->m_strDisplayName);
    }
    const ModuleExchange exchange =
        Exchange(*m_pTokenModule, m_lReaderJob, QEMJOB_JOB_SCT_TRANSMIT_CMD, command, length);
    const DWORD got = exchange.answer.GetLength();
    bool failed = true;
    DWORD status = QEM_S_OK;
    if (!CqemSucceeded(exchange.setStatus)) {
      status = exchange.setStatus;
    } else if (exchange.setResult > 0 && !CqemSucceeded(exchange.getStatus)) {
      status = exchange.getStatus;
    } else if (got > *responseLength) {
      status = QEM_E_INVALID_PARAMETER;
    } else if (got < 2) {
      if (got) std::memcpy(response, exchange.answer.GetData(), got);
      *responseLength = got;
    } else {
      std::memcpy(response, exchange.answer.GetData(), got);
      *responseLength = got;
      if (sw1) *sw1 = response[got - 2];
      if (sw2) *sw2 = response[got - 1];
      if (m_strLastResponse.SetBytes(response, got - 2) != 1) throw std::bad_alloc();
      LogResponse("   RRx ", command, length, response, got);
      failed = false;
    }
    if (failed)
      CqemKernelLog().WriteNumberLine("   ReaderTransmit failed ", m_lLastReaderStatus, 16, 8);
    return status;
  } catch (...) {
    qem::NoteCaught(__func__);
    CqemKernelLog().WriteLine("   ReaderTransmit failed unexpected");
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemTokenEntry::TransmitList(const CqemApduList& list) noexcept {
  try {
    const CqemString& text = list.Text();
    const char* all = text.GetText();
    const DWORD total = text.GetLength();
    DWORD start = 0;
    while (start < total) {
      const char* from = all + start;
      const char* comma = static_cast<const char*>(std::memchr(from, ',', total - start));
      const char* semicolon = static_cast<const char*>(std::memchr(from, ';', total - start));
      const char* end = comma ? comma : semicolon ? semicolon : all + total;
      CqemString item, apdu;
      if (item.SetBytes(from, static_cast<DWORD>(end - from)) != 1) return QEM_E_MEMORY;
      if (!CqemSucceeded(apdu.FromHex(2, item.GetText())) && !item.IsEmpty()) return QEM_E_MEMORY;
      BYTE response[kLoopBuffer];
      DWORD responseLength = sizeof response;
      BYTE sw1 = 0, sw2 = 0;
      const DWORD status =
          Transmit(apdu.GetData(), apdu.GetLength(), response, &responseLength, &sw1, &sw2);
      if (!CqemSucceeded(status)) return status;
      if (sw1 != 0x90) return QEM_E_EXCEPTION;
      if (end == all + total) break;
      start = static_cast<DWORD>(end - all) + 1;
      if (start == total) {
        // A separator at the very end: one empty APDU follows.
        responseLength = sizeof response;
        const DWORD last = Transmit(nullptr, 0, response, &responseLength, &sw1, &sw2);
        if (!CqemSucceeded(last)) return last;
        if (sw1 != 0x90) return QEM_E_EXCEPTION;
      }
    }
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemTokenEntry::ReadBinary(CqemString& out) noexcept {
  out.Free();
  DWORD offset = 0;
  while (offset <= kLastAddressableOffset) {
    const std::vector<BYTE> command = ReadCommand(offset, kReadChunk);
    BYTE response[kLoopBuffer];
    DWORD length = sizeof response;
    BYTE sw1 = 0, sw2 = 0;
    const DWORD status =
        Transmit(command.data(), static_cast<DWORD>(command.size()), response, &length, &sw1, &sw2);
    if (!CqemSucceeded(status)) return status;
    if (length < 2) break;
    const DWORD data = length - 2;
    if (sw1 == 0x90) {
      if (!data) break;
      if (out.AppendBytes(response, data) != 1) return QEM_E_MEMORY;
      offset += data;
      continue;
    }
    if (sw1 == 0x62 && sw2 == 0x82 && data && out.AppendBytes(response, data) != 1)
      return QEM_E_MEMORY;
    break;
  }
  return out.IsEmpty() ? 0 : QEM_S_OK;
}

DWORD CqemTokenEntry::ReadDerObject(CqemString& out, DWORD offset) noexcept {
  if (offset > kLastAddressableOffset) return 0;
  BYTE response[kLoopBuffer];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  const std::vector<BYTE> head = ReadCommand(offset, 4);
  const DWORD status =
      Transmit(head.data(), static_cast<DWORD>(head.size()), response, &length, &sw1, &sw2);
  if (!CqemSucceeded(status) || sw1 != 0x90 || sw2 != 0x00 || length != 6) return 0;
  if (response[0] == 0xFF) {
    out.Free();
    return QEM_S_OK;
  }
  if (response[0] != 0x30) return 0;
  DWORD total;
  if (response[1] == 0x81)
    total = response[2] + 3u;
  else if (response[1] == 0x82)
    total = (response[2] * 256u + response[3]) + 4u;
  else if (response[1] < 0x80)
    total = response[1] + 2u;
  else {
    static_cast<void>(out.Allocate(0));
    return 1;
  }
  if (offset + total - 1 > kLastAddressableOffset) return 0;
  const DWORD allocated = out.Allocate(total);
  if (allocated != 1) return allocated;
  for (DWORD position = 0; position < total;) {
    const DWORD remainder = total - position;
    const std::vector<BYTE> command =
        ReadCommand(offset + position, remainder <= kReadChunk ? remainder : kReadChunk);
    length = sizeof response;
    const DWORD read =
        Transmit(command.data(), static_cast<DWORD>(command.size()), response, &length, &sw1, &sw2);
    if (!CqemSucceeded(read) || sw1 != 0x90 || sw2 != 0x00 || length <= 2)
      return static_cast<DWORD>(-1);
    const DWORD data = length - 2 < remainder ? length - 2 : remainder;
    std::memcpy(out.GetData() + position, response, data);
    position += data;
  }
  out.SetLength(total);
  return QEM_S_OK;
}

DWORD CqemTokenEntry::UpdateBinary(const CqemString& data, DWORD offset) noexcept {
  try {
    for (DWORD position = 0; position < data.GetLength();) {
      const DWORD chunk =
          data.GetLength() - position < kUpdateChunk ? data.GetLength() - position : kUpdateChunk;
      const DWORD at = offset + position;
      bool written = at + chunk - 1 <= kLastAddressableOffset;
      if (written) {
        std::vector<BYTE> command = {0x00, 0xD6, static_cast<BYTE>(at >> 8),
                                     static_cast<BYTE>(at & 0xFF), static_cast<BYTE>(chunk)};
        command.insert(command.end(), data.GetData() + position, data.GetData() + position + chunk);
        BYTE response[2];
        DWORD length = sizeof response;
        BYTE sw1 = 0, sw2 = 0;
        const DWORD status = Transmit(command.data(), static_cast<DWORD>(command.size()), response,
                                      &length, &sw1, &sw2);
        written = CqemSucceeded(status) && length == 2 && sw1 == 0x90 && sw2 == 0x00;
      }
      if (!written) {
        const CqemString text = CqemKernelText(kQemTextCardWriteFailed);
        static_cast<void>(CqemKernelMessageBox(text.GetText(), 0, nullptr));
        return QEM_E_EXCEPTION;
      }
      position += chunk;
    }
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemTokenEntry::GetAtr(DWORD item, CqemString& out) const noexcept {
  if (item != kQemAtrItem) return QEM_E_INVALID_PARAMETER;
  out.Assign(m_strAtr);
  return QEM_S_OK;
}

LONG CqemTokenEntry::SoftTokenClosedCause() const noexcept {
  if (!m_lReaderJob || !m_pTokenModule || !m_pTokenModule->m_bLoaded) return 0;
  platform::OwnedVariant answer;
  LONG result = 0;
  const DWORD status = m_pTokenModule->GetData(
      m_lReaderJob, platform::NumberVariant(kQemSoftTokenClosedItem), 0, answer.Ptr(), &result);
  if (!CqemHostAnswered(status, result) || answer->vt != VT_I4) return 0;
  const LONG cause = answer->lVal;
  return cause == kQemSoftTokenPinCancelled || cause == kQemSoftTokenPinRefused ? cause : 0;
}

DWORD CqemTokenEntry::SetDisplayName(const char* text) noexcept {
  m_strDisplayName.SetText(text);
  CqemSha1 sha;
  sha.Init();
  sha.Update(m_strDisplayName.GetData(), static_cast<LONG>(m_strDisplayName.GetLength()));
  sha.Final();
  BYTE digest[20] = {};
  static_cast<void>(sha.GetDigest(digest));
  m_dwHandleWord = (digest[0] * 256u + digest[1]) << 16;
  return 0;
}

void CqemTokenEntry::Close() noexcept {
  if (m_uTimerId) {
    KillTimer(m_hKernelWindow, m_uTimerId);
    m_uTimerId = 0;
  }
  if (m_lReaderJob && m_pTokenModule && m_pTokenModule->m_bLoaded)
    static_cast<void>(m_pTokenModule->CloseJob(m_lReaderJob, 0, nullptr));
  m_lReaderJob = 0;
  // A closed entry that a caller still holds must not reach a module that may be unloaded.
  m_pTokenModule = nullptr;
}
