// The eID card's command set (qem1dnpa): recognition and PACE, the CAN, PIN and signature jobs.
#include "modules/cardos/eid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/winscard_binding.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/eid_dialogs.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_commands.h"
#include "platform/os/ascii_case.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace qem::cardos::eid {
namespace {

// The CardInfo address the issuer places in EF.CardAccess of the identity card.
constexpr char kCardInfo[] = "http://bsi.bund.de/cif/npa.xml";
// Both capacities include the two status bytes that Send strips, which leaves room for 1024 and
// 254 bytes of data.
constexpr std::size_t kLargeResponse = 1026, kSmallResponse = 256;
constexpr int kSelectAttempts = 3;  // recognition's SELECT of the MF before it gives up
// Compared with the little-endian number EstablishPace builds. Recognise asks for the CAN again on
// kPaceWrongCan alone; cancel and timeout both end as QEM_E_CANCELLED.
constexpr DWORD kPaceOpen = 0, kPaceWrongCan = 0xF0066300u, kPaceCancelled = 0xF0200001u,
                kPaceTimedOut = 0xF0200002u;

// Borrowed, not owned: an object given to SetUi must live until it is replaced or reset. Null
// selects the Qt dialogs.
CqemEidUi* g_ui = nullptr;
std::string g_can;                // six characters or empty; never traced or logged
std::vector<BYTE> g_certificate;  // DER of the last display-name request's C001

CqemEidUi& Ui() { return g_ui ? *g_ui : QtEidUi(); }

// clear() alone just sets the size to zero and would leave the characters in the buffer, so they
// are overwritten first.
void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

// One binding for the process, made on first use. EstablishPace calls Load before it uses Control.
CqemWinscard& Winscard() {
  static CqemWinscard binding;
  return binding;
}

// The answer to one command. The initial result of -1 reads as "not sent"; Sent() speaks for the
// transport alone, while Ok() also demands status 90 00.
struct Reply {
  LONG result = -1;
  std::vector<BYTE> data;  // without the status word
  BYTE sw1 = 0, sw2 = 0;
  bool Sent() const { return result >= 0; }
  bool Ok() const { return Sent() && sw1 == 0x90 && sw2 == 0x00; }
  WORD Sw() const { return static_cast<WORD>(sw1 << 8 | sw2); }
};

// Sends one APDU, to the card by default or through ReaderTransmit when `reader` is set, as the
// PIN-pad commands need. `length` goes in as the buffer's capacity and comes back as the bytes
// received.
Reply Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu, std::size_t capacity,
           bool reader = false) {
  Reply reply;
  std::vector<BYTE> response(capacity);
  DWORD length = static_cast<DWORD>(capacity);
  reply.result = reader ? channel.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()),
                                                 response.data(), &length, &reply.sw1, &reply.sw2)
                        : channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()),
                                           response.data(), &length, &reply.sw1, &reply.sw2);
  // The status word also stands at the end of the response and is cut off here: 10 bytes received
  // give 8 bytes of data. A failed or shorter answer leaves data empty.
  if (reply.Sent() && length >= 2)
    reply.data.assign(response.begin(), response.begin() + length - 2);
  return reply;
}

// Meant for the short hex constants of this file, at most 64 bytes decoded. Text that does not
// decode gives an empty vector. The braces pick the iterator-range constructor, since pointers do
// not convert to BYTE.
std::vector<BYTE> Bytes(const char* hex) {
  BYTE bytes[64];
  DWORD length = 0;
  if (!qemCardHexDecode(hex, bytes, sizeof bytes, &length)) return {};
  return {bytes, bytes + length};
}

// SELECT by file identifier 3F00, with P2 0C asking for no file information in return. It is
// decoded once and then shared.
const std::vector<BYTE>& SelectMf() {
  static const std::vector<BYTE> apdu = Bytes("00A4000C023F00");
  return apdu;
}
// SELECT by application name (P1 04) with a 10-byte identifier. CheckPin and DisplayName must
// select this application before they address its PIN or its files.
const std::vector<BYTE>& SelectEsign() {
  static const std::vector<BYTE> apdu = Bytes("00A4040C0AA000000167455349474E");
  return apdu;
}

