// The SPK 2.3 command set: proprietary PIN status and unblock, fixed 8-byte PIN fields, signing
// by PSO HASH or by a caller's command header, no deciphering.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/starcos.h"
#include "platform/contract/card_commands.h"

namespace qem::cardos {
using qem::card::PsoSignHashed;

namespace {

// Carries out PIN and signing jobs on SPK 2.3 cards and reads their serial number. RunSpk23
// selects a job function, which builds its complete command before sending anything, then maps the
// card's status word into *status; the return value tells only whether the job ran. Commands that
// hold a PIN go through SendWiped, which clears them after use. No state is kept between jobs.
constexpr DWORD kResponse = 1026;
constexpr std::size_t kField = 8;

// One exchange with the card. The received length includes the two status bytes, which are also
// delivered in sw1 and sw2.
struct Exchange {
  BYTE response[kResponse];
  DWORD length = 0;
  BYTE sw1 = 0, sw2 = 0;
  WORD Sw() const { return static_cast<WORD>(sw1 << 8 | sw2); }
};

LONG Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu, Exchange& x, bool reader = false) {
  // The length goes in as the buffer's capacity and comes back as the size received, so it is
  // reset for each send; UnblockPin and Sign reuse one Exchange for two commands.
  x.length = sizeof x.response;
  x.sw1 = x.sw2 = 0;
  return reader ? channel.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                         &x.length, &x.sw1, &x.sw2)
                : channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                   &x.length, &x.sw1, &x.sw2);
}

BYTE ReferenceByte(const std::string& reference) {
  // Reads the reference as hex, so "81" gives 0x81. Text without hex digits gives 0, and larger
  // values keep their low byte.
  return static_cast<BYTE>(std::strtoul(reference.c_str(), nullptr, 16));
}

// Fills both results: the caller gets the specific reason, and *status a general failure, since no
// card answer exists.
DWORD Refuse(DWORD result, LONG* status) {
  *status = static_cast<LONG>(QEM_E_EXCEPTION);
  return result;
}

// The PIN characters and zero bytes up to the field; false for a PIN longer than the field.
bool AppendField(std::vector<BYTE>& apdu, const std::string& pin) {
  // Has to precede the subtraction below, which would wrap for a longer PIN. "1234" becomes 31 32
  // 33 34 00 00 00 00.
  if (pin.size() > kField) return false;
  apdu.insert(apdu.end(), pin.begin(), pin.end());
  apdu.insert(apdu.end(), kField - pin.size(), 0x00);
  return true;
}

DWORD Mapped(LONG sent, const Exchange& x, LONG* status) {
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

// Clears the command whether or not the send worked, so it cannot be sent a second time.
LONG SendWiped(CqemCardChannel& channel, std::vector<BYTE>& apdu, Exchange& x, bool reader) {
  const LONG sent = Send(channel, apdu, x, reader);
  std::fill(apdu.begin(), apdu.end(), 0);
  return sent;
}

DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  Exchange x;
  if (Send(channel, {0x80, 0xF2, 0x00, ReferenceByte(job.m_pinReference), 0x01}, x) < 0)
    return QEM_E_EXCEPTION;
  DWORD mapped = QEM_E_EXCEPTION;
  // Three bytes are the counter and the status word.
  if (x.Sw() == 0x9000 && x.length >= 3) {
    const BYTE counter = x.response[0];
    const DWORD left = counter & 0x0F;
    // The two halves of the counter are compared. 0x33 has equal halves and gives the positive
    // form with 3 in its low nibble; 0x31 gives QEM_W_PIN_RETRIES | 1.
    mapped = (counter >> 4) == left ? (QEM_S_OK & 0xFFFFFFF0u) | left : QEM_W_PIN_RETRIES | left;
  } else if (x.Sw() == 0x6985) {
    mapped = QEM_E_SC_CONDITIONS;
  } else if (x.Sw() == 0x6983) {
    mapped = QEM_E_SC_BLOCKED;
  }
  *status = static_cast<LONG>(mapped);
  return QEM_S_OK;
}

DWORD VerifyPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (pad) {
    // Both lengths count the eight zero bytes added below as the empty PIN field: 0x11 is 17, nine
    // bytes from 0x52 on plus the field.
    apdu = {0x20, 0x18, 0x01, 0x00, 0x11, 0x52, 0x0F, 0x01, 0x06, 0x00, 0x20, 0x00, p2, 0x08};
    apdu.insert(apdu.end(), kField, 0x00);
  } else {
    apdu = {0x00, 0x20, 0x00, p2, 0x08};
    if (!AppendField(apdu, job.m_pin)) return Refuse(QEM_E_INVALID_PARAMETER, status);
  }
  Exchange x;
  return Mapped(SendWiped(channel, apdu, x, pad), x, status);
}

