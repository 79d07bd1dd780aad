// The STARCOS 3.5 command set: PIN status, verify, change, sign and decipher.
#include "modules/cardos/starcos.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/base/result_codes.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/contract/card_commands.h"
#include "platform/os/ascii_case.h"

namespace qem::cardos {
using qem::card::PsoSign;
using qem::card::WithLe;

namespace {

// Runs PIN, signing and deciphering jobs for STARCOS 3.5, and for 3.4 with its own class byte and
// signing modes. A job first turns its input into a finished command and refuses what cannot be
// sent; only then do pre-commands and the command itself go over the channel. The return value
// says whether the job ran, while *status holds the card's answer mapped by MapStatus for that
// kind of command. PIN commands are overwritten after sending. The functions share no state beyond
// the job and the channel.
constexpr DWORD kPinResponse = 256;
constexpr DWORD kCryptoResponse = 1026;
// Upper bound for an extended command, checked as modulus length plus 10 framing bytes, so it
// admits blocks of up to 1030 bytes.
constexpr DWORD kLongestCommand = 1040;

// DigestInfo headers up to the hash (RFC 8017), in the order the PSS mode compares them, with
// the MSE SET that names their digest.
struct DigestPrefix {
  const BYTE* bytes;
  DWORD length;
  const char* mse;
};
constexpr BYTE kSha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr BYTE kSha512[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
constexpr BYTE kSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                          0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kRipemd160[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x24,
                               0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kSha384[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr BYTE kSha224[] = {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1c};
constexpr DigestPrefix kPssDigests[] = {
    {kSha256, sizeof kSha256, "002241B6058903133330"},
    {kSha512, sizeof kSha512, "002241B6058903133350"},
    {kSha1, sizeof kSha1, "002241B6058903133310"},
    {kRipemd160, sizeof kRipemd160, "002241B6058903133320"},
    {kSha384, sizeof kSha384, "002241B6058903133340"},
    {kSha224, sizeof kSha224, "002241B6058903133360"},
};
// Sent before signing when the job names no mode.
constexpr const char* kMseDefault = "002241B60489021323";
// Used in PSS mode when the input starts with none of the listed headers and is then signed whole.
constexpr const char* kMsePssUnknownDigest = "002241B60489021333";

// The four pad templates lack their final bytes, but their lengths already count them. A
// verification needs the reference byte appended, a change needs 00 and then the reference byte.
// The plain and block versions differ only in the eighth byte.
constexpr BYTE kPadVerifyPlain[] = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06,
                                    0x01, 0x06, 0x00, 0x20, 0x00};
constexpr BYTE kPadVerifyBlock[] = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06,
                                    0x02, 0x06, 0x00, 0x20, 0x00};
constexpr BYTE kPadChangePlain[] = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07,
                                    0x01, 0x06, 0x00, 0x00, 0x24};
constexpr BYTE kPadChangeBlock[] = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07,
                                    0x02, 0x06, 0x00, 0x00, 0x24};

// One command and its answer.
struct Exchange {
  // Sized for the largest answer used here. The capacity given to Send must not exceed it.
  BYTE response[kCryptoResponse];
  DWORD length = 0;
  BYTE sw1 = 0, sw2 = 0;
};

LONG Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu, Exchange& x, DWORD capacity,
          bool reader = false) {
  // The capacity goes in and the received size comes back through the same field, so it is set
  // anew for each command. Clearing the status bytes keeps an earlier answer from being read as
  // the current one.
  x.length = capacity;
  x.sw1 = x.sw2 = 0;
  return reader ? channel.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                         &x.length, &x.sw1, &x.sw2)
                : channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                   &x.length, &x.sw1, &x.sw2);
}

// Meant for the short command constants in this file. The decoder's result is not checked, and the
// buffer holds 64 bytes; the longest constant needs 10.
std::vector<BYTE> Hex(std::string_view text) {
  BYTE bytes[64];
  DWORD length = 0;
  qemCardHexDecode(text, bytes, sizeof bytes, &length);
  return std::vector<BYTE>(bytes, bytes + length);
}

BYTE ReferenceByte(const std::string& reference) {
  // The reference is read as hex, so "81" gives 0x81; text without hex digits gives 0.
  return static_cast<BYTE>(std::strtoul(reference.c_str(), nullptr, 16));
}

void Append(std::vector<BYTE>& apdu, const std::string& text) {
  apdu.insert(apdu.end(), text.begin(), text.end());
}

// A command that carried a PIN: the job ends with the card's mapped answer.
DWORD Finish(LONG sent, const Exchange& x, StatusColumn column, LONG* status) {
  // Without an answer there is nothing to map, so *status stays as it was.
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapStatus(column, x.sw1, x.sw2));
  return QEM_S_OK;
}

DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status, BYTE cla = 0x00) {
  Exchange x;
  // A VERIFY without a body presents no PIN and only asks for its state. The class byte is a
  // parameter because STARCOS 3.4 is asked with 0x80.
  const std::vector<BYTE> apdu = {cla, 0x20, 0x00, ReferenceByte(job.m_pinReference)};
  return Finish(Send(channel, apdu, x, kPinResponse), x, StatusColumn::PinStatus, status);
}

DWORD VerifyPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  // "*" stands for a PIN entered at the reader. The command then holds only the template, and Send
  // uses the reader's own channel call.
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (job.m_lPinFormat == kQemPinFormatBlock2) {
    if (pad) {
      apdu.assign(kPadVerifyBlock, kPadVerifyBlock + sizeof kPadVerifyBlock);
      apdu.push_back(p2);
    } else {
      BYTE block[8];
      // A PIN that does not fit a block is refused before sending, so it does not use up an
      // attempt on the card.
      if (!PinBlock(job.m_pin, block)) {
        *status = static_cast<LONG>(QEM_E_EXCEPTION);
        return QEM_E_INVALID_PARAMETER;
      }
      apdu = {0x00, 0x20, 0x00, p2, 0x08};
      apdu.insert(apdu.end(), block, block + 8);
      std::fill(block, block + 8, 0);
    }
  } else if (job.m_lPinFormat == kQemPinFormatPlain) {
    if (pad) {
      apdu.assign(kPadVerifyPlain, kPadVerifyPlain + sizeof kPadVerifyPlain);
      apdu.push_back(p2);
    } else {
      // The length field below is a single byte.
      if (job.m_pin.size() > 255) {
        *status = static_cast<LONG>(QEM_E_EXCEPTION);
        return QEM_E_INVALID_PARAMETER;
      }
      apdu = {0x00, 0x20, 0x00, p2, static_cast<BYTE>(job.m_pin.size())};
      Append(apdu, job.m_pin);
    }
  } else {
    // An unknown format returns with *status untouched, unlike a PIN that is refused.
    return QEM_E_NOT_SUPPORTED;
  }
  Exchange x;
  const LONG sent = Send(channel, apdu, x, kPinResponse, pad);
  // Cleared before the outcome is looked at, so the PIN leaves this buffer on failure as well.
  std::fill(apdu.begin(), apdu.end(), 0);
  return Finish(sent, x, StatusColumn::Verify, status);
}

DWORD ChangePin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (job.m_lPinFormat == kQemPinFormatBlock2) {
    if (pad) {
      apdu.assign(kPadChangeBlock, kPadChangeBlock + sizeof kPadChangeBlock);
      apdu.push_back(0x00);
      apdu.push_back(p2);
    } else {
      BYTE oldBlock[8], newBlock[8];
      // In this job a PIN that cannot be turned into a block gives QEM_E_EXCEPTION and leaves
      // *status alone.
      if (!PinBlock(job.m_pin, oldBlock) || !PinBlock(job.m_newPin, newBlock))
        return QEM_E_EXCEPTION;
      // 0x10 is two blocks of eight bytes, the old PIN before the new.
      apdu = {0x00, 0x24, 0x00, p2, 0x10};
      apdu.insert(apdu.end(), oldBlock, oldBlock + 8);
      apdu.insert(apdu.end(), newBlock, newBlock + 8);
      std::fill(oldBlock, oldBlock + 8, 0);
      std::fill(newBlock, newBlock + 8, 0);
    }
  } else if (job.m_lPinFormat == kQemPinFormatPlain) {
    if (pad) {
      apdu.assign(kPadChangePlain, kPadChangePlain + sizeof kPadChangePlain);
      apdu.push_back(0x00);
      apdu.push_back(p2);
    } else {
      // Added up at full width and checked before the cast: 200 and 56 characters make 256, which
      // one byte would announce as 0.
      const std::size_t lc = job.m_pin.size() + job.m_newPin.size();
      if (lc > 255) {
        *status = static_cast<LONG>(QEM_E_EXCEPTION);
        return QEM_E_INVALID_PARAMETER;
      }
      apdu = {0x00, 0x24, 0x00, p2, static_cast<BYTE>(lc)};
      Append(apdu, job.m_pin);
      Append(apdu, job.m_newPin);
    }
  } else {
    return QEM_E_NOT_SUPPORTED;
  }
  Exchange x;
  const LONG sent = Send(channel, apdu, x, kPinResponse, pad);
  std::fill(apdu.begin(), apdu.end(), 0);
  return Finish(sent, x, StatusColumn::ChangeOrSign, status);
}