// A read-only query of the token record through the host's token interface.
bool TokenQuery(CqemCardChannel& channel, DWORD id, VARIANT& out) {
  // Initialised before the first return, so callers may call VariantClear on `out` whether or not
  // the query succeeded.
  VariantInit(&out);
  CqemModule* tokens = channel.TokenInterface();
  if (!tokens || !tokens->m_bLoaded || !tokens->GetData) return false;
  VARIANT token;
  VariantInit(&token);
  token.vt = VT_I4;
  token.lVal = static_cast<LONG>(channel.Token());
  LONG result = 0;
  // The query id travels in the job-handle position and the token handle in the key. The return
  // code and the separate result are judged together by CqemHostAnswered.
  const DWORD rc = tokens->GetData(static_cast<LONG>(id), token, kQemHostCallFlag, &out, &result);
  return CqemHostAnswered(rc, result);
}

// Empty for a failed query, a value of another type and an empty string alike, so callers cannot
// tell these apart. The length comes from the BSTR itself, not from a terminator.
std::string TokenText(CqemCardChannel& channel, DWORD id) {
  VARIANT value;
  std::string text;
  if (TokenQuery(channel, id, value) && value.vt == VT_BSTR && value.bstrVal)
    text = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  VariantClear(&value);
  return text;
}

// The four accepted types are all 32 bits wide and share the union's storage, so ulVal reads each
// of them. Anything else gives 0, which callers take as "no number".
DWORD TokenNumber(CqemCardChannel& channel, DWORD id) {
  VARIANT value;
  DWORD number = 0;
  if (TokenQuery(channel, id, value) &&
      (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT))
    number = value.ulVal;
  VariantClear(&value);
  return number;
}

bool ServedReader(const std::string& reader) {
  return platform::StartsWithNoCase(reader, kReaderPrefix);
}

// The PC/SC card handle of the connection, for the token modules that keep one; 0 otherwise.
DWORD CardHandle(CqemCardChannel& channel) {
  const std::string descriptor = TokenText(channel, kQemTokenModuleDescriptor);
  // The descriptor must match exactly. For other token modules the 0 makes Recognise accept the
  // card without running PACE.
  if (descriptor != "REINER SCT" && descriptor != "CCID-Cardreaders") return 0;
  return TokenNumber(channel, kQemTokenCardHandle);
}

