// The STARCOS 3 command set: PINs in a padded field of fixed length, PIN-pad commands sized to
// it, unblocking and first setting, four signing modes and two decipher modes.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_texts.h"
#include "modules/cardos/starcos.h"
#include "platform/contract/card_commands.h"
#include "platform/os/library.h"
#include "platform/ui/qt/message_box.h"

namespace qem::cardos {
using qem::card::PsoSign;
using qem::card::PsoSignHashed;

namespace {

// The capacity of one answer counts the two status bytes, which Answer cuts off the end of the
// received length.
constexpr DWORD kResponse = 1026;
// Caps the extended command DecipherJob builds in mode "2": n data bytes plus 10 of framing, so n
// may be at most 1030.
constexpr DWORD kLongestCommand = 1040;
// A PIN pad that times out after this long ran out of time; sooner, it refused the entry.
constexpr long long kPadTimeoutMs = 14500;

// Sign compares the first 15 input bytes with this; in a 35-byte input the 20 bytes after it are
// the hash.
const BYTE kSha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                            0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
const BYTE kRipemdPrefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x24,
                              0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};

// LoadStarcos3Settings overwrites both texts and Sign reads them. Sign tests only for "ISO 9796-2
// DINSIG"; any other text selects the other command list.
std::string g_sha1Padding = "PKCS#1v1.5";
std::string g_ripemdPadding = "ISO 9796-2 DINSIG";

// One answer from the card or reader. Each Send overwrites it, so read what is needed before the
// next command.
struct Exchange {
  BYTE response[kResponse];
  DWORD length = 0;
  BYTE sw1 = 0, sw2 = 0;
  WORD Sw() const { return static_cast<WORD>(sw1 << 8 | sw2); }
};

// The length goes in as the buffer size and comes back as the bytes received, so it must be reset
// before each command. Clearing the status bytes keeps an earlier answer from being taken for this
// one. A negative result means the exchange failed; a refusal by the card shows only in sw1 and
// sw2.
LONG Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu, Exchange& x, bool reader = false) {
  x.length = sizeof x.response;
  x.sw1 = x.sw2 = 0;
  return reader ? channel.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                         &x.length, &x.sw1, &x.sw2)
                : channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                   &x.length, &x.sw1, &x.sw2);
}

// The command may hold a PIN, so its bytes are zeroed whether or not the exchange succeeded. The
// caller cannot send the same vector again.
LONG SendWiped(CqemCardChannel& channel, std::vector<BYTE>& apdu, Exchange& x, bool reader) {
  const LONG sent = Send(channel, apdu, x, reader);
  std::fill(apdu.begin(), apdu.end(), 0);
  return sent;
}

// Reads the text as hexadecimal and keeps the lowest byte: "81" gives 0x81, and text without a
// leading hex number gives 0.
BYTE ReferenceByte(const std::string& reference) {
  return static_cast<BYTE>(std::strtoul(reference.c_str(), nullptr, 16));
}

// Sets the job status as well as the return value. A plain return of an error code elsewhere
// leaves *status as the caller had it.
DWORD Refuse(DWORD result, LONG* status) {
  *status = static_cast<LONG>(QEM_E_EXCEPTION);
  return result;
}

// Field length L (0: none) and the padding byte (zeros when none).
std::size_t FieldLength(const CqemCardOsJob& job) {
  // The sign is tested before the cast, because a negative length would become a huge unsigned
  // one.
  return job.m_lPinField[1] > 0 ? static_cast<std::size_t>(job.m_lPinField[1]) : 0;
}
BYTE PaddingByte(const CqemCardOsJob& job) { return static_cast<BYTE>(job.m_lPinPadding); }

// Adds exactly `field` bytes, or nothing when the PIN is longer; without that test the subtraction
// would wrap. PIN "1234" in a field of 8 with padding FF gives 31 32 33 34 FF FF FF FF.
bool AppendField(std::vector<BYTE>& apdu, const std::string& pin, std::size_t field, BYTE pad) {
  if (pin.size() > field) return false;
  apdu.insert(apdu.end(), pin.begin(), pin.end());
  apdu.insert(apdu.end(), field - pin.size(), pad);
  return true;
}

