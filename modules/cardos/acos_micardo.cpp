// The ACOS EMV A03 and MICARDO 2.1 command sets: plain PINs in fixed fields, PIN-pad commands
// with an 8-byte field, ACOS's INTERNAL AUTHENTICATE and PSO HASH forms, MICARDO's PIN status
// from TLV password records.
#include "modules/cardos/card_os_sets.h"
#include "modules/cardos/family.h"
#include "platform/contract/card_commands.h"

namespace qem::cardos {
using qem::card::PsoSignHashed;
using qem::card::WithLe;

namespace {

using namespace family;

// The width of a PIN on this card: shorter ones are filled up with 00, longer ones refused. The
// PIN-pad commands below reserve the same 8 bytes.
constexpr std::size_t kAcosField = 8;
// Sent in the place of the old PIN when AcosFirstPin sets the first one, both from the pad and
// from a given text.
constexpr BYTE kTransport[] = {0xC3, 0x5A, 0xC3, 0x5A, 0xC3, 0x5A};

// Table V. After a command that carried a PIN, 63 C3 is a wrong PIN like every other count.
DWORD MapV(const Exchange& x) {
  // The low half of SW2 is the number of tries left, so 63 C2 gives QEM_W_PIN_RETRIES | 2. Any
  // other 63 xx falls through to the default below.
  if (x.sw1 == 0x63 && (x.sw2 & 0xF0) == 0xC0) return QEM_W_PIN_RETRIES | (x.sw2 & 0x0F);
  switch (x.Sw()) {
    case 0x9000: return QEM_S_OK;
    case 0x6400: return QEM_E_TIMEOUT;
    case 0x6401: return QEM_E_CANCELLED;
    case 0x6983: return QEM_E_SC_BLOCKED;
    case 0x6985: return QEM_E_SC_CONDITIONS;
    default: return QEM_E_EXCEPTION;
  }
}

// Two results are kept apart: the return value tells whether the exchange took place, and status
// carries the card's verdict. A wrong PIN therefore still returns QEM_S_OK.
DWORD SendPin(CqemCardChannel& channel, std::vector<BYTE>& apdu, bool pad, LONG* status) {
  Exchange x;
  if (SendSecret(channel, apdu, x, kPinResponse, pad) < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapV(x));
  return QEM_S_OK;
}

// The length bytes count what follows them: 14 bytes here and 8 of PIN field make 22, less the
// 5-byte header gives 0x11, less two more gives 0x0F. They must change together with the field.
std::vector<BYTE> PadVerify(BYTE p2) {
  std::vector<BYTE> apdu = {0x20, 0x18, 0x01, 0x00, 0x11, 0x52, 0x0F,
                            0x01, 0x06, 0x00, 0x20, 0x00, p2, 0x08};
  apdu.insert(apdu.end(), 8, 0x00);
  return apdu;
}

// The same frame with two fields: 15 + 16 = 31 bytes, hence 0x1A and 0x18. 06 and 0E are the
// places of the old and the new PIN in the card's command, counted from 1: right after its 5-byte
// header, and 8 bytes further on.
std::vector<BYTE> PadChange(BYTE p2) {
  std::vector<BYTE> apdu = {0x20, 0x19, 0x01, 0x00, 0x1A, 0x52, 0x18, 0x01,
                            0x06, 0x0E, 0x00, 0x24, 0x00, p2, 0x10};
  apdu.insert(apdu.end(), 16, 0x00);
  return apdu;
}

// A PIN's text in a field of `width` bytes filled up with 00; the caller checks it fits.
void AppendField(std::vector<BYTE>& apdu, const std::string& pin, std::size_t width) {
  // "1234" in a field of 8 becomes 31 32 33 34 00 00 00 00. The fill count is an unsigned
  // difference, so a PIN longer than width would turn it into a huge number.
  Append(apdu, pin);
  apdu.insert(apdu.end(), width - pin.size(), 0x00);
}

// ---- ACOS

DWORD AcosVerify(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  // "*" in place of a PIN means that it is typed on the reader's pad; the command then goes out
  // with an empty field.
  if (job.m_pin == "*") {
    std::vector<BYTE> apdu = PadVerify(p2);
    return SendPin(channel, apdu, true, status);
  }
  // Cut to the field, a longer PIN would verify as another one.
  if (job.m_pin.size() > kAcosField) return Refuse(QEM_E_INVALID_PARAMETER, status);
  std::vector<BYTE> apdu = {0x00, 0x20, 0x00, p2, 0x08};
  AppendField(apdu, job.m_pin, kAcosField);
  return SendPin(channel, apdu, false, status);
}

DWORD AcosChange(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  // Checked ahead of the pad branch as well, since both forms of the command have 8-byte fields
  // built in.
  if (job.m_lPinField[1] != static_cast<LONG>(kAcosField)) return QEM_E_EXCEPTION;
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  if (job.m_pin == "*") {
    std::vector<BYTE> apdu = PadChange(p2);
    return SendPin(channel, apdu, true, status);
  }
  if (job.m_pin.size() > kAcosField || job.m_newPin.size() > kAcosField)
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  // Lc 0x10 is the two fields together, the old PIN first; the card tells them apart by position
  // alone.
  std::vector<BYTE> apdu = {0x00, 0x24, 0x00, p2, 0x10};
  AppendField(apdu, job.m_pin, kAcosField);
  AppendField(apdu, job.m_newPin, kAcosField);
  return SendPin(channel, apdu, false, status);
}

// Header with P2, Lc and the data; refused when the data do not fit Lc.
DWORD PinWithLc(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status,
                std::vector<BYTE> apdu, std::initializer_list<std::string_view> data) {
  // Here the PINs are sent at their own length without filling. The first PIN with six digits has
  // 6 transport bytes + 6 = 12, so Lc is 0x0C. The check against 255 comes before anything is
  // sent, as Lc is a single byte.
  std::size_t lc = 0;
  for (std::string_view d : data) lc += d.size();
  if (lc > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
  apdu.push_back(ReferenceByte(job.m_pinReference));
  apdu.push_back(static_cast<BYTE>(lc));
  for (std::string_view d : data) Append(apdu, d);
  return SendPin(channel, apdu, false, status);
}

DWORD AcosFirstPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  if (job.m_pin == "*") {
    // The pad form for a six-digit PIN: 15 + 6 + 6 = 27 bytes, hence 0x16 and 0x14. The PIN's
    // place is 0x0C, the twelfth byte of the card's command, after its 5-byte header and the 6
    // transport bytes.
    std::vector<BYTE> apdu = {0x20, 0x19, 0x01, 0x00, 0x16, 0x52, 0x14, 0x01, 0x0C, 0x0C,
                              0x00, 0x24, 0x00, ReferenceByte(job.m_pinReference), 0x0C};
    apdu.insert(apdu.end(), kTransport, kTransport + sizeof kTransport);
    apdu.insert(apdu.end(), 6, 0x00);
    return SendPin(channel, apdu, true, status);
  }
  const std::string_view transport(reinterpret_cast<const char*>(kTransport), sizeof kTransport);
  return PinWithLc(job, channel, status, {0x00, 0x24, 0x00}, {transport, job.m_newPin});
}

DWORD AcosAnswer(CqemCardOsJob& job, const Exchange& x, LONG* status) {
  // The last two bytes of an answer are the status words and are cut off, so an answer of only 90
  // 00 gives an empty output.
  job.m_output = x.length >= 2 ? Base64Of(x.response, x.length - 2) : std::string();
  *status = static_cast<LONG>(MapV(x));
  return QEM_S_OK;
}

// Knows two ways to sign: mode "88" sends the whole input in one INTERNAL AUTHENTICATE, while
// "2A9E9A" first gives the card a hash and then has it signed by a second command.
DWORD AcosSign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  // Every refusal comes before anything is sent, pre-commands included.
  if (mode != "88" && mode != "2A9E9A") return Refuse(QEM_E_NOT_SUPPORTED, status);
  // The limits differ by mode: "88" has one length byte for the whole input, the hash form needs
  // at least the 20 bytes it takes from the end.
  if (mode == "88" ? input.size() > 255 : input.size() < 20)
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  RunList(channel, job.m_preCommands);
  RunList(channel, job.m_signPreCommands);
  Exchange x;
  if (mode == "88") {
    if (Send(channel, WithLe({0x00, 0x88, 0x10, 0x00}, input.data(), input.size()), x,
             kPinResponse) < 0)
      return QEM_E_EXCEPTION;
    return AcosAnswer(job, x, status);
  }
  // Only the last 20 bytes are sent, so a SHA-1 DigestInfo of 35 bytes is stripped of its 15-byte
  // prefix and the card gets the bare hash. 0x14 is that length.
  std::vector<BYTE> hash = {0x00, 0x2A, 0x90, 0x81, 0x14};
  hash.insert(hash.end(), input.end() - 20, input.end());
  if (Send(channel, hash, x, kPinResponse) < 0) return QEM_E_EXCEPTION;
  // A signature only over a hash the card took; else the hash's answer is the job's.
  if (x.Sw() != 0x9000) return AcosAnswer(job, x, status);
  // Signs the hash the card has just taken, so no other command may come between the two.
  if (Send(channel, PsoSignHashed(), x, kPinResponse) < 0) return QEM_E_EXCEPTION;
  return AcosAnswer(job, x, status);
}

DWORD AcosDecipher(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (job.m_decipherMode != "2A8086") return Refuse(QEM_E_NOT_SUPPORTED, status);
  // One length byte carries n + 1; the answer's capacity is 256 bytes.
  if (input.empty() || input.size() > 254) return Refuse(QEM_E_INVALID_PARAMETER, status);
  LONG last = 0;
  if (!job.m_preCommands.empty()) last = channel.TransmitList(job.m_preCommands);
  if (!job.m_decipherPreCommands.empty()) last = channel.TransmitList(job.m_decipherPreCommands);
  if (last < 0) return QEM_E_EXCEPTION;
  // A 00 byte goes in front of the cryptogram and is counted in Lc: 128 bytes of input give 0x81.
  // The 00 appended at the end is Le, asking for the answer.
  std::vector<BYTE> apdu = {0x00, 0x2A, 0x80, 0x86, static_cast<BYTE>(input.size() + 1), 0x00};
  Append(apdu, input);
  apdu.push_back(0x00);
  Exchange x;
  if (Send(channel, apdu, x, kPinResponse) < 0) return QEM_E_EXCEPTION;
  return AcosAnswer(job, x, status);
}

// ---- MICARDO

DWORD MicardoStatus(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  Exchange x;
  if (!ReadPasswordRecord(job, channel, x)) return 0;
  BYTE a = 0, f = 0, b = 0, u = 0;
  // Leaves out the two status bytes; a record that was read has to contain at least those.
  const std::size_t end = x.length - 2;
  // Walks elements of one tag byte and one length byte. An element reaching past the end stops the
  // walk, an empty one is skipped, and of a repeated tag the last value counts. Tags not found
  // leave their value at 0.
  for (std::size_t at = 0; at + 2 <= end;) {
    const BYTE tag = x.response[at], length = x.response[at + 1];
    const std::size_t value = at + 2;
    if (value + length > end) break;
    if (length > 0) {
      const BYTE first = x.response[value];
      if (tag == 0x80) a = first;
      if (tag == 0x81) f = first;
      if (tag == 0x90) b = first;
      if (tag == 0x91) u = first;
    }
    at = value + length;
  }
  // The first case has to stay first, because the ones after it look only at tags 80 and 90. With
  // 80 = 3, a 90 of 3 gives 0x21000003, a 90 of 1 gives QEM_W_PIN_RETRIES + 1, and a 90 of 0 means
  // blocked.
  DWORD result;
  if (u == 0 && f == 0xFF && b != 0) result = QEM_E_SC_CONDITIONS;
  else if (b == a) result = 0x21000000u + b;
  else if (b != 0) result = QEM_W_PIN_RETRIES + b;
  else result = QEM_E_SC_BLOCKED;
  *status = static_cast<LONG>(result);
  return QEM_S_OK;
}

DWORD MicardoVerify(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  if (job.m_lPinFormat != kQemPinFormatPlain) return QEM_E_NOT_SUPPORTED;
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  // The pad command has its 8-byte field built in, so the job's field length is not consulted
  // here.
  if (job.m_pin == "*") {
    std::vector<BYTE> apdu = PadVerify(p2);
    return SendPin(channel, apdu, true, status);
  }
  const LONG field = job.m_lPinField[1];
  // A field length of -1 or 0 means no filling. "12345" then goes out with Lc 05; with a field of
  // 8 it gets Lc 08 and three bytes of 00. Other negative values become huge when converted and
  // are refused by the check that follows.
  const std::size_t width = field == -1 || field == 0 ? job.m_pin.size()
                                                      : static_cast<std::size_t>(field);
  // A PIN longer than its field would have to be cut and verify as another one.
  if (field < -1 || width > 255 || job.m_pin.size() > width)
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  std::vector<BYTE> apdu = {0x00, 0x20, 0x00, p2, static_cast<BYTE>(width)};
  AppendField(apdu, job.m_pin, width);
  return SendPin(channel, apdu, false, status);
}

DWORD MicardoChange(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  if (job.m_lPinFormat != kQemPinFormatPlain) return QEM_E_NOT_SUPPORTED;
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  const LONG field = job.m_lPinField[1];
  if (job.m_pin == "*") {
    // PadChange has two 8-byte fields built in, so no other length can be served from the pad.
    if (field != 8) return QEM_E_EXCEPTION;
    std::vector<BYTE> apdu = PadChange(p2);
    return SendPin(channel, apdu, true, status);
  }
  // Without a field length, or with PINs longer than it, no command is sound.
  const std::size_t width = field > 0 ? static_cast<std::size_t>(field) : 0;
  // Both PINs share one length byte, so a field may have at most 127 bytes.
  if (width == 0 || 2 * width > 255 || job.m_pin.size() > width || job.m_newPin.size() > width)
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  // The fields have equal width, so the card can split the data in the middle; 8 gives Lc 0x10.
  std::vector<BYTE> apdu = {0x00, 0x24, 0x00, p2, static_cast<BYTE>(2 * width)};
  AppendField(apdu, job.m_pin, width);
  AppendField(apdu, job.m_newPin, width);
  return SendPin(channel, apdu, false, status);
}

// One DER element at `at` inside [at, end): tag, content start and length.
bool Element(const std::vector<BYTE>& der, std::size_t at, std::size_t end, BYTE* tag,
             std::size_t* content, std::size_t* length) {
  // Tag and first length byte must be there before either is read. When the function returns false
  // the outputs may be partly written, so callers use them only after true.
  if (at + 2 > end) return false;
  *tag = der[at];
  std::size_t pos = at + 1;
  const BYTE first = der[pos++];
  if (first < 0x80) {
    *length = first;
  } else {
    // The long form gives the number of length bytes: 82 01 0A stands for 0x010A = 266. The
    // indefinite form 80 and lengths of more than two bytes are refused.
    const std::size_t bytes = first & 0x7F;
    if (bytes == 0 || bytes > 2 || pos + bytes > end) return false;
    *length = 0;
    for (std::size_t i = 0; i < bytes; ++i) *length = *length << 8 | der[pos++];
  }
  *content = pos;
  // pos never passes end here, so the subtraction can't wrap; an element whose content runs past
  // its container is refused.
  return *length <= end - pos;
}

}  // namespace