// The remembered CAN: a REG_DWORD as six decimal digits, a REG_SZ as it stands; anything that
// is not six characters long is none.
void LoadCan() {
  // When the key or value cannot be read, or the value is not six characters long, g_can keeps
  // what it held before.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kCanKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  BYTE buffer[260] = {};
  DWORD type = 0, size = sizeof buffer;
  const LONG rc = RegQueryValueExA(key, kCanValue, nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return;
  std::string can;
  if (type == REG_DWORD && size == 4) {
    DWORD number = 0;
    std::memcpy(&number, buffer, 4);
    char digits[16];
    // The padding restores leading zeros that the number cannot hold: 1234 becomes "001234". A
    // number above 999999 gives at least seven digits and fails the length check below.
    std::snprintf(digits, sizeof digits, "%06lu", static_cast<unsigned long>(number));
    can = digits;
  } else if (type == REG_SZ) {
    // A registry string need not be stored with its terminator, so the search for the end is
    // bounded by the size returned.
    can.assign(reinterpret_cast<const char*>(buffer),
               strnlen(reinterpret_cast<const char*>(buffer), size));
  }
  if (can.size() == 6) g_can = can;
  Wipe(can);
}

// Stores the CAN as a number, "001234" as 1234; LoadCan puts the zeros back. A registry failure is
// not reported, and recognition goes on without a remembered value.
void SaveCan(const std::string& can) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kCanKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // Base 10 is given explicitly because base 0 would read a leading zero as octal.
  const DWORD number = static_cast<DWORD>(std::strtoul(can.c_str(), nullptr, 10));
  RegSetValueExA(key, kCanValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  RegCloseKey(key);
}

// The reader's EstablishPACEChannel while the connection dialog shows: the PACE result code,
// or false when the call failed.
bool EstablishPace(DWORD handle, const std::string& can, std::size_t capacity, DWORD& code) {
  std::string command = PaceCommand(can);
  // rc starts as a failure, so a binding that does not load is reported like a failed call.
  DWORD rc = QEM_E_EXCEPTION, returned = 0;
  std::vector<BYTE> response(capacity);
  // The lambda writes rc, returned and response by reference, and they are read right after this
  // call. A CqemEidUi must therefore have run the work to its end before WhileConnecting returns.
  Ui().WhileConnecting([&] {
    if (Winscard().Load() != QEM_S_OK) return;
    rc = Winscard().Control(static_cast<QemScardHandle>(handle), kPaceControl,
                            reinterpret_cast<const BYTE*>(command.data()),
                            static_cast<DWORD>(command.size()), response.data(),
                            static_cast<DWORD>(response.size()), &returned);
  });
  // The command holds the CAN in clear, so it is overwritten before the result is looked at and on
  // both ways out.
  Wipe(command);
  if (rc != 0 || returned < 4) return false;
  // The first four bytes are the result, lowest byte first: 00 63 06 F0 gives 0xF0066300, a wrong
  // CAN. The top byte is widened to DWORD before the shift because F0 moved up 24 bits does not
  // fit a signed int.
  code = response[0] | response[1] << 8 | response[2] << 16 | static_cast<DWORD>(response[3]) << 24;
  return true;
}

// Status words of the PIN status query (table A) and of verification and change (table B;
// 63 C3 after a command that carried a PIN is a wrong PIN like every other count).
DWORD PinStatusResult(const Reply& r) {
  const WORD sw = r.Sw();
  // This test must precede the general 63 Cx case, which would otherwise report 63 C3 as three
  // tries left. 63 C2 falls through to it and gives QEM_W_PIN_RETRIES with 2 in the low bits.
  if (sw == 0x9000 || sw == 0x6700 || sw == 0x63C3) return QEM_S_PIN_NOT_USED;
  if (r.sw1 == 0x63 && (r.sw2 & 0xF0) == 0xC0) return QEM_W_PIN_RETRIES | (r.sw2 & 0x0F);
  if (sw == 0x6983) return QEM_E_SC_BLOCKED;
  if (sw == 0x6985) return QEM_E_SC_CONDITIONS;
  return QEM_E_EXCEPTION;
}

// A counter of zero, 63 C0, still comes back as QEM_W_PIN_RETRIES with 0 in the low bits;
// QEM_E_SC_BLOCKED is given for 69 83 alone.
DWORD PinResult(const Reply& r) {
  const WORD sw = r.Sw();
  if (sw == 0x9000) return QEM_S_OK;
  if (r.sw1 == 0x63 && (r.sw2 & 0xF0) == 0xC0) return QEM_W_PIN_RETRIES | (r.sw2 & 0x0F);
  switch (sw) {
    case 0x6400:
      return QEM_E_TIMEOUT;
    case 0x6401:
      return QEM_E_CANCELLED;
    case 0x6983:
      return QEM_E_SC_BLOCKED;
    case 0x6985:
      return QEM_E_SC_CONDITIONS;
    default:
      return QEM_E_EXCEPTION;
  }
}

// The reference is hex text whose low byte becomes P2: "0183" gives 83. An empty text gives 00.
BYTE Reference(const CqemCardOsJob& job) {
  return static_cast<BYTE>(std::strtoul(job.m_pinReference.c_str(), nullptr, 16) & 0xFF);
}

DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  if (!ServedReader(TokenText(channel, kQemTokenReaderName))) return QEM_E_INVALID_PARAMETER;
  const DWORD handle = CardHandle(channel);
  // The CAN comes from the host's token record here, not from g_can, and no dialog asks for one.
  // If it is empty, PaceCommand builds the form without a password.
  std::string can = TokenText(channel, kQemTokenCardCan);
  if (can.size() > 6) can.resize(6);
  if (!Send(channel, SelectMf(), kSmallResponse).Ok()) return 0;
  if (handle == 0) return 0;
  DWORD code = 0;
  const bool called = EstablishPace(handle, can, kSmallResponse, code);
  // Wiped before the result is examined, so that none of the returns below leaves the CAN behind.
  Wipe(can);
  // Every failed reader call and every PACE code but 0 ends the job, as in recognition.
  if (!called) return QEM_E_EXCEPTION;
  if (code == kPaceCancelled || code == kPaceTimedOut) return QEM_E_CANCELLED;
  if (code != kPaceOpen) return QEM_E_EXCEPTION;
  // The application is selected after PACE, and the reference byte in the next command refers to a
  // PIN of this application.
  if (!Send(channel, SelectEsign(), kSmallResponse).Ok()) return 0;
  // VERIFY without a length or data does not present a PIN; the card answers with the state of the
  // retry counter and no try is used up.
  const Reply r = Send(channel, {0x00, 0x20, 0x00, Reference(job)}, kSmallResponse);
  if (!r.Sent()) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(PinStatusResult(r));
  return QEM_S_OK;
}