// Adds both 8-byte blocks or neither, matching the fixed length byte 10 (16) that the callers have
// already written.
bool AppendBlocks(std::vector<BYTE>& apdu, const std::string& first, const std::string& second) {
  BYTE a[8], b[8];
  const bool ok = PinBlock(first, a) && PinBlock(second, b);
  if (ok) {
    apdu.insert(apdu.end(), a, a + 8);
    apdu.insert(apdu.end(), b, b + 8);
  }
  // Runs on failure too, since the first block may be filled when the second PIN is rejected.
  std::fill(a, a + 8, 0);
  std::fill(b, b + 8, 0);
  return ok;
}

// Counted retries after a command that carried a PIN: 63 C3 is a wrong PIN too.
bool Retries(WORD sw, DWORD& mapped) {
  // The low digit is the number of tries left: 63C2 masks to 63C0 and yields QEM_W_PIN_RETRIES |
  // 2. For any other status `mapped` stays untouched, so the caller's later cases still apply.
  if ((sw & 0xFFF0) != 0x63C0) return false;
  mapped = QEM_W_PIN_RETRIES | (sw & 0x0F);
  return true;
}

// Asks for the PIN state with a VERIFY that has no data, so no PIN is presented. The return value
// tells whether the query ran; the PIN state itself goes to *status.
DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  // Reference FF stands for no PIN, so the card is not asked.
  if (p2 == 0xFF) {
    *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
    return QEM_S_OK;
  }
  Exchange x;
  if (Send(channel, {0x00, 0x20, 0x00, p2}, x) < 0) return QEM_E_EXCEPTION;
  const WORD sw = x.Sw();
  DWORD mapped = QEM_E_EXCEPTION;
  // 63C3 must be tested before Retries, which would otherwise report it as a counted retry.
  if (sw == 0x9000 || sw == 0x63C3) mapped = QEM_S_PIN_NOT_USED;
  else if (Retries(sw, mapped)) {}
  else if (sw == 0x6985) mapped = QEM_E_SC_CONDITIONS;
  else if (sw == 0x6983) mapped = QEM_E_SC_BLOCKED;
  *status = static_cast<LONG>(mapped);
  return QEM_S_OK;
}

// A PIN of "*" means entry on the reader's pad: the command then goes through ReaderTransmit and
// carries no PIN. QEM_S_OK as return value means only that an answer came; whether the PIN was
// right is in *status.
DWORD VerifyPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool pad = job.m_pin == "*";
  const std::size_t field = FieldLength(job);
  std::vector<BYTE> apdu;
  bool timed = false;
  if (job.m_lPinFormat == kQemPinFormatBlock2) {
    if (pad) {
      // The last four bytes are the VERIFY header meant for the card. The 08 counts all bytes
      // after it and the 06 those after itself, so both must change if the command grows.
      apdu = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, 0x02, 0x06, 0x00, 0x20, 0x00, p2};
      // Only this form can report a timeout; the plain PIN-pad form maps 6400 to
      // QEM_E_SC_CONDITIONS however long it took.
      timed = true;
    } else {
      BYTE block[8];
      // The PIN is checked before the reference, so a PIN that makes no block is refused even when
      // the reference is FF.
      if (!PinBlock(job.m_pin, block)) return Refuse(QEM_E_INVALID_PARAMETER, status);
      if (p2 == 0xFF) {
        *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
        return QEM_S_OK;
      }
      apdu = {0x00, 0x20, 0x00, p2, 0x08};
      apdu.insert(apdu.end(), block, block + 8);
      std::fill(block, block + 8, 0);
    }
  } else if (job.m_lPinFormat == kQemPinFormatPlain) {
    if (pad) {
      apdu = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, 0x01, 0x06, 0x00, 0x20, 0x00, p2};
      if (field) {
        if (field > 0xF0) return Refuse(QEM_E_INVALID_PARAMETER, status);
        // One length byte and `field` padding bytes are appended, so both counts grow by field +
        // 1. A field of 8 turns 08 into 11 (17) and 06 into 0F (15). The limit of F0 keeps the
        // larger count at 249, within one byte.
        apdu[4] = static_cast<BYTE>(field + 9);
        apdu[6] = static_cast<BYTE>(field + 7);
        apdu.push_back(static_cast<BYTE>(field));
        apdu.insert(apdu.end(), field, PaddingByte(job));
      }
    } else if (field) {
      if (field > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
      apdu = {0x00, 0x20, 0x00, p2, static_cast<BYTE>(field)};
      if (!AppendField(apdu, job.m_pin, field, PaddingByte(job)))
        return Refuse(QEM_E_INVALID_PARAMETER, status);
    } else {
      if (job.m_pin.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
      apdu = {0x00, 0x20, 0x00, p2, static_cast<BYTE>(job.m_pin.size())};
      apdu.insert(apdu.end(), job.m_pin.begin(), job.m_pin.end());
    }
  } else {
    return QEM_E_NOT_SUPPORTED;
  }
  Exchange x;
  // The clock runs around the exchange alone, so it measures the wait at the PIN pad. A steady
  // clock is not disturbed by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  const LONG sent = SendWiped(channel, apdu, x, pad);
  const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  if (sent < 0) return QEM_E_EXCEPTION;
  const WORD sw = x.Sw();
  DWORD mapped = QEM_E_EXCEPTION;
  // For a timed entry, 6400 after 15000 ms becomes QEM_E_TIMEOUT, and after 3000 ms
  // QEM_E_SC_CONDITIONS.
  if (sw == 0x9000) mapped = QEM_S_OK;
  else if (Retries(sw, mapped)) {}
  else if (sw == 0x6400) mapped = timed && took >= kPadTimeoutMs ? QEM_E_TIMEOUT : QEM_E_SC_CONDITIONS;
  else if (sw == 0x6401) mapped = QEM_E_CANCELLED;
  else if (sw == 0x6983) mapped = QEM_E_SC_BLOCKED;
  else if (sw == 0x6985) mapped = QEM_E_SC_CONDITIONS;
  *status = static_cast<LONG>(mapped);
  return QEM_S_OK;
}