DWORD RunAcos(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    // Answered without a command: this set sends no PIN status query to the card.
    case QEMJOB_JOB_CHECKPIN: *status = static_cast<LONG>(QEM_S_PIN_NOT_USED); return QEM_S_OK;
    case QEMJOB_JOB_VERIFYPIN: return AcosVerify(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN: return AcosChange(job, channel, status);
    case QEMJOB_JOB_UNBLOCKPIN:
      // The card has no pad form of RESET RETRY COUNTER.
      if (job.m_pin == "*") return Refuse(QEM_E_EXCEPTION, status);
      // P1 02 is the form of RESET RETRY COUNTER that carries only the new PIN, so the job's m_pin
      // is not sent.
      return PinWithLc(job, channel, status, {0x00, 0x2C, 0x02}, {job.m_newPin});
    case QEMJOB_JOB_SETPIN: return AcosFirstPin(job, channel, status);
    case QEMJOB_JOB_SIGN: return AcosSign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return AcosDecipher(job, channel, status);
    default: return QEM_E_NOT_SUPPORTED;
  }
}

std::string ReadAcosSerial(CqemCardChannel& channel) {
  Exchange x;
  // More than 10 bytes are asked for, that is at least 9 of data besides the status; the first 8
  // are the serial number. Anything else gives an empty string.
  if (Send(channel, {0x80, 0xF6, 0x00, 0x00, 0x00}, x, kPinResponse) < 0 || x.sw1 != 0x90 ||
      x.length <= 10)
    return {};
  return HexText(x.response, 8);
}