// Builds one of three commands: a pad command without a PIN, a format-2 block or the plain text.
// `command` stays empty for an unknown PIN format, which the check before sending relies on.
DWORD VerifyPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = Reference(job);
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> command;
  if (job.m_lPinFormat == kQemPinFormatBlock2 || job.m_lPinFormat == kQemPinFormatPlain) {
    // The control byte tells the reader which format to build from the digits typed: 02 for the
    // format-2 block, 01 for plain. It also steers the choice between the two forms without a pad.
    const BYTE control = job.m_lPinFormat == kQemPinFormatBlock2 ? 0x02 : 0x01;
    if (pad) {
      // The PIN reference goes last, after the header 00 20 00 of the VERIFY command that the
      // reader completes.
      command = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, control, 0x06, 0x00, 0x20, 0x00, p2};
    } else if (control == 0x02) {
      BYTE block[8];
      // PinBlock refuses a PIN outside 4 to 12 characters. The refusal is reported through *status
      // while the call itself succeeds, and the card loses no try.
      if (!PinBlock(job.m_pin, block)) {
        *status = static_cast<LONG>(QEM_E_EXCEPTION);
        return QEM_S_OK;
      }
      command = {0x00, 0x20, 0x00, p2, 0x08};
      command.insert(command.end(), block, block + 8);
      std::fill(block, block + 8, 0);
    } else {
      // The cast would shorten a size above 255, 300 becoming 44. The check below refuses such a
      // PIN before the command is sent.
      command = {0x00, 0x20, 0x00, p2, static_cast<BYTE>(job.m_pin.size())};
      command.insert(command.end(), job.m_pin.begin(), job.m_pin.end());
    }
  }
  if (command.empty() || (!pad && job.m_lPinFormat == kQemPinFormatPlain &&
                          (job.m_pin.empty() || job.m_pin.size() > 255))) {
    // A format no command serves: nothing is sent, and the job does not succeed.
    *status = static_cast<LONG>(QEM_E_EXCEPTION);
    return QEM_S_OK;
  }
  // With `pad` set the command goes to the reader, which collects the PIN; otherwise it goes to
  // the card with the PIN inside.
  const Reply r = Send(channel, command, kSmallResponse, pad);
  // The buffer may hold the PIN, so it is cleared before the first return that follows.
  std::fill(command.begin(), command.end(), 0);
  if (!r.Sent()) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(PinResult(r));
  return QEM_S_OK;
}

