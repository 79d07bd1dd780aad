// The TCOS 3 command set: PINs as their text, the first PIN set over the transport value, the
// hash taken out of a DigestInfo for PSO COMPUTE DIGITAL SIGNATURE, two PSO DECIPHER forms.
#include "modules/cardos/card_os_sets.h"
#include "modules/cardos/family.h"
#include "platform/contract/card_commands.h"

namespace qem::cardos {
using qem::card::PsoSign;

namespace {

using namespace family;

// The PIN a card in transport state holds.
constexpr BYTE kTransport[] = {0xC3, 0x5A, 0xC3, 0x5A, 0xC3, 0x5A};
constexpr BYTE kPadVerify[] = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06,
                               0x01, 0x06, 0x00, 0x20, 0x00};
constexpr BYTE kPadChange[] = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07,
                               0x01, 0x06, 0x00, 0x00, 0x24, 0x00};
// Both insertion positions are 0C: behind the transport value, which reaches the card as the
// old reference data.
constexpr BYTE kPadFirst[] = {0x20, 0x19, 0x01, 0x00, 0x16, 0x52, 0x14,
                              0x01, 0x0C, 0x0C, 0x00, 0x24, 0x00};

enum class Table { PinStatus, Verify, Sign };

// The TCOS tables. After a command that carried a PIN, 63 C3 is a wrong PIN like every other
// count; only the status query reads it as an unused PIN.
DWORD MapTcos(Table table, const Exchange& x) {
  const WORD sw = x.Sw();
  if (table == Table::Sign) {
    switch (sw) {
      case 0x9000: return QEM_S_OK;
      case 0x6581: return QEM_E_SC_BLOCKED;
      case 0x6884:
      case 0x6982:
      case 0x6A86:
      case 0x6A87:
      case 0x6A88: return 0xE100FFF3u;
      default: return QEM_E_EXCEPTION;
    }
  }
  const bool pinStatus = table == Table::PinStatus;
  if (x.sw1 == 0x63 && (x.sw2 & 0xF0) == 0xC0) {
    const DWORD n = x.sw2 & 0x0F;
    return pinStatus && n == 3 ? QEM_S_PIN_NOT_USED : (QEM_W_PIN_RETRIES | n);
  }
  switch (sw) {
    case 0x9000: return pinStatus ? QEM_E_EXCEPTION : QEM_S_OK;
    case 0x6400: return pinStatus ? QEM_E_EXCEPTION : QEM_E_TIMEOUT;
    case 0x6401: return pinStatus ? QEM_E_EXCEPTION : QEM_E_CANCELLED;
    case 0x6983: return QEM_E_SC_BLOCKED;
    case 0x6985: return QEM_E_SC_CONDITIONS;
    default: return QEM_E_EXCEPTION;
  }
}

DWORD Finish(LONG sent, const Exchange& x, Table table, LONG* status) {
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapTcos(table, x));
  return QEM_S_OK;
}

// A PIN command: the reader's pad for "*" (its command with P2, then `padTail`), else the
// header with P2, Lc and the data.
DWORD PinCommand(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status,
                 std::vector<BYTE> header, const BYTE* pad, std::size_t padLength,
                 const std::vector<BYTE>& padTail, std::initializer_list<std::string_view> data) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool onPad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (onPad) {
    apdu.assign(pad, pad + padLength);
    apdu.push_back(p2);
    Append(apdu, padTail);
  } else {
    std::size_t lc = 0;
    for (std::string_view d : data) lc += d.size();
    if (lc > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    apdu = std::move(header);
    apdu.push_back(p2);
    apdu.push_back(static_cast<BYTE>(lc));
    for (std::string_view d : data) Append(apdu, d);
  }
  Exchange x;
  return Finish(SendSecret(channel, apdu, x, kPinResponse, onPad), x, Table::Verify, status);
}

DWORD FirstPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::string_view transport(reinterpret_cast<const char*>(kTransport), sizeof kTransport);
  std::vector<BYTE> padTail = {0x0C};
  padTail.insert(padTail.end(), kTransport, kTransport + sizeof kTransport);
  padTail.insert(padTail.end(), 6, 0x00);
  return PinCommand(job, channel, status, {0x00, 0x24, 0x00}, kPadFirst, sizeof kPadFirst,
                    padTail, {transport, job.m_newPin});
}

// One DER length at data[*at]; false when it does not fit the rest.
bool ReadLength(const std::vector<BYTE>& data, std::size_t* at, std::size_t end,
                std::size_t* length) {
  if (*at >= end) return false;
  const BYTE first = data[(*at)++];
  if (first < 0x80) {
    *length = first;
  } else {
    const std::size_t bytes = first & 0x7F;
    if (bytes == 0 || bytes > 2 || *at + bytes > end) return false;
    *length = 0;
    for (std::size_t i = 0; i < bytes; ++i) *length = *length << 8 | data[(*at)++];
  }
  return *length <= end - *at;
}