DWORD RunMicardo21(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return MicardoStatus(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return MicardoVerify(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN: return MicardoChange(job, channel, status);
    default: return QEM_E_NOT_SUPPORTED;
  }
}

std::string ReadMicardo21Serial(CqemCardChannel& channel) {
  Exchange x;
  // Selects the PKCS#15 application by name and then its file 5032, the TokenInfo. Each answer is
  // checked before the next command goes out, as the reads below work on whatever file is
  // selected.
  if (Send(channel, Hex("00A4040C0CA000000063504B43532D3135"), x, kPinResponse) < 0 ||
      x.sw1 != 0x90 || Send(channel, Hex("00A4020002503200"), x, kPinResponse) < 0 ||
      x.sw1 != 0x90)
    return {};
  std::vector<BYTE> file;
  for (;;) {
    // What has been collected so far is the next offset, split over P1 and P2. With 0x7D = 125
    // bytes a read, the third one starts at 250, that is 00 FA.
    const std::vector<BYTE> read = {0x00, 0xB0, static_cast<BYTE>(file.size() >> 8),
                                    static_cast<BYTE>(file.size()), 0x7D};
    if (Send(channel, read, x, kPinResponse) < 0 || x.length < 2) break;
    // 62 82 means the file ended before all requested bytes were read: its data still count, but
    // the loop stops after them.
    if (x.Sw() == 0x9000 || x.Sw() == 0x6282)
      file.insert(file.end(), x.response, x.response + x.length - 2);
    // An empty answer with 90 00 would repeat the same read forever. Beyond 0x7FFF the top bit of
    // P1 would be set, which turns the offset into a short file identifier.
    if (x.Sw() != 0x9000 || x.length == 2 || file.size() > 0x7FFF) break;
  }
  // TokenInfo ::= SEQUENCE { version INTEGER, serialNumber OCTET STRING, ... }
  BYTE tag = 0;
  std::size_t content = 0, length = 0;
  if (!Element(file, 0, file.size(), &tag, &content, &length) || tag != 0x30) return {};
  // From here on each element is confined to the sequence, so bytes after it in the file are not
  // taken for fields.
  const std::size_t end = content + length;
  if (!Element(file, content, end, &tag, &content, &length) || tag != 0x02) return {};
  if (!Element(file, content + length, end, &tag, &content, &length) || tag != 0x04 ||
      length == 0)
    return {};
  // Kept aside because the following calls reuse content and length.
  const std::size_t serial = content, serialLength = length;
  // Then an optional manufacturer (UTF8String) and label ([0]), then the token flags.
  std::size_t at = content + length;
  // The order of the tags matters, as each is tried once at the current position; a missing one
  // leaves the position where it is.
  for (const BYTE optional : {BYTE{0x0C}, BYTE{0x80}}) {
    if (Element(file, at, end, &tag, &content, &length) && tag == optional) at = content + length;
  }
  // The flags themselves are not used. Finding the BIT STRING where it belongs confirms that the
  // structure was read correctly; otherwise no serial number is reported.
  if (!Element(file, at, end, &tag, &content, &length) || tag != 0x03) return {};
  return HexText(file.data() + serial, serialLength);
}

}  // namespace qem::cardos