// Sends the old PIN followed by the new one. A first setting always uses the 8-byte blocks,
// whatever PIN format and field length the job names.
DWORD ChangePin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status, bool firstSetting) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool pad = job.m_pin == "*";
  const std::size_t field = FieldLength(job);
  std::vector<BYTE> apdu;
  if (job.m_lPinFormat == kQemPinFormatBlock2 || firstSetting) {
    if (pad) {
      apdu = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x02, 0x06, 0x00, 0x00, 0x24, 0x00, p2};
    } else {
      apdu = {0x00, 0x24, 0x00, p2, 0x10};
      if (!AppendBlocks(apdu, job.m_pin, job.m_newPin)) return QEM_E_EXCEPTION;
    }
  } else if (job.m_lPinFormat == kQemPinFormatPlain) {
    if (pad) {
      apdu = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x01, 0x06, 0x00, 0x00, 0x24, 0x00, p2};
      if (field) {
        if (field > 0x70) return Refuse(QEM_E_INVALID_PARAMETER, status);
        // The appended length byte and two fields add 2 * field + 1 to both counts: 9 becomes 2 *
        // (field + 5) and 7 becomes 2 * (field + 4). For a field of 8 that is 26 and 24.
        apdu[4] = static_cast<BYTE>(2 * (field + 5));
        apdu[6] = static_cast<BYTE>(2 * (field + 4));
        // This lies `field` above the 06 before it, the distance between the old and the new PIN
        // field in the data that follows.
        apdu[9] = static_cast<BYTE>(field + 6);
        apdu.push_back(static_cast<BYTE>(2 * field));
        apdu.insert(apdu.end(), 2 * field, PaddingByte(job));
      }
    } else if (field) {
      // Both fields share one length byte, so the longest field is 127, giving 254.
      if (2 * field > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
      apdu = {0x00, 0x24, 0x00, p2, static_cast<BYTE>(2 * field)};
      if (!AppendField(apdu, job.m_pin, field, PaddingByte(job)) ||
          !AppendField(apdu, job.m_newPin, field, PaddingByte(job)))
        return Refuse(QEM_E_INVALID_PARAMETER, status);
    } else {
      // Without a field length the two PINs follow each other directly; nothing in the command
      // marks where the old one ends.
      const std::size_t lc = job.m_pin.size() + job.m_newPin.size();
      if (lc > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
      apdu = {0x00, 0x24, 0x00, p2, static_cast<BYTE>(lc)};
      apdu.insert(apdu.end(), job.m_pin.begin(), job.m_pin.end());
      apdu.insert(apdu.end(), job.m_newPin.begin(), job.m_newPin.end());
    }
  } else {
    return QEM_E_NOT_SUPPORTED;
  }
  Exchange x;
  if (SendWiped(channel, apdu, x, pad) < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

// Always uses the block form and never looks at the job's PIN format. In the typed case m_pin goes
// first and m_newPin second.
DWORD UnblockPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> apdu;
  if (pad) {
    apdu = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x02, 0x06, 0x00, 0x00, 0x2C, 0x00, p2};
  } else {
    apdu = {0x00, 0x2C, 0x00, p2, 0x10};
    if (!AppendBlocks(apdu, job.m_pin, job.m_newPin)) return QEM_E_EXCEPTION;
  }
  Exchange x;
  if (SendWiped(channel, apdu, x, pad) < 0) return QEM_E_EXCEPTION;
  // Differs from VerifyPin: 6400 is a timeout without any measuring, and 6985 shows a message and
  // is reported as cancelled.
  const WORD sw = x.Sw();
  DWORD mapped = QEM_E_EXCEPTION;
  if (sw == 0x9000) mapped = QEM_S_OK;
  else if (Retries(sw, mapped)) {}
  else if (sw == 0x6400) mapped = QEM_E_TIMEOUT;
  else if (sw == 0x6401) mapped = QEM_E_CANCELLED;
  else if (sw == 0x6983) mapped = QEM_E_SC_BLOCKED;
  else if (sw == 0x6985) {
    mapped = QEM_E_CANCELLED;
    static_cast<void>(MessageBoxA(nullptr, NotBlockedText().c_str(), nullptr, 0));
  }
  *status = static_cast<LONG>(mapped);
  return QEM_S_OK;
}