// Works with format-2 blocks on both paths and does not read m_lPinFormat, unlike VerifyPin. "*"
// in m_pin alone selects the pad, which then collects the old and the new PIN; m_newPin is not
// used.
DWORD ChangePin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = Reference(job);
  const bool pad = job.m_pin == "*";
  std::vector<BYTE> command;
  if (pad) {
    command = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x02, 0x06, 0x00, 0x00, 0x24, 0x00, p2};
  } else {
    BYTE oldBlock[8], newBlock[8];
    // Both PINs must fit a block before anything is sent. A refusal here is the return value and
    // leaves *status untouched.
    if (!PinBlock(job.m_pin, oldBlock) || !PinBlock(job.m_newPin, newBlock)) return QEM_E_EXCEPTION;
    // The length 0x10 covers two 8-byte blocks, and their order is fixed: old PIN first, then the
    // new one.
    command = {0x00, 0x24, 0x00, p2, 0x10};
    command.insert(command.end(), oldBlock, oldBlock + 8);
    command.insert(command.end(), newBlock, newBlock + 8);
    std::fill(oldBlock, oldBlock + 8, 0);
    std::fill(newBlock, newBlock + 8, 0);
  }
  const Reply r = Send(channel, command, kSmallResponse, pad);
  std::fill(command.begin(), command.end(), 0);
  if (!r.Sent()) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(PinResult(r));
  return QEM_S_OK;
}

// The digest of a DigestInfo (or of a bare OCTET STRING); false when the input is neither.
bool DigestOf(const std::vector<BYTE>& input, std::vector<BYTE>& digest) {
  // Accepts 04 {digest}, 30 {04 {digest}} and 30 {30 {algorithm} 04 {digest}}. A 51-byte SHA-256
  // DigestInfo has its inner SEQUENCE at 2 with 13 bytes of content from 4, so the OCTET STRING is
  // at 17 and its 32 bytes start at 19.
  std::size_t at = 0, end = input.size();
  // Reads one tag and length at `pos` and checks that the content ends within `end`. Because `end`
  // is captured by reference, narrowing it below also bounds the later calls.
  const auto header = [&](std::size_t pos, BYTE& tag, std::size_t& content, std::size_t& length) {
    if (pos + 2 > end) return false;
    tag = input[pos];
    std::size_t n = input[pos + 1];
    content = pos + 2;
    if (n & 0x80) {
      const std::size_t bytes = n & 0x7F;
      // Refuses the indefinite form 80 and lengths of more than two bytes. 82 01 00 passes and
      // gives 256.
      if (bytes == 0 || bytes > 2 || content + bytes > end) return false;
      n = 0;
      for (std::size_t i = 0; i < bytes; ++i) n = n << 8 | input[content + i];
      content += bytes;
    }
    length = n;
    return content + length <= end;
  };
  BYTE tag = 0;
  std::size_t content = 0, length = 0;
  if (!header(at, tag, content, length)) return false;
  if (tag == 0x30) {
    end = content + length;
    at = content;
    if (!header(at, tag, content, length)) return false;
    if (tag == 0x30) {
      // Steps over the algorithm identifier without reading it; the card is sent the digest alone.
      at = content + length;
      if (!header(at, tag, content, length)) return false;
    }
  }
  // An empty digest is refused, as is one longer than a single length byte can express.
  if (tag != 0x04 || length == 0 || length > 0xFF) return false;
  digest.assign(input.begin() + static_cast<std::ptrdiff_t>(content),
                input.begin() + static_cast<std::ptrdiff_t>(content + length));
  return true;
}

// Signs the digest found in the job's input. It sends no PACE or SELECT of its own apart from what
// the job's pre-command lists contain.
DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  if (!job.m_preCommands.empty()) static_cast<void>(channel.TransmitList(job.m_preCommands));
  // The common pre-commands' answer is ignored, but this list must succeed or the job ends before
  // the input is decoded.
  if (!job.m_signPreCommands.empty() && channel.TransmitList(job.m_signPreCommands) != QEM_S_OK)
    return QEM_E_EXCEPTION;
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (!job.m_signPreCommands.empty())
    static_cast<void>(channel.TransmitList(job.m_signPreCommands));
  std::vector<BYTE> digest;
  if (!DigestOf(input, digest)) return QEM_E_EXCEPTION;
  const std::vector<BYTE> command = qem::card::PsoSign(digest.data(), digest.size());
  const Reply r = Send(channel, command, kLargeResponse);
  if (!r.Sent()) return QEM_E_EXCEPTION;
  // Filled before the status is judged, so m_output may be set, even to an empty text, when the
  // card refused. Callers have to go by *status.
  job.m_output = Base64Of(r.data.data(), r.data.size());
  *status = static_cast<LONG>(r.Ok() ? QEM_S_OK : QEM_E_EXCEPTION);
  return QEM_S_OK;
}

}  // namespace

