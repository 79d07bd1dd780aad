// The command sets of the German health professional card and health insurance card (STARCOS 3
// cards): format-2 PIN blocks, the transport state in the PIN file, the signature modes "0",
// "1", "2" and "88", the decipher forms, recognition by application.
#include "modules/cardos/card_os_sets.h"
#include "modules/cardos/card_os_texts.h"
#include "modules/cardos/family.h"
#include "platform/contract/card_commands.h"
#include "platform/os/library.h"

namespace qem::cardos {
using qem::card::PsoSign;
using qem::card::PsoSignHashed;
using qem::card::WithLe;

namespace {

using namespace family;

constexpr DWORD kQemCardOsVersionRecords = 0x800012A0u;
constexpr DWORD kHalf = 128;  // the chained forms carry a 2048-bit block in two halves

// What the two cards do differently.
struct Card {
  bool insurance;
};
constexpr Card kProfessional{false}, kInsurance{true};

using MessageBoxFn = int (*)(LPCSTR, UINT, LPCSTR);

// The control library's message box, bound by name once; null without it.
MessageBoxFn BoundMessageBox() noexcept {
  static const MessageBoxFn bound = []() -> MessageBoxFn {
    const HMODULE library = LoadLibraryA("qemCtl.dll");
    return library ? reinterpret_cast<MessageBoxFn>(GetProcAddress(library, "qemMessageBox"))
                   : nullptr;
  }();
  return bound;
}

// Table A (PIN status).
DWORD MapA(const Exchange& x, bool insurance) {
  if (x.sw1 == 0x63 && (x.sw2 & 0xF0) == 0xC0) {
    const DWORD n = x.sw2 & 0x0F;
    return n == 3 ? QEM_S_PIN_NOT_USED : (QEM_W_PIN_RETRIES | n);
  }
  switch (x.Sw()) {
    case 0x9000:
    case 0x6700: return QEM_S_PIN_NOT_USED;
    case 0x6D00:
    case 0x6E00: return insurance ? QEM_S_PIN_NOT_USED : QEM_E_EXCEPTION;
    case 0x6983: return QEM_E_SC_BLOCKED;
    case 0x6985: return QEM_E_SC_CONDITIONS;
    default: return QEM_E_EXCEPTION;
  }
}

// Table B (every other job). After a command that carried a PIN, 63 C3 is a wrong PIN like
// every other count.
DWORD MapB(const Exchange& x) {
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

// P2 of the PIN commands and of the pad's commands; false for a reference too short or not
// hex, with which no command is sound.
bool ReferenceBytes(const Card& card, const std::string& ref, BYTE* p2, BYTE* padP2) {
  BYTE bytes[8];
  DWORD n = 0;
  if (!card.insurance) {
    if (ref.size() < 2 ||
        !qemCardHexDecode(std::string_view(ref).substr(ref.size() - 2), bytes, 1, &n))
      return false;
    *p2 = *padP2 = bytes[0];
    return true;
  }
  if (ref.empty() || ref.size() > 8 ||
      ref.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  *p2 = ReferenceByte(ref);
  *padP2 = ref.size() >= 2 && qemCardHexDecode(std::string_view(ref).substr(0, 2), bytes, 1, &n)
               ? bytes[0]
               : *p2;
  return true;
}

DWORD SendB(CqemCardChannel& channel, std::vector<BYTE>& apdu, bool pad, LONG* status,
            bool unblock = false) {
  Exchange x;
  if (SendSecret(channel, apdu, x, kPinResponse, pad) < 0) return QEM_E_EXCEPTION;
  DWORD mapped = MapB(x);
  if (unblock && x.Sw() == 0x6985) {
    // The PIN was not blocked: the user is told so.
    mapped = QEM_E_CANCELLED;
    if (const MessageBoxFn box = BoundMessageBox())
      static_cast<void>(box(NotBlockedText().c_str(), 0, nullptr));
  }
  *status = static_cast<LONG>(mapped);
  return QEM_S_OK;
}

// The value of the first top-level data object with tag 8A; false when there is none.
bool FindTag8A(const BYTE* data, std::size_t n, std::size_t* value, std::size_t* length) {
  std::size_t at = 0;
  while (at < n) {
    BYTE tag = data[at++];
    const bool is8A = tag == 0x8A;
    if ((tag & 0x1F) == 0x1F)
      while (at < n && (data[at++] & 0x80)) {}
    if (at >= n) return false;
    std::size_t len = data[at++];
    if (len & 0x80) {
      const std::size_t bytes = len & 0x7F;
      if (bytes == 0 || bytes > 2 || at + bytes > n) return false;
      len = 0;
      for (std::size_t i = 0; i < bytes; ++i) len = len << 8 | data[at++];
    }
    if (len > n - at) return false;
    if (is8A) {
      *value = at;
      *length = len;
      return true;
    }
    at += len;
  }
  return false;
}

DWORD CheckPin(const Card& card, CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  BYTE p2 = 0, padP2 = 0;
  if (!ReferenceBytes(card, job.m_pinReference, &p2, &padP2))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  Exchange x;
  if (!card.insurance && StartsWithNoCase(job.m_pinReference, "STARCOS35_")) {
    const std::string& ref = job.m_pinReference;
    if (Send(channel, Hex("00A4020C020013"), x, kPinResponse) >= 0 && x.sw1 == 0x90) {
      const char* read = ref == "STARCOS35_06"   ? "00B2110400"
                         : ref == "STARCOS35_81" ? "00B2030400"
                                                 : "00A4020C020013";
      std::size_t value = 0, length = 0;
      if (Send(channel, Hex(read), x, kPinResponse) >= 0 && x.sw1 == 0x90 && x.length >= 2 &&
          FindTag8A(x.response, x.length - 2, &value, &length) && length > 0 &&
          x.response[value] == 0x23) {
        // The PIN is still in its transport state.
        *status = static_cast<LONG>(QEM_E_SC_CONDITIONS);
        return 0;
      }
    }
  }
  if (p2 == 0xFF) {
    *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
    return QEM_S_OK;
  }
  if (card.insurance) {
    if (Send(channel, {0x80, 0x20, 0x00, p2}, x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
    // A card that does not know the class or the instruction is asked the ISO way.
    if ((x.sw1 == 0x67 || x.sw1 == 0x6D || x.sw1 == 0x6E) &&
        Send(channel, {0x00, 0x20, 0x00, p2}, x, kCryptoResponse) < 0)
      return QEM_E_EXCEPTION;
  } else if (Send(channel, {0x00, 0x20, 0x00, p2}, x, kPinResponse) < 0) {
    return QEM_E_EXCEPTION;
  }
  *status = static_cast<LONG>(MapA(x, card.insurance));
  return QEM_S_OK;
}

std::vector<BYTE> PadCommand(BYTE ins, BYTE p2) {
  if (ins == 0x20)
    return {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, 0x02, 0x06, 0x00, 0x20, 0x00, p2};
  return {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x02, 0x06, 0x00, 0x00, ins, 0x00, p2};
}

DWORD Verify(const Card& card, CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  BYTE p2 = 0, padP2 = 0;
  if (!ReferenceBytes(card, job.m_pinReference, &p2, &padP2))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  if (job.m_pin == "*") {
    std::vector<BYTE> apdu = PadCommand(0x20, padP2);
    return SendB(channel, apdu, true, status);
  }
  BYTE block[8];
  if (!PinBlock(job.m_pin, block)) {
    *status = static_cast<LONG>(QEM_E_EXCEPTION);
    return QEM_S_OK;
  }
  if (p2 == 0xFF) {
    std::fill(block, block + 8, 0);
    *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
    return QEM_S_OK;
  }
  std::vector<BYTE> apdu = {0x00, 0x20, 0x00, p2, 0x08};
  apdu.insert(apdu.end(), block, block + 8);
  std::fill(block, block + 8, 0);
  return SendB(channel, apdu, false, status);
}

// Change, first PIN (INS 24) and unblocking (INS 2C): two format-2 blocks.
DWORD TwoBlocks(const Card& card, CqemCardOsJob& job, CqemCardChannel& channel, LONG* status,
                BYTE ins) {
  BYTE p2 = 0, padP2 = 0;
  if (!ReferenceBytes(card, job.m_pinReference, &p2, &padP2))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  if (job.m_pin == "*") {
    std::vector<BYTE> apdu = PadCommand(ins, padP2);
    return SendB(channel, apdu, true, status, ins == 0x2C);
  }
  BYTE blocks[16];
  if (!PinBlock(job.m_pin, blocks) || !PinBlock(job.m_newPin, blocks + 8)) {
    std::fill(blocks, blocks + 16, 0);
    return QEM_E_EXCEPTION;
  }
  std::vector<BYTE> apdu = {0x00, ins, 0x00, p2, 0x10};
  apdu.insert(apdu.end(), blocks, blocks + 16);
  std::fill(blocks, blocks + 16, 0);
  return SendB(channel, apdu, false, status, ins == 0x2C);
}

// The last command's answer: output without the status word, table B.
DWORD Answer(CqemCardOsJob& job, LONG sent, const Exchange& x, LONG* status) {
  if (sent < 0) return QEM_E_EXCEPTION;
  job.m_output = x.length >= 2 ? Base64Of(x.response, x.length - 2) : std::string();
  *status = static_cast<LONG>(MapB(x));
  return QEM_S_OK;
}

// Two chained PSO DECIPHER halves of a 256-byte block; a first half the card refuses ends the
// job with its answer (the second half alone means nothing to the card).
DWORD Chained(CqemCardOsJob& job, CqemCardChannel& channel, const std::vector<BYTE>& block,
              LONG* status) {
  std::vector<BYTE> first = {0x10, 0x2A, 0x80, 0x86, 0x81, 0x00};
  first.insert(first.end(), block.begin(), block.begin() + kHalf);
  Exchange x;
  LONG sent = Send(channel, first, x, kCryptoResponse);
  if (sent < 0 || x.sw1 != 0x90) return Answer(job, sent, x, status);
  std::vector<BYTE> second = {0x00, 0x2A, 0x80, 0x86, 0x80};
  second.insert(second.end(), block.begin() + kHalf, block.end());
  second.push_back(0x00);
  sent = Send(channel, second, x, kCryptoResponse);
  return Answer(job, sent, x, status);
}

DWORD Sign(const Card& card, CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string mode = card.insurance && job.m_signMode.empty() ? "2" : job.m_signMode;
  // Every refusal comes before anything is sent, pre-commands included.
  std::vector<BYTE> block;
  if (mode == "0") {
    // PSO HASH's length byte 16 carries a 20-byte hash after a 15-byte DigestInfo header.
    if (input.size() != 35) return Refuse(QEM_E_INVALID_PARAMETER, status);
  } else if (mode == "2" || mode == "88") {
    if (input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
  } else if (mode == "1") {
    if (ModulusLength(job.m_certificate) != 2 * kHalf ||
        !Type1Block(2 * kHalf, input, block))
      return Refuse(QEM_E_INVALID_PARAMETER, status);
  } else {
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  }

  RunList(channel, job.m_preCommands);
  auto signList = [&]() {
    return job.m_signPreCommands.empty() ? LONG{0} : channel.TransmitList(job.m_signPreCommands);
  };
  Exchange x;
  if (mode == "0") {
    if (signList() < 0) return QEM_E_EXCEPTION;
    std::vector<BYTE> hash = {0x00, 0x2A, 0x90, 0xA0, 0x16, 0x90, 0x14};
    hash.insert(hash.end(), input.begin() + 15, input.end());
    const LONG sent = Send(channel, hash, x, kCryptoResponse);
    // A signature only over a hash the card took; else the hash's answer is the job's.
    if (sent < 0 || x.Sw() != 0x9000) return Answer(job, sent, x, status);
    return Answer(job, Send(channel, PsoSignHashed(), x, kCryptoResponse), x, status);
  }
  if (mode == "2") {
    if (signList() < 0) return QEM_E_EXCEPTION;
    return Answer(job, Send(channel, PsoSign(input.data(), input.size()), x, kCryptoResponse), x,
                  status);
  }
  if (mode == "88") {
    static_cast<void>(signList());
    return Answer(job,
                  Send(channel, WithLe({0x00, 0x88, 0x00, 0x00}, input.data(), input.size()), x,
                       kCryptoResponse),
                  x, status);
  }
  RunList(channel, job.m_preCommands);
  if (signList() < 0) return QEM_E_EXCEPTION;
  return Chained(job, channel, block, status);
}

DWORD DecipherProfessional(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::size_t n = input.size();
  const std::string& mode = job.m_decipherMode;
  // A mode no form serves, or an input its form cannot carry, is refused before anything is
  // sent.
  if (mode != "" && mode != "0" && mode != "1" && mode != "2")
    return Refuse(QEM_E_NOT_SUPPORTED, status);
  if (!DecipherFits(n)) return Refuse(QEM_E_INVALID_PARAMETER, status);
  std::vector<BYTE> command;
  if (mode.empty() || mode == "2") {
    if (mode == "2" && n > 254) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = DecipherCommand(input, 0x81);
    if (n < 256) command.back() = 0x00;
  } else if (mode == "0") {
    // The long form fills the field of the modulus with the cryptogram alone.
    if (n >= 256 && n != ModulusLength(job.m_certificate))
      return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = DecipherCommand(input, n < 256 ? 0x81 : 0x00);
  } else if (n != 2 * kHalf) {
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  }
  RunList(channel, job.m_preCommands);
  RunList(channel, job.m_decipherPreCommands);
  if (mode == "1") return Chained(job, channel, input, status);
  Exchange x;
  return Answer(job, Send(channel, command, x, kCryptoResponse), x, status);
}

DWORD DecipherInsurance(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (!DecipherFits(input.size())) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // The card has no decipher modes; a mode is refused before the pre-commands go out.
  if (!job.m_decipherMode.empty()) return Refuse(QEM_E_EXCEPTION, status);
  RunList(channel, job.m_preCommands);
  RunList(channel, job.m_decipherPreCommands);
  std::vector<BYTE> command = DecipherCommand(input, 0x00);
  if (input.size() < 256) command.back() = 0x00;
  Exchange x;
  if (Send(channel, command, x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
  if (x.Sw() == 0x6A80) {
    // Once more with the padding indicator of the card's other key form.
    command[input.size() < 256 ? 5 : 7] = 0x81;
    if (Send(channel, command, x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
  }
  if (x.sw1 != 0x90 || x.length < 2) return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

DWORD Run(const Card& card, CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(card, job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return Verify(card, job, channel, status);
    case QEMJOB_JOB_CHANGEPIN:
    case QEMJOB_JOB_SETPIN: return TwoBlocks(card, job, channel, status, 0x24);
    case QEMJOB_JOB_UNBLOCKPIN: return TwoBlocks(card, job, channel, status, 0x2C);
    case QEMJOB_JOB_SIGN: return Sign(card, job, channel, status);
    case QEMJOB_JOB_DECIPHER:
      return card.insurance ? DecipherInsurance(job, channel, status)
                            : DecipherProfessional(job, channel, status);
    default: return QEM_E_NOT_SUPPORTED;
  }
}

bool Selects(CqemCardChannel& channel, std::string_view apdu) {
  Exchange x;
  return Send(channel, Hex(apdu), x, kCryptoResponse) >= 0 && x.sw1 == 0x90;
}

}  // namespace

DWORD RunHealthProfessional(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  return Run(kProfessional, job, channel, status);
}

DWORD RunHealthInsurance(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  return Run(kInsurance, job, channel, status);
}

DWORD RecogniseHealthProfessional(CqemCardChannel& channel) {
  return Selects(channel, "00A4040C06D27600014602") || Selects(channel, "00A4040C06D27600004002")
             ? QEM_S_OK
             : 0;
}

DWORD RecogniseHealthInsurance(CqemCardChannel& channel) {
  return Selects(channel, "00A4040C06D27600000102") ? QEM_S_OK : 0;
}

std::string ReadHealthCardSerial(CqemCardChannel& channel) {
  Exchange x;
  if (Send(channel, Hex("00A4000C023F00"), x, kPinResponse) < 0 || x.sw1 != 0x90 ||
      Send(channel, Hex("00A4020C022F02"), x, kPinResponse) < 0 || x.sw1 != 0x90 ||
      Send(channel, Hex("00B00000FF"), x, kPinResponse) < 0 ||
      (x.sw1 != 0x90 && x.Sw() != 0x6282) || x.length <= 4)
    return {};
  // The content of EF.GDO's one data object, after its tag and length.
  return HexText(x.response + 2, x.length - 4);
}

bool HealthInsuranceQuery(DWORD request, CqemCardChannel& channel, std::string& text) {
  if (request != kQemCardOsVersionRecords) return false;
  text.clear();
  for (BYTE record = 1; record <= 4; ++record) {
    Exchange x;
    if (Send(channel, {0x00, 0xB2, record, 0x84, 0x05}, x, kPinResponse) >= 0 && x.sw1 == 0x90 &&
        x.length >= 2)
      text += HexText(x.response, x.length - 2);
    text += ';';
  }
  return true;
}

}  // namespace qem::cardos