// 00 2A 80 86 with the padding indicator 00 before the data: short form below 255 data bytes,
// extended length from 255 on (a 255-byte block and its indicator need 256).
std::vector<BYTE> Decipher(const std::vector<BYTE>& data) {
  const std::size_t n = data.size();
  std::vector<BYTE> apdu = {0x00, 0x2A, 0x80, 0x86};
  if (n < 255) {  // with its padding indicator the data must fit one length byte
    apdu.push_back(static_cast<BYTE>(n + 1));
    apdu.push_back(0x00);
    apdu.insert(apdu.end(), data.begin(), data.end());
    // The expected length is the size of the input, since the plain text cannot be longer than the
    // cipher block.
    apdu.push_back(static_cast<BYTE>(n));
  } else {
    // For n = 256 this writes 00 01 01 00: the extended marker, length 257 and the indicator. With
    // the four header bytes and two expected-length bytes the command has n + 10 = 266 bytes.
    apdu.insert(apdu.end(), {0x00, static_cast<BYTE>((n + 1) >> 8), static_cast<BYTE>(n + 1), 0x00});
    apdu.insert(apdu.end(), data.begin(), data.end());
    apdu.push_back(static_cast<BYTE>(n >> 8));
    apdu.push_back(static_cast<BYTE>(n));
  }
  return apdu;
}

void RunPreCommands(CqemCardOsJob& job, CqemCardChannel& channel, const std::string& own) {
  // Their answers are not checked: the job's own commands follow whatever the card said.
  if (!job.m_preCommands.empty()) static_cast<void>(channel.TransmitList(job.m_preCommands));
  if (!own.empty()) static_cast<void>(channel.TransmitList(own));
}

DWORD Refuse(DWORD result, LONG* status) {
  *status = static_cast<LONG>(QEM_E_EXCEPTION);
  return result;
}

bool IsRawMode(const std::string& mode) {
  // Only the start of the mode is compared, ignoring case, so longer strings with this beginning
  // count as raw too.
  return platform::StartsWithNoCase(mode, "002A8086");
}

