// The CardOS M4 command set: PINs sent as their text, the card's own PIN objects for the status
// query, MSE RESTORE before signing, raw RSA through PSO DECIPHER.
#include <cstring>

#include "modules/cardos/card_os_sets.h"
#include "modules/cardos/family.h"
#include "platform/contract/card_commands.h"

namespace qem::cardos {
using qem::card::PsoSign;

namespace {

using namespace family;

constexpr std::string_view kPinObjectPattern = "E10901040701C8088F0101";
constexpr std::string_view kApplicationSelect = "00A4040C06D27600006601";
constexpr BYTE kSha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                  0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr BYTE kPadVerify[] = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06,
                               0x01, 0x06, 0x00, 0x20, 0x00};
constexpr BYTE kPadChange[] = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07,
                               0x01, 0x06, 0x00, 0x00, 0x24, 0x00};

enum class Table { PinStatus, Verify, Sign };

// The CardOS status tables. After a command that carried a PIN, 63 C3 is a wrong PIN like
// every other count; only the status query reads it as an unused PIN.
DWORD MapCardOs(Table table, const Exchange& x) {
  const bool pinStatus = table == Table::PinStatus;
  if (x.sw1 == 0x63 && (x.sw2 & 0xF0) == 0xC0) {
    const DWORD n = x.sw2 & 0x0F;
    return pinStatus && n == 3 ? QEM_S_PIN_NOT_USED : (QEM_W_PIN_RETRIES | n);
  }
  switch (x.Sw()) {
    case 0x9000: return pinStatus ? QEM_E_EXCEPTION : QEM_S_OK;
    case 0x6300: return table == Table::Sign ? QEM_E_EXCEPTION : QEM_W_PIN_RETRIES;
    case 0x6400: return pinStatus ? QEM_E_EXCEPTION : QEM_E_TIMEOUT;
    case 0x6401: return pinStatus ? QEM_E_EXCEPTION : QEM_E_CANCELLED;
    case 0x6983: return QEM_E_SC_BLOCKED;
    case 0x6985: return QEM_E_SC_CONDITIONS;
    case 0x6A81: return pinStatus ? QEM_S_PIN_NOT_USED : QEM_E_EXCEPTION;
    default: return QEM_E_EXCEPTION;
  }
}

DWORD Finish(LONG sent, const Exchange& x, Table table, LONG* status) {
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapCardOs(table, x));
  return QEM_S_OK;
}

DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  Exchange x;
  const LONG sent = Send(channel, Hex("00CA018800"), x, kPinResponse);
  if (sent < 0 || x.sw1 != 0x90 || x.length < 2 ||
      HexText(x.response, x.length - 2).find(kPinObjectPattern) == std::string::npos) {
    *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
    return QEM_S_OK;
  }
  const std::vector<BYTE> verify = {0x00, 0x20, 0x00, ReferenceByte(job.m_pinReference)};
  return Finish(Send(channel, verify, x, kPinResponse), x, Table::PinStatus, status);
}

// A PIN command: the reader's pad for "*", else header, Lc and the texts.
DWORD PinCommand(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status,
                 std::vector<BYTE> header, const BYTE* pad, std::size_t padLength,
                 std::initializer_list<const std::string*> texts) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool onPad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (onPad) {
    apdu.assign(pad, pad + padLength);
  } else {
    std::size_t lc = 0;
    for (const std::string* t : texts) lc += t->size();
    if (lc > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    apdu = std::move(header);
    apdu.push_back(p2);
    apdu.push_back(static_cast<BYTE>(lc));
    for (const std::string* t : texts) Append(apdu, *t);
  }
  if (onPad) apdu.push_back(p2);
  Exchange x;
  return Finish(SendSecret(channel, apdu, x, kPinResponse, onPad), x, Table::Verify, status);
}

DWORD Unblock(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  // The card has no pad form of RESET RETRY COUNTER.
  if (job.m_pin == "*") return Refuse(QEM_E_NOT_SUPPORTED, status);
  return PinCommand(job, channel, status, {0x00, 0x2C, 0x00}, nullptr, 0,
                    {&job.m_pin, &job.m_newPin});
}

// The signing command's answer: output without the status word, table S.
DWORD SignAnswer(CqemCardOsJob& job, CqemCardChannel& channel, const std::vector<BYTE>& command,
                 LONG* status) {
  Exchange x;
  if (Send(channel, command, x, kCryptoResponse) < 0 || x.length < 2) return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(MapCardOs(Table::Sign, x));
  return QEM_S_OK;
}