// Turns an exchange into the job's result. An answer of 258 bytes puts 256 into m_output as
// Base64. The output is set even when the card refused, so *status decides whether it counts.
DWORD Answer(CqemCardOsJob& job, LONG sent, const Exchange& x, LONG* status) {
  if (sent < 0 || x.length < 2) return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

// 256 bytes in two chained PSO DECIPHER halves: 10 2A 80 86 81 00 + first half, then
// 00 2A 80 86 80 + second half + Le 00. A first half the card refuses ends the job with its
// answer.
DWORD Chained(CqemCardOsJob& job, CqemCardChannel& channel, const std::vector<BYTE>& data,
              LONG* status) {
  // `data` must hold 256 bytes, which both callers ensure. The length 81 (129) counts the 00
  // indicator and 128 data bytes; the second half repeats no indicator, so its length is 80. Class
  // 10 tells the card that more follows.
  std::vector<BYTE> first = {0x10, 0x2A, 0x80, 0x86, 0x81, 0x00};
  first.insert(first.end(), data.begin(), data.begin() + 128);
  std::vector<BYTE> second = {0x00, 0x2A, 0x80, 0x86, 0x80};
  second.insert(second.end(), data.begin() + 128, data.end());
  second.push_back(0x00);
  Exchange x;
  const LONG sent = Send(channel, first, x);
  if (sent < 0 || x.sw1 != 0x90) return Answer(job, sent, x, status);
  // Answer takes x by reference and reads it only after Send has filled it, whichever argument is
  // evaluated first.
  return Answer(job, Send(channel, second, x), x, status);
}

// Checks the input for the mode, sends the job's command lists, then signs. Mode "0" has the card
// take the hash first, "2" passes 35 bytes to PsoSign, "88" sends the input under instruction 88,
// and "1" pads the input here and uses the decipher command as the key operation.
DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  const auto starts = [&](const BYTE* prefix) {
    // The length test comes first so that a short input is not read past its end.
    return input.size() >= 15 && std::equal(prefix, prefix + 15, input.begin());
  };
  if (mode != "0" && mode != "1" && mode != "2" && mode != "88")
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  // Refusals first: nothing is sent for an input the mode cannot carry.
  if (mode == "0" && (input.size() != 35 || !(starts(kSha1Prefix) || starts(kRipemdPrefix))))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  if (mode == "2" && input.size() < 35) return Refuse(QEM_E_INVALID_PARAMETER, status);
  if (mode == "88" && input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // The 11 bytes kept free are 00 01, at least eight FF and the 00 separator, so the input may
  // have at most 245 bytes.
  if (mode == "1" && (ModulusLength(job.m_certificate) != 256 || input.size() > 256 - 11))
    return Refuse(QEM_E_INVALID_PARAMETER, status);

  if (!job.m_preCommands.empty()) static_cast<void>(channel.TransmitList(job.m_preCommands));
  // Mode "1" sends the common list once more; modes "1" and "2" stop when the last list sent
  // could not be carried.
  LONG listed = static_cast<LONG>(QEM_S_OK);
  if (mode == "1" && !job.m_preCommands.empty()) listed = channel.TransmitList(job.m_preCommands);
  if (!job.m_signPreCommands.empty()) listed = channel.TransmitList(job.m_signPreCommands);
  if ((mode == "1" || mode == "2") && listed < 0) return QEM_E_EXCEPTION;

  Exchange x;
  if (mode == "0") {
    // The checks above let only the two prefixes through, so anything but SHA-1 is RIPEMD here.
    const bool sha1 = starts(kSha1Prefix);
    const bool dinsig = (sha1 ? g_sha1Padding : g_ripemdPadding) == "ISO 9796-2 DINSIG";
    // The final byte of both commands follows the hash (10 or 20); the byte before it in the
    // second command follows the padding (13 or 23).
    const char* list = sha1 ? (dinsig ? "002241AA0489021410;002241B6058903131310"
                                      : "002241AA0489021410;002241B6058903132310")
                            : (dinsig ? "002241AA0489021420;002241B6058903131320"
                                      : "002241AA0489021420;002241B6058903132320");
    if (channel.TransmitList(list) < 0) return QEM_E_EXCEPTION;
    // The fixed length 16 (22) is right only because the input is 35 bytes: 90, the length 14 and
    // 20 hash bytes.
    std::vector<BYTE> hash = {0x00, 0x2A, 0x90, 0xA0, 0x16, 0x90,
                              static_cast<BYTE>(input.size() - 15)};
    hash.insert(hash.end(), input.begin() + 15, input.end());
    const LONG hashed = Send(channel, hash, x);
    // The signature is asked for only over a hash the card took.
    if (hashed < 0 || x.Sw() != 0x9000) return Answer(job, hashed, x, status);
    return Answer(job, Send(channel, PsoSignHashed(), x), x, status);
  }
  if (mode == "2") {
    return Answer(job, Send(channel, PsoSign(input.data(), 35), x), x, status);
  }
  if (mode == "88") {
    std::vector<BYTE> apdu = {0x00, 0x88, 0x00, 0x00, static_cast<BYTE>(input.size())};
    apdu.insert(apdu.end(), input.begin(), input.end());
    apdu.push_back(0x00);
    return Answer(job, Send(channel, apdu, x), x, status);
  }
  // Starts as all FF, then gets 00 01 in front, the separator and the input at the end. With 35
  // input bytes the separator is at index 220, leaving 218 bytes of FF from 2 to 219.
  std::vector<BYTE> block(256, 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  block[256 - input.size() - 1] = 0x00;
  std::copy(input.begin(), input.end(), block.end() - static_cast<long>(input.size()));
  return Chained(job, channel, block, status);
}

DWORD DecipherJob(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_decipherMode;
  if (mode != "1" && mode != "2") return Refuse(QEM_E_NOT_SUPPORTED, status);
  const DWORD n = KeyLength(job, 256);
  // Mode "2" takes any length from 1 to 255, but from 256 on the input must be exactly as long as
  // the key and the whole command must fit kLongestCommand.
  if (input.empty() || (mode == "1" && input.size() != 256) ||
      (mode == "2" && input.size() >= 256 && (input.size() != n || n + 10 > kLongestCommand)))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  // Results of these lists are ignored; the card's answer to the decipher command decides the job.
  if (!job.m_preCommands.empty()) static_cast<void>(channel.TransmitList(job.m_preCommands));
  if (!job.m_decipherPreCommands.empty())
    static_cast<void>(channel.TransmitList(job.m_decipherPreCommands));
  if (mode == "1") return Chained(job, channel, input, status);
  const std::size_t l = input.size();
  std::vector<BYTE> apdu = {0x00, 0x2A, 0x80, 0x86};
  if (l < 255) {  // with its padding indicator the data must fit one length byte
    // For 128 bytes of input the length is 81 (129), then come the indicator 81, the data and 80
    // as the expected answer length.
    apdu.push_back(static_cast<BYTE>(l + 1));
    apdu.push_back(0x81);
    apdu.insert(apdu.end(), input.begin(), input.end());
    apdu.push_back(static_cast<BYTE>(l));
  } else {
    // The extended form begins at 255 bytes, where l + 1 is 256 and is written 00 01 00. The
    // expected length at the end then takes two bytes as well.
    apdu.insert(apdu.end(), {0x00, static_cast<BYTE>((l + 1) >> 8), static_cast<BYTE>(l + 1), 0x81});
    apdu.insert(apdu.end(), input.begin(), input.end());
    apdu.push_back(static_cast<BYTE>(l >> 8));
    apdu.push_back(static_cast<BYTE>(l));
  }
  Exchange x;
  return Answer(job, Send(channel, apdu, x), x, status);
}

}  // namespace

// Finds the library by the address of this very function, so the settings come from beside the
// module and not beside the host program. The reference count is left unchanged, so there is no
// handle to free.
void LoadStarcos3Settings() {
  HMODULE self = nullptr;
  CqemString folder;
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&LoadStarcos3Settings), &self));
  // If the folder cannot be found, the path is reduced to the bare file name.
  std::string file = self && folder.SetModuleDirectory(self) == 1
                         ? std::string(folder.GetText(), folder.GetLength())
                         : std::string();
  if (!file.empty() && file.back() != '/' && file.back() != '\\') file += '/';
  file += "qem1spk3.ini";
  CqemString value;
  // The default repeats the initial value of g_sha1Padding, as the later call does for
  // g_ripemdPadding; change each pair together.
  static_cast<void>(CqemReadIniString(file.c_str(), "Padding", "SHA1", value, "PKCS#1v1.5"));
  g_sha1Padding.assign(value.GetText(), value.GetLength());
  static_cast<void>(
      CqemReadIniString(file.c_str(), "Padding", "RIPEMD160", value, "ISO 9796-2 DINSIG"));
  g_ripemdPadding.assign(value.GetText(), value.GetLength());
}