// The raw RSA signature by PSO DECIPHER: a PKCS #1 type-1 block of the modulus length; false
// when the key length is unknown or the input does not fit the block.
bool RawSignCommand(const CqemCardOsJob& job, const std::vector<BYTE>& input,
                    std::vector<BYTE>& command) {
  const DWORD n = KeyLength(job, 256);
  // The order matters: the first test also catches a key length of 0 and keeps n - 11 from
  // wrapping. The 11 bytes are the three fixed ones and at least eight bytes of 0xFF.
  if (n < 11 + 1 || input.size() > n - 11 || n + 10 > kLongestCommand) return false;
  std::vector<BYTE> block(n, 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  // The zero separates padding from data. With n = 256 and 51 input bytes it lands at index 204,
  // after 202 bytes of 0xFF, and the input fills 205 to 255.
  block[n - input.size() - 1] = 0x00;
  std::copy(input.begin(), input.end(), block.end() - static_cast<long>(input.size()));
  command = Decipher(block);
  return true;
}

// The signing command's answer: output without the status word, change/sign column.
DWORD SignAnswer(CqemCardOsJob& job, CqemCardChannel& channel, const std::vector<BYTE>& command,
                 LONG* status) {
  Exchange x;
  if (Send(channel, command, x, kCryptoResponse) < 0 || x.length < 2) return QEM_E_EXCEPTION;
  // The output is stored whatever the status word says, so the caller has to check *status before
  // using it.
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  // Tested ahead of the mode check because a raw mode need not equal a fixed string.
  const bool raw = IsRawMode(mode);
  // Refusals come before anything is sent, pre-commands included.
  if (!mode.empty() && mode != "PKCS#1-PSS" && mode != "AUT" && !raw)
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  std::vector<BYTE> command;
  std::string mse;
  if (raw) {
    if (!RawSignCommand(job, input, command)) return Refuse(QEM_E_INVALID_PARAMETER, status);
  } else if (mode == "AUT") {
    if (input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = WithLe(Hex("00880081"), input.data(), input.size());
  } else if (mode.empty()) {
    if (input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    mse = kMseDefault;
    // Exactly 36 input bytes are signed with 00 88 00 86; other lengths go through PsoSign. Both
    // use the default MSE SET above.
    command = input.size() == 36 ? WithLe(Hex("00880086"), input.data(), input.size())
                                 : PsoSign(input.data(), input.size());
  } else {
    std::size_t offset = 0;
    mse = kMsePssUnknownDigest;
    for (const DigestPrefix& d : kPssDigests) {
      if (input.size() >= d.length && std::equal(d.bytes, d.bytes + d.length, input.begin())) {
        mse = d.mse;
        // Skips the header by its own length byte. For SHA-256, input[3] is 0x0d, so the offset is
        // 13 + 6 = 19, the size of the matched prefix, and 32 hash bytes remain.
        offset = static_cast<std::size_t>(input[3]) + 6;
        break;
      }
    }
    // Cannot wrap: the offset is 0 without a match, and a match proves that the input is at least
    // that long.
    if (input.size() - offset > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = PsoSign(input.data() + offset, input.size() - offset);
  }

  RunPreCommands(job, channel, job.m_signPreCommands);
  Exchange x;
  if (!mse.empty()) {
    // Sent after the pre-commands, so this choice of algorithm is the one in force when the
    // signature is requested. The raw and "AUT" modes leave mse empty and skip it.
    if (Send(channel, Hex(mse), x, kCryptoResponse) < 0 || x.length == 0) return QEM_E_EXCEPTION;
    // A refused MSE SET becomes the job's status, and no signature is made with the wrong
    // environment.
    if (x.sw1 != 0x90) {
      *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
      return QEM_S_OK;
    }
  }
  return SignAnswer(job, channel, command, status);
}

// STARCOS 3.4 signs without an MSE SET of its own; the card's environment is the default one
// or the one the pre-commands set.
DWORD Sign34(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  std::vector<BYTE> command;
  if (IsRawMode(mode)) {
    if (!RawSignCommand(job, input, command)) return Refuse(QEM_E_INVALID_PARAMETER, status);
  } else if (mode.empty() || mode == "PSO_CDS" || mode == "AUT") {
    if (input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = mode == "AUT" ? WithLe(Hex("00880081"), input.data(), input.size())
                            : PsoSign(input.data(), input.size());
  } else if (mode == "PSO_CDS;DSI_SHA1") {
    // Takes the 20 bytes after a 15-byte header, so 35 is the minimum. Anything beyond that is
    // ignored.
    if (input.size() < 35) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = PsoSign(input.data() + 15, 20);
  } else if (mode == "PKCS#1-PSS") {
    // Unlike Sign, this trusts the input's length byte without comparing prefixes. A 51-byte
    // SHA-256 DigestInfo has 0x0d there, giving offset 19 and 32 bytes to sign.
    const std::size_t offset = input.size() > 3 ? static_cast<std::size_t>(input[3]) + 6 : 0;
    // The bounds are checked before the subtraction, which would wrap if the offset, up to 261,
    // lay past the end.
    if (input.size() < 4 || offset > input.size() || input.size() - offset > 255)
      return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = PsoSign(input.data() + offset, input.size() - offset);
  } else {
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  }
  RunPreCommands(job, channel, job.m_signPreCommands);
  return SignAnswer(job, channel, command, status);
}

DWORD DecipherJob(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (input.empty()) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // A mode no form serves is refused before anything (pre-commands included) is sent.
  if (!job.m_decipherMode.empty() && job.m_decipherMode != "PSO_DEC")
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  if (input.size() >= 256) {
    // The long form carries exactly one modulus' worth of bytes.
    const DWORD n = KeyLength(job, 256);
    // An unknown key length is refused as well as a mismatch, and the last test keeps the framed
    // command within kLongestCommand.
    if (n == 0 || input.size() != n || n + 10 > kLongestCommand)
      return Refuse(QEM_E_INVALID_PARAMETER, status);
  }
  RunPreCommands(job, channel, job.m_decipherPreCommands);
  Exchange x;
  // Any answer other than 90 xx with its status word returns an error, and *status is not set.
  if (Send(channel, Decipher(input), x, kCryptoResponse) < 0 || x.sw1 != 0x90 || x.length < 2)
    return QEM_E_EXCEPTION;
  // The two status bytes are cut off before encoding.
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

}  // namespace

DWORD RunStarcos35(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return VerifyPin(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN: return ChangePin(job, channel, status);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return DecipherJob(job, channel, status);
    default: return 0;  // unblocking: accepted, nothing to send
  }
}

// Only the PIN status, with class byte 0x80, and signing differ from 3.5. Every other job type,
// known or not, takes the 3.5 path and its default result.
DWORD RunStarcos34(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status, 0x80);
    case QEMJOB_JOB_SIGN: return Sign34(job, channel, status);
    default: return RunStarcos35(job, channel, status);
  }
}

}  // namespace qem::cardos