DWORD ChangePin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  // The frames below are built for 8-byte fields only, so another field length ends the job with
  // nothing sent and *status unchanged.
  if (job.m_lPinField[1] != static_cast<LONG>(kField)) return QEM_E_EXCEPTION;
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (pad) {
    // The body here is ten bytes from 0x52 on plus two empty 8-byte fields, 26 or 0x1A in all.
    apdu = {0x20, 0x19, 0x01, 0x00, 0x1A, 0x52, 0x18, 0x01, 0x06, 0x0E, 0x00, 0x24, 0x00, p2, 0x10};
    apdu.insert(apdu.end(), 2 * kField, 0x00);
  } else {
    apdu = {0x00, 0x24, 0x00, p2, 0x10};
    // The card command carries the old PIN first and the new one second, together the 0x10 bytes
    // announced.
    if (!AppendField(apdu, job.m_pin) || !AppendField(apdu, job.m_newPin))
      return Refuse(QEM_E_INVALID_PARAMETER, status);
  }
  Exchange x;
  return Mapped(SendWiped(channel, apdu, x, pad), x, status);
}

DWORD UnblockPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  // The pad is not supported for this job. It returns 0 without sending anything or setting
  // *status.
  if (job.m_pin == "*" || job.m_lPinField[1] != static_cast<LONG>(kField)) return 0;
  // Here m_pin is the unblocking secret, and m_text names its reference on the card. The PIN to be
  // reset is the one in m_pinReference.
  std::vector<BYTE> verify = {0x00, 0x20, 0x00, ReferenceByte(job.m_text), 0x08};
  std::vector<BYTE> unblock = {0x80, 0xF4, 0x01, 0x00, 0x0D, 0xC2, 0x0B,
                               ReferenceByte(job.m_pinReference), 0x00, 0x00};
  // Both commands are complete before the first goes out, so a new PIN that is too long costs no
  // attempt on the unblocking secret.
  if (!AppendField(verify, job.m_pin) || !AppendField(unblock, job.m_newPin))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  Exchange x;
  const LONG sent = SendWiped(channel, verify, x, false);
  if (sent < 0 || x.Sw() != 0x9000) {
    // The second command will not reach SendWiped on this path, so the new PIN in it is cleared
    // here.
    std::fill(unblock.begin(), unblock.end(), 0);
    return Mapped(sent, x, status);
  }
  return Mapped(SendWiped(channel, unblock, x, false), x, status);
}

DWORD Answer(CqemCardOsJob& job, LONG sent, const Exchange& x, LONG* status) {
  // The length includes the status word, so this also keeps the subtraction below from wrapping.
  if (sent < 0 || x.length < 2) return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  std::vector<BYTE> command;
  if (mode.empty()) {
    BYTE header[16];
    DWORD headerLength = 0;
    if (!qemCardHexDecode(job.m_signCommand, header, sizeof header, &headerLength) ||
        input.size() > 255)
      return Refuse(job.m_signCommand.empty() ? QEM_E_EXCEPTION : QEM_E_INVALID_PARAMETER, status);
    command.assign(header, header + headerLength);
    command.push_back(static_cast<BYTE>(input.size()));
    command.insert(command.end(), input.begin(), input.end());
    command.push_back(0x00);
  } else if (mode == "0") {
    // This mode expects a 15-byte header followed by a 20-byte hash. Only bytes 15 to 34 go to the
    // card, and the header's content is not examined.
    if (input.size() < 35) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = {0x00, 0x2A, 0x90, 0x81, 0x14};
    command.insert(command.end(), input.begin() + 15, input.begin() + 35);
  } else {
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  }
  // Answers to pre-commands are ignored. The job's own command decides the outcome.
  if (!job.m_preCommands.empty()) static_cast<void>(channel.TransmitList(job.m_preCommands));
  Exchange x;
  if (mode.empty()) {
    // The signing pre-commands run directly before the signing command: here that is the caller's
    // own, while in mode "0" they come after the hash command.
    if (!job.m_signPreCommands.empty()) static_cast<void>(channel.TransmitList(job.m_signPreCommands));
    return Answer(job, Send(channel, command, x), x, status);
  }
  // The signature is asked for only over a hash the card took.
  const LONG hashed = Send(channel, command, x);
  // If the hash is refused, its status word becomes the job's status and no signature is
  // requested.
  if (hashed < 0 || x.Sw() != 0x9000) return Answer(job, hashed, x, status);
  if (!job.m_signPreCommands.empty()) static_cast<void>(channel.TransmitList(job.m_signPreCommands));
  return Answer(job, Send(channel, PsoSignHashed(), x), x, status);
}

}  // namespace

DWORD RunSpk23(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return VerifyPin(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN: return ChangePin(job, channel, status);
    case QEMJOB_JOB_UNBLOCKPIN: return UnblockPin(job, channel, status);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    // Other job types return 0, with nothing sent and *status unchanged.
    default: return 0;
  }
}

std::string ReadSpk23Serial(CqemCardChannel& channel) {
  static const BYTE kSerial[] = {0x80, 0xF6, 0x00, 0x00, 0x00};
  // Room for 256 data bytes and the status word.
  BYTE response[258];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  // A failure to send, a refusal or a short answer gives an empty string. The descriptor sets
  // serialMissingFails for this module.
  if (channel.Transmit(kSerial, sizeof kSerial, response, &length, &sw1, &sw2) < 0 || sw1 != 0x90 ||
      length < 2)
    return {};
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  // Leaves out the two status bytes. Writing the bound as an addition keeps the unsigned length
  // from wrapping.
  for (DWORD i = 0; i + 2 < length; ++i) {
    hex += digits[response[i] >> 4];
    hex += digits[response[i] & 15];
  }
  return hex;
}

}  // namespace qem::cardos