void SetUi(CqemEidUi* ui) noexcept { g_ui = ui; }
// Hands out a copy that ForgetCan does not reach; the caller has to wipe it.
std::string StoredCan() { return g_can; }
// Clears the copy in memory alone. A CAN remembered in the registry is loaded again by the next
// Recognise that reaches LoadCan.
void ForgetCan() noexcept { Wipe(g_can); }

std::string PaceCommand(const std::string& can) {
  // Function 02, the input's length (little-endian), password id 02 (CAN), the signature
  // terminal's CHAT (generate electronic and qualified electronic signatures), the password,
  // no certificate description.
  if (can.empty())
    return std::string(reinterpret_cast<const char*>(
                           Bytes("02160002117F4C0E060904007F000703010203530103000000").data()),
                       25);
  std::vector<BYTE> command = Bytes("021C0002117F4C0E060904007F00070301020353010306");
  // 23 fixed bytes ending in the password length 06, six for the CAN and two zero bytes for the
  // absent description make 31; the length field 1C is 28, again without the first three. Resizing
  // before the copy means that no reallocation leaves a stray CAN behind.
  command.resize(31, 0x00);
  std::memcpy(command.data() + 23, can.data(), std::min<std::size_t>(can.size(), 6));
  std::string text(command.begin(), command.end());
  std::fill(command.begin(), command.end(), 0);
  return text;
}

// Returns 0 when the card or reader is not one this module serves, and an error code once the card
// is known but its channel could not be opened.
DWORD Recognise(CqemCardChannel& channel) {
  // Otherwise HostQuery could hand out the certificate of the card seen before.
  g_certificate.clear();
  // READ BINARY with the short file identifier 1C in P1, which needs no SELECT. This file can be
  // read before PACE, so the card is identified without the CAN.
  const Reply access = Send(channel, Bytes("00B09C0000"), kLargeResponse);
  if (!access.Ok()) return 0;
  const std::string data(access.data.begin(), access.data.end());
  if (data.find(kCardInfo) == std::string::npos) return 0;
  const std::string reader = TokenText(channel, kQemTokenReaderName);
  if (!ServedReader(reader)) return 0;
  const DWORD handle = CardHandle(channel);
  if (handle == 0) return QEM_S_OK;  // no PACE through this token module
  // Stands outside the loop on purpose of the retry: a stored CAN the card refused is not loaded
  // again, and the user is asked instead.
  LoadCan();
  // Counts over the whole loop and is not reset by a SELECT that succeeds.
  int failedSelects = 0;
  for (;;) {
    bool fromDialog = false, remember = false;
    // A CAN kept in memory or read from the registry is tried first without a dialog.
    if (g_can.empty()) {
      std::string text;
      if (!Ui().AskCan(reader, text, remember)) {
        Wipe(g_can);
        return QEM_E_CANCELLED;
      }
      if (text == kSecureEntry) {
        // An empty g_can makes PaceCommand build the form without a password.
        Wipe(g_can);  // the reader asks for the CAN on its keypad
        remember = false;
      } else if (text.size() == 6) {
        g_can = text;
        fromDialog = true;
      } else {
        Wipe(g_can);
      }
      Wipe(text);
    }
    if (!Send(channel, SelectMf(), kLargeResponse).Ok()) {
      if (++failedSelects >= kSelectAttempts) return QEM_E_EXCEPTION;
      continue;
    }
    DWORD code = 0;
    if (!EstablishPace(handle, g_can, kLargeResponse, code)) return QEM_E_EXCEPTION;
    if (code == kPaceOpen) {
      // Saved after the card has accepted it, so a mistyped CAN does not reach the registry. One
      // that was already stored is not written again.
      if (fromDialog && remember && !g_can.empty()) SaveCan(g_can);
      return QEM_S_OK;
    }
    if (code == kPaceCancelled || code == kPaceTimedOut) return QEM_E_CANCELLED;
    if (code != kPaceWrongCan) return QEM_E_EXCEPTION;
    Wipe(g_can);  // asked again; the registry keeps its value
  }
}