// Entry point for one job. An unknown job type returns 0 with neither the card nor *status
// touched.
DWORD RunStarcos3(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return VerifyPin(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN: return ChangePin(job, channel, status, false);
    case QEMJOB_JOB_UNBLOCKPIN: return UnblockPin(job, channel, status);
    case QEMJOB_JOB_SETPIN: return ChangePin(job, channel, status, true);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return DecipherJob(job, channel, status);
    default: return 0;
  }
}

// Selects file 2F02, reads it and returns part of it as uppercase hex; any failure gives an empty
// string.
std::string ReadStarcos3Serial(CqemCardChannel& channel) {
  static const BYTE kSelect2F02[] = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x02};
  // Room for 256 data bytes, the most a one-byte expected length can ask for, and the two status
  // bytes.
  BYTE response[258];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  if (channel.Transmit(kSelect2F02, sizeof kSelect2F02, response, &length, &sw1, &sw2) < 0 ||
      sw1 != 0x90)
    return {};
  BYTE read[] = {0x00, 0xB0, 0x00, 0x00, 0xFF};
  length = sizeof response;
  if (channel.Transmit(read, sizeof read, response, &length, &sw1, &sw2) < 0) return {};
  // 6Cxx means a wrong expected length and names the right one in sw2: after 6C0C the read is
  // repeated with 0C. Otherwise 6282, the end of the file reached early, is accepted because FF
  // may ask for more than the file holds.
  if (length == 2 && sw1 == 0x6C) {
    read[4] = sw2;
    length = sizeof response;
    if (channel.Transmit(read, sizeof read, response, &length, &sw1, &sw2) < 0 || length <= 4 ||
        sw1 != 0x90 || sw2 != 0x00)
      return {};
  } else if (length <= 4 || !(sw1 == 0x90 || (sw1 == 0x62 && sw2 == 0x82))) {
    return {};
  }
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  // Leaves out the first two bytes of the file and the two status bytes. A length of 14 gives
  // indexes 2 to 11, so 20 hex digits; the earlier test for more than 4 guarantees at least one
  // byte.
  for (DWORD i = 2; i + 2 < length; ++i) {
    hex += digits[response[i] >> 4];
    hex += digits[response[i] & 15];
  }
  return hex;
}

}  // namespace qem::cardos