// The card's own hash form, or raw RSA: PSO DECIPHER of a type-1 block of the modulus length.
bool RawCommand(const CqemCardOsJob& job, DWORD m, const std::vector<BYTE>& input,
                std::vector<BYTE>& command) {
  std::vector<BYTE> block;
  if (!Type1Block(m, input, block)) return false;
  command = DecipherCommand(block);
  return true;
}

DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  const bool onCardHash = job.m_container.find(kApplicationSelect) != std::string::npos;
  std::vector<BYTE> command;
  bool restore = true;  // the forms with a mode restore environment 1 first
  // Every refusal comes before anything is sent, pre-commands included.
  if (mode.empty()) {
    restore = false;
    if (StartsWith(input, kSha1Prefix, sizeof kSha1Prefix) && input.size() == 35 && onCardHash) {
      command = PsoSign(input.data() + 15, 20);
    } else if (StartsWith(input, kSha1Prefix, sizeof kSha1Prefix) && !onCardHash) {
      // No default key length: without a readable certificate no block can be built.
      if (!RawCommand(job, KeyLength(job, 0), input, command))
        return Refuse(QEM_E_INVALID_PARAMETER, status);
    } else if (StartsWith(input, kSha256Prefix, sizeof kSha256Prefix) && input.size() == 51 &&
               onCardHash) {
      command = PsoSign(input.data() + 19, 32);
    } else {
      return Refuse(QEM_E_EXCEPTION, status);
    }
  } else if (mode == "PSO_CDS") {
    if (input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = PsoSign(input.data(), input.size());
  } else if (mode == "PSO_CDS;DSI_SHA1") {
    if (input.size() < 35) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = PsoSign(input.data() + 15, 20);
  } else if (StartsWithNoCase(mode, "002A8086")) {
    if (!RawCommand(job, KeyLength(job, 256), input, command))
      return Refuse(QEM_E_INVALID_PARAMETER, status);
  } else {
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  }

  // The common pre-commands' answers are not looked at, here or in the second send.
  RunList(channel, job.m_preCommands);
  if (restore) {
    RunList(channel, job.m_preCommands);
    Exchange x;
    LONG last = Send(channel, Hex("00220301"), x, kCryptoResponse);
    if (!job.m_signPreCommands.empty()) last = channel.TransmitList(job.m_signPreCommands);
    if (last < 0) return QEM_E_EXCEPTION;
  } else {
    RunList(channel, job.m_signPreCommands);
  }
  return SignAnswer(job, channel, command, status);
}

DWORD Decipher(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (!DecipherFits(input.size())) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // A mode no form serves is refused before the pre-commands and MSE RESTORE go out.
  if (!job.m_decipherMode.empty() && job.m_decipherMode != "PSO_DEC")
    return Refuse(QEM_E_EXCEPTION, status);
  if (input.size() >= 256) {
    // The extended form carries exactly one modulus' worth of bytes.
    const DWORD m = KeyLength(job, 256);
    if (input.size() != m) return Refuse(QEM_E_INVALID_PARAMETER, status);
  }
  RunList(channel, job.m_preCommands);
  Exchange x;
  static_cast<void>(Send(channel, Hex("00220301"), x, kCryptoResponse));
  RunList(channel, job.m_decipherPreCommands);
  if (Send(channel, DecipherCommand(input), x, kCryptoResponse) < 0 || x.sw1 != 0x90 ||
      x.length < 2)
    return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

}  // namespace

DWORD RunCardOsM4(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN:
      return PinCommand(job, channel, status, {0x00, 0x20, 0x00}, kPadVerify, sizeof kPadVerify,
                        {&job.m_pin});
    case QEMJOB_JOB_CHANGEPIN:
      // The new PIN only: the old one was verified on the card before.
      return PinCommand(job, channel, status, {0x00, 0x24, 0x01}, kPadChange, sizeof kPadChange,
                        {&job.m_newPin});
    case QEMJOB_JOB_UNBLOCKPIN: return Unblock(job, channel, status);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return Decipher(job, channel, status);
    default: return QEM_E_NOT_SUPPORTED;
  }
}

std::string ReadCardOsM4Serial(CqemCardChannel& channel) {
  Exchange x;
  if (Send(channel, Hex("00CA018100"), x, kPinResponse) < 0 || x.sw1 != 0x90 || x.length != 34)
    return {};
  return HexText(x.response + 8, 8);
}

}  // namespace qem::cardos