// CheckPin is the one job that runs PACE and selects the application itself. The others work in
// whatever channel and selection earlier calls left on the card.
DWORD Run(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN:
      return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN:
      return VerifyPin(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN:
      return ChangePin(job, channel, status);
    case QEMJOB_JOB_SIGN:
      return Sign(job, channel, status);
    default:
      return QEM_E_NOT_SUPPORTED;
  }
}

// Answers from memory without touching the card. Request 1 stays empty until DisplayName has read
// a certificate, and true with an empty text means "known request, no value".
bool HostQuery(DWORD request, CqemCardChannel&, std::string& text) {
  if (request == 1) {
    text = g_certificate.empty() ? std::string()
                                 : Base64Of(g_certificate.data(), g_certificate.size());
    return true;
  }
  if (request == 2) {
    text = g_can;
    return true;
  }
  return false;
}

std::string DisplayName(CqemCardChannel& channel) {
  if (!Send(channel, SelectEsign(), kSmallResponse).Ok()) return {};
  // SELECT by the two-byte identifier C001 inside the application chosen just before, so the order
  // of the two commands matters.
  if (!Send(channel, Bytes("00A4020C02C001"), kSmallResponse).Ok()) return {};
  std::vector<BYTE> file;
  // READ BINARY carries the offset in 15 bits, since the top bit of P1 would mean a short file
  // identifier; hence the limit 7FFF. The size limit bounds the file held in memory.
  for (DWORD offset = 0; offset <= 0x7FFF && file.size() < 0x10000;) {
    const Reply r =
        Send(channel, {0x00, 0xB0, static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset), 0x7D},
             kSmallResponse);
    // 62 82 means the file ended before the requested 125 bytes were reached. Its data is still
    // valid, so it is kept and the loop stops afterwards.
    const bool last = r.Sw() == 0x6282;
    // An error here does not discard the earlier pieces; the length check below decides whether
    // they hold a whole certificate.
    if (!r.Sent() || (!r.Ok() && !last) || r.data.empty()) break;
    file.insert(file.end(), r.data.begin(), r.data.end());
    if (last) break;
    // Advances by the bytes received, not the 125 requested, so a shorter answer leaves no gap.
    offset += static_cast<DWORD>(r.data.size());
  }
  // The first element, when it is a SEQUENCE, is the certificate.
  if (file.size() < 2 || file[0] != 0x30) return {};
  std::size_t length = file[1], header = 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    // Up to three length bytes are read: 30 82 03 E8 gives 1000 bytes of content after a header of
    // 4.
    if (bytes == 0 || bytes > 3 || file.size() < 2 + bytes) return {};
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | file[2 + i];
    header += bytes;
  }
  if (header + length > file.size()) return {};
  // Drops whatever follows the first element. It is stored before decoding, so HostQuery can still
  // return the bytes when no display name can be built.
  g_certificate.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header + length));
  CqemCertificate certificate;
  if (certificate.m_der.SetBytes(g_certificate.data(), static_cast<DWORD>(g_certificate.size())) !=
          1 ||
      certificate.Decode() != 1)
    return {};
  CqemString serial, issuer;
  if (certificate.BuildStatusText(109, serial) < 1 || certificate.BuildStatusText(103, issuer) < 1)
    return {};
  // The form is serial(issuer), for example "4711(Example CA)"; if either text is missing the
  // whole name is empty.
  return std::string(serial.GetText(), serial.GetLength()) + "(" +
         std::string(issuer.GetText(), issuer.GetLength()) + ")";
}

}  // namespace qem::cardos::eid