// The hash of a DER DigestInfo: SEQUENCE { SEQUENCE algorithm, OCTET STRING hash }.
bool DigestInfoHash(const std::vector<BYTE>& input, std::vector<BYTE>& hash) {
  std::size_t at = 0, length = 0;
  if (input.empty() || input[at++] != 0x30 || !ReadLength(input, &at, input.size(), &length))
    return false;
  const std::size_t end = at + length;
  if (at >= end || input[at++] != 0x30 || !ReadLength(input, &at, end, &length)) return false;
  at += length;
  if (at >= end || input[at++] != 0x04 || !ReadLength(input, &at, end, &length)) return false;
  hash.assign(input.begin() + static_cast<long>(at),
              input.begin() + static_cast<long>(at + length));
  return true;
}

DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  // Every refusal comes before anything is sent, pre-commands included.
  if (job.m_signMode != kQemPsoSignHeaderText) return Refuse(QEM_E_NOT_SUPPORTED, status);
  std::vector<BYTE> hash;
  if (!DigestInfoHash(BytesOfBase64(job.m_input), hash) || hash.empty() || hash.size() > 255)
    return Refuse(QEM_E_EXCEPTION, status);
  RunList(channel, job.m_preCommands);
  RunList(channel, job.m_signPreCommands);
  Exchange x;
  if (Send(channel, PsoSign(hash.data(), hash.size()), x, kCryptoResponse) < 0)
    return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapTcos(Table::Sign, x));
  if (x.Sw() != 0x9000) return 0;  // the card refused: the job failed
  if (x.length >= 2) job.m_output = Base64Of(x.response, x.length - 2);
  return QEM_S_OK;
}

DWORD Decipher(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::size_t n = input.size();
  const bool shortForm = job.m_decipherMode == "002A8086";
  // A mode no form serves, or an input its form cannot carry, is refused before anything is
  // sent.
  if (!shortForm && job.m_decipherMode != "002A808600") return Refuse(QEM_E_NOT_SUPPORTED, status);
  if (n == 0 || (shortForm && n > 254) || n + 10 > kLongestCommand)
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  std::vector<BYTE> command = {0x00, 0x2A, 0x80, 0x86};
  if (shortForm) {
    command.insert(command.end(), {static_cast<BYTE>(n + 1), 0x00});
  } else {
    command.insert(command.end(),
                   {0x00, static_cast<BYTE>((n + 1) >> 8), static_cast<BYTE>(n + 1), 0x00});
  }
  Append(command, input);
  command.insert(command.end(), shortForm ? 1 : 2, 0x00);
  RunList(channel, job.m_preCommands);
  RunList(channel, job.m_decipherPreCommands);
  Exchange x;
  if (Send(channel, command, x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
  // The output is replaced whatever the card said; the job status tells whether it is one.
  job.m_output = x.length >= 2 ? Base64Of(x.response, x.length - 2) : std::string();
  *status = static_cast<LONG>(MapTcos(Table::Verify, x));
  return QEM_S_OK;
}

}  // namespace

DWORD RunTcos3(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: {
      Exchange x;
      const std::vector<BYTE> verify = {0x00, 0x20, 0x00, ReferenceByte(job.m_pinReference)};
      return Finish(Send(channel, verify, x, kPinResponse), x, Table::PinStatus, status);
    }
    case QEMJOB_JOB_VERIFYPIN:
      return PinCommand(job, channel, status, {0x00, 0x20, 0x00}, kPadVerify, sizeof kPadVerify,
                        {}, {job.m_pin});
    case QEMJOB_JOB_CHANGEPIN:
      return PinCommand(job, channel, status, {0x00, 0x24, 0x00}, kPadChange, sizeof kPadChange,
                        {}, {job.m_pin, job.m_newPin});
    case QEMJOB_JOB_UNBLOCKPIN:
      // The card has no pad form of RESET RETRY COUNTER.
      if (job.m_pin == "*") return Refuse(QEM_E_EXCEPTION, status);
      return PinCommand(job, channel, status, {0x00, 0x2C, 0x02}, nullptr, 0, {},
                        {job.m_newPin});
    case QEMJOB_JOB_SETPIN: return FirstPin(job, channel, status);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return Decipher(job, channel, status);
    default: return QEM_E_NOT_SUPPORTED;
  }
}

}  // namespace qem::cardos
