// The STARCOS 3.2 command set: PIN probe before verification, format-2 blocks only, signing over
// a hash handed in by PSO HASH after an MSE SET list chosen by digest and padding.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/starcos.h"
#include "platform/contract/card_commands.h"
#include "platform/os/ascii_case.h"
#include "platform/os/library.h"

namespace qem::cardos {
using qem::card::PsoSignHashed;

namespace {

// Runs the jobs of a STARCOS card: PIN status, verify, change, sign and decipher, plus the serial
// number read. LoadStarcos32Settings has to run first, since signing falls back on the padding
// table it fills. RunStarcos32 then picks the job function, which builds the command bytes, passes
// them to the channel through Send and maps the status word. Results come back on two paths: the
// return value tells whether the job could be carried out, and *status holds what the card said.
// Commands, status bytes and answers pass through an Exchange on the stack, while the padding
// table and the log are shared by all jobs.
constexpr DWORD kPinResponse = 256;
constexpr DWORD kCryptoResponse = 1026;
// Bounds the whole command. Extended adds 10 bytes around its data, so the longest data that
// passes the callers' checks is 1030 bytes.
constexpr DWORD kLongestCommand = 1040;
// These 16 hex digits are the first eight bytes of an MSE SET. The key reference byte follows at
// text position 16 and one last byte closes the command, which makes 20 digits in all.
constexpr const char* kKeyReferencePrefix = "002241B605840380";
constexpr const char* kDinsig = "ISO 9796-2 DINSIG";
constexpr const char* kPkcs1 = "PKCS#1v1.5";
constexpr const char* kPss = "PKCS#1-PSS";

// One digest of the card: its DigestInfo header, names, and MSE SET lists by padding ("xx" is
// the key reference).
struct Digest {
  // The last byte is the hash length, for example 0x14 for the 20 bytes of SHA1. Sign recognises
  // the digest by these bytes and cuts them off before handing in the hash.
  std::vector<BYTE> prefix;
  const char* key;  // settings key and job digest name
  // Compared with the key's m_lKeyDigest, to tell whether the key's own padding belongs to this
  // digest.
  LONG suiteId;
  const char* defaultPadding;
  const char* dinsig;
  const char* pkcs1;
  const char* pss;  // null: none
};

// No header is the beginning of another, so at most one entry matches an input and the order is
// free. g_padding uses the same index, so both stay in step when an entry is added.
const Digest kDigests[] = {
    {{0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14},
     "SHA1", 1212, kPkcs1, "002241AA0489021410;002241B608840380xx00800111",
     "002241AA0489021410;002241B608840380xx00800112", nullptr},
    {{0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x24, 0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14},
     "RIPEMD160", 1211, kDinsig, "002241AA0489021420;002241B608840380xx00800121",
     "002241AA0489021420;002241B608840380xx00800122", nullptr},
    {{0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04,
      0x05, 0x00, 0x04, 0x1c},
     "SHA224", 1246, kPkcs1, "002241AA0489021460;002241B608840380xx00800131",
     "002241AA0489021460;002241B608840380xx00800132", nullptr},
    {{0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01,
      0x05, 0x00, 0x04, 0x20},
     "SHA256", 1216, kPkcs1, "002241AA0489021430;002241B608840380xx00800141",
     "002241AA0489021430;002241B608840380xx00800142",
     "002241AA0489021430;002241B608840380xx00800145"},
    {{0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02,
      0x05, 0x00, 0x04, 0x30},
     "SHA384", 1217, kPkcs1, "002241AA0489021440;002241B608840380xx00800151",
     "002241AA0489021440;002241B608840380xx00800152", nullptr},
    {{0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03,
      0x05, 0x00, 0x04, 0x40},
     "SHA512", 1218, kPkcs1, "002241AA0489021450;002241B608840380xx00800161",
     "002241AA0489021450;002241B608840380xx00800162", nullptr},
};

// The padding setting per digest, read once in initialize.
std::string g_padding[std::size(kDigests)];

// The sign job's log lines: to the file $QEM_CARDOS_LOG names, read at initialize; without it
// they are composed and dropped, as by the release writer.
CqemLog& SignLog() {
  static CqemLog log;
  return log;
}

// The response array is as large as the biggest capacity passed to Send. The length counts the two
// status bytes at the end of the answer, which is why SignAnswer takes them off.
struct Exchange {
  BYTE response[kCryptoResponse];
  DWORD length = 0;
  BYTE sw1 = 0, sw2 = 0;
  WORD Sw() const { return static_cast<WORD>(sw1 << 8 | sw2); }
};

// A negative result means that the exchange itself failed; a refusal by the card shows only in sw1
// and sw2. The capacity must not exceed the response array. Length and status bytes are reset on
// each call, so Sign can use one Exchange for two commands without reading the first one's status
// again.
LONG Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu, Exchange& x, DWORD capacity,
          bool reader = false) {
  x.length = capacity;
  x.sw1 = x.sw2 = 0;
  return reader ? channel.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                         &x.length, &x.sw1, &x.sw2)
                : channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                   &x.length, &x.sw1, &x.sw2);
}

// Reads hex text and keeps the low byte: "81" gives 0x81, and empty or non-hex text gives 0. The
// callers treat 0xFF as the mark for a key without a PIN.
BYTE ReferenceByte(const std::string& reference) {
  return static_cast<BYTE>(std::strtoul(reference.c_str(), nullptr, 16));
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return platform::StartsWithNoCase(text, prefix);
}

// Lets a job turn down its input in one statement: the status becomes the general failure while
// the caller chooses the return value.
DWORD Refuse(DWORD result, LONG* status) {
  *status = static_cast<LONG>(QEM_E_EXCEPTION);
  return result;
}

// Reads the answer to a VERIFY without data. The exact values have to be tested before the mask:
// 63C0 would otherwise come out as zero retries instead of blocked, and 63C3 as three retries
// instead of unused. 63C2 passes both and gives QEM_W_PIN_RETRIES | 2.
DWORD PinStatusOf(WORD sw) {
  if (sw == 0x9000 || sw == 0x6700 || sw == 0x63C3) return QEM_S_PIN_NOT_USED;
  if (sw == 0x63C0 || sw == 0x6983) return QEM_E_SC_BLOCKED;
  if ((sw & 0xFFF0) == 0x63C0) return QEM_W_PIN_RETRIES | (sw & 0x0F);
  if (sw == 0x6984) return QEM_E_SC_CONDITIONS;
  return QEM_E_EXCEPTION;
}

// Reads the answer to a command that carried a PIN. Here 63C0 gives the retry code with count 0,
// unlike in PinStatusOf; blocked comes only from 6983.
DWORD VerifyStatusOf(WORD sw) {
  if (sw == 0x9000) return QEM_S_OK;
  if (sw == 0x6984 || sw == 0x6985) return QEM_E_SC_CONDITIONS;
  if (sw == 0x6983) return QEM_E_SC_BLOCKED;
  // 63 C3 included: a wrong PIN with three tries left.
  if ((sw & 0xFFF0) == 0x63C0) return QEM_W_PIN_RETRIES | (sw & 0x0F);
  if (sw == 0x6400) return QEM_E_TIMEOUT;
  if (sw == 0x6401) return QEM_E_CANCELLED;
  return QEM_E_EXCEPTION;
}

// Sends VERIFY with header bytes only, which asks for the state of the PIN without presenting one.
// With reference FF nothing is sent.
DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  if (p2 == 0xFF) {
    *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
    return QEM_S_OK;
  }
  Exchange x;
  if (Send(channel, {0x00, 0x20, 0x00, p2}, x, kPinResponse) < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(PinStatusOf(x.Sw()));
  return QEM_S_OK;
}

// Asks the card for the PIN state before any PIN is presented, then sends either the pad command
// or the PIN as an eight-byte block. The return value stays QEM_S_OK even for a wrong PIN, so
// callers must look at *status.
DWORD VerifyPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  Exchange x;
  if (Send(channel, {0x00, 0x20, 0x00, p2}, x, kPinResponse) < 0) return QEM_E_EXCEPTION;
  // This status ends the job before a PIN is sent. It is reported as cancelled, although
  // VerifyStatusOf would turn the same word into QEM_E_SC_CONDITIONS.
  if (x.Sw() == 0x6984) {
    *status = static_cast<LONG>(QEM_E_CANCELLED);
    return QEM_S_OK;
  }
  std::vector<BYTE> apdu;
  // A PIN of "*" stands for entry at the reader's pad. The command then goes out through
  // ReaderTransmit and holds no PIN digits.
  const bool pad = job.m_pin == "*";
  if (pad) {
    // Both length bytes count what follows: 08 covers the eight bytes after it, and 06 the last
    // six, which end in the VERIFY header 00 20 00 and the PIN reference. Adding a byte means
    // raising both.
    apdu = {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, 0x02, 0x06, 0x00, 0x20, 0x00, p2};
  } else {
    BYTE block[8];
    // A PIN that does not fit a block counts as a job that ran with a failed status. ChangePin
    // treats the same case as a failed job.
    if (!PinBlock(job.m_pin, block)) return Refuse(QEM_S_OK, status);
    if (p2 == 0xFF) {
      *status = static_cast<LONG>(QEM_S_PIN_NOT_USED);
      return QEM_S_OK;
    }
    apdu = {0x00, 0x20, 0x00, p2, 0x08};
    apdu.insert(apdu.end(), block, block + 8);
    // The PIN now lives on only in the command, which is cleared in turn after sending.
    std::fill(block, block + 8, 0);
  }
  const LONG sent = Send(channel, apdu, x, kPinResponse, pad);
  // Cleared before the result is tested, so that the failing path does not leave the PIN behind
  // either.
  std::fill(apdu.begin(), apdu.end(), 0);
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(VerifyStatusOf(x.Sw()));
  return QEM_S_OK;
}

// Sends old and new PIN in one command, without the probe that VerifyPin makes first. If either
// PIN does not fit a block, the job fails with *status untouched and nothing sent.
DWORD ChangePin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  std::vector<BYTE> apdu;
  const bool pad = job.m_pin == "*";
  if (pad) {
    // As in VerifyPin the lengths are nested: 09 counts nine bytes and 07 the last seven, one more
    // than for VERIFY.
    apdu = {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, 0x02, 0x06, 0x00, 0x00, 0x24, 0x00, p2};
  } else {
    BYTE oldBlock[8], newBlock[8];
    if (!PinBlock(job.m_pin, oldBlock) || !PinBlock(job.m_newPin, newBlock)) return QEM_E_EXCEPTION;
    // 0x10 is the length of two eight-byte blocks. The old PIN has to come first, as the card
    // splits the data by position.
    apdu = {0x00, 0x24, 0x00, p2, 0x10};
    apdu.insert(apdu.end(), oldBlock, oldBlock + 8);
    apdu.insert(apdu.end(), newBlock, newBlock + 8);
    std::fill(oldBlock, oldBlock + 8, 0);
    std::fill(newBlock, newBlock + 8, 0);
  }
  Exchange x;
  const LONG sent = Send(channel, apdu, x, kPinResponse, pad);
  std::fill(apdu.begin(), apdu.end(), 0);
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

// Builds PSO DECIPHER with two-byte lengths. The first length includes the padding indicator, the
// last one asks for as many bytes as were sent: 256 bytes of data give 00 01 01 in front and 01 00
// at the end. Sign uses it for its ready-made block, DecipherJob for long input.
std::vector<BYTE> Extended(BYTE padding, const std::vector<BYTE>& data) {
  const std::size_t n = data.size();
  std::vector<BYTE> apdu = {0x00, 0x2A, 0x80, 0x86, 0x00, static_cast<BYTE>((n + 1) >> 8),
                            static_cast<BYTE>(n + 1), padding};
  apdu.insert(apdu.end(), data.begin(), data.end());
  apdu.push_back(static_cast<BYTE>(n >> 8));
  apdu.push_back(static_cast<BYTE>(n));
  return apdu;
}

// The padding for the digest: the job's own choice for that digest, else the key's, else the
// settings file's.
std::string PaddingFor(const CqemCardOsJob& job, std::size_t digest) {
  // The job's padding counts only if the job names the digest found in the input. If it names
  // SHA256 and the input holds a SHA1 header, the key's choice is skipped as well and the settings
  // value for SHA1 applies.
  if (job.m_digestAlgorithm == kDigests[digest].key) return job.m_padding;
  if (job.m_digestAlgorithm.empty() && job.m_lKeyDigest == kDigests[digest].suiteId)
    return job.m_keyPadding;
  return g_padding[digest];
}

// Stores the answer without its status bytes and maps the status for signing and deciphering
// alike. The output is replaced even when the card refused; an answer of just two bytes leaves no
// data to encode. Fewer than two bytes cannot hold a status, so the job fails.
DWORD SignAnswer(CqemCardOsJob& job, const Exchange& x, LONG* status) {
  if (x.length < 2) return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(MapStatus(StatusColumn::ChangeOrSign, x.sw1, x.sw2));
  return QEM_S_OK;
}

// Mode "1" pads the input here and has the card apply the key to the whole block. Mode "0" takes
// the hash out of a DigestInfo, hands it in and asks for the signature. In both, the input checks
// come before the first command, so a refused job leaves the card as it was.
DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  static_cast<void>(SignLog().Write(("SigCmd: " + mode).c_str()));
  static_cast<void>(SignLog().WriteLine((" AlgDigest: " + job.m_digestAlgorithm).c_str()));
  if (mode != "0" && mode != "1") return Refuse(QEM_E_NOT_SUPPORTED, status);
  Exchange x;
  if (mode == "1") {
    const DWORD n = KeyLength(job, 0);
    // The test for 12 comes first because n is unsigned and n - 11 would wrap for a small or zero
    // key length. The 11 bytes are 00 01, at least eight FF and the closing 00.
    if (n < 12 || input.size() > n - 11 || n + 10 > kLongestCommand)
      return Refuse(QEM_E_INVALID_PARAMETER, status);
    std::vector<BYTE> block(n, 0xFF);
    block[0] = 0x00;
    block[1] = 0x01;
    // With a 128-byte key and 35 bytes of input the zero lands at index 92, after 90 bytes of FF,
    // and the input fills 93 to 127.
    block[n - input.size() - 1] = 0x00;
    std::copy(input.begin(), input.end(), block.end() - static_cast<long>(input.size()));
    if (!job.m_preCommands.empty() && channel.TransmitList(job.m_preCommands) < 0)
      return QEM_E_EXCEPTION;
    if (!job.m_signPreCommands.empty() && channel.TransmitList(job.m_signPreCommands) < 0)
      return QEM_E_EXCEPTION;
    if (Send(channel, Extended(0x00, block), x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
    return SignAnswer(job, x, status);
  }

  // Hash on the card: the key reference comes with the sign pre-commands.
  const std::string& pre = job.m_signPreCommands;
  std::string keyReference;
  bool sendPre = !pre.empty();
  // The size test makes sure that both digits of the key reference are there before they are cut
  // out. The reference stays hex text, because it is pasted into the command lists below.
  if (StartsWithNoCase(pre, kKeyReferencePrefix) && pre.size() >= 18) {
    keyReference = pre.substr(16, 2);
    if (pre.size() == 20) sendPre = false;  // just the MSE SET: the module sends its own
  }
  // The table size stands for "no digest found" and must be ruled out before the value is used as
  // an index.
  std::size_t digest = std::size(kDigests);
  for (std::size_t i = 0; i < std::size(kDigests); ++i) {
    const std::vector<BYTE>& p = kDigests[i].prefix;
    if (input.size() >= p.size() && std::equal(p.begin(), p.end(), input.begin())) {
      digest = i;
      break;
    }
  }
  // Without a key reference the MSE SET would name no key; without a known digest there is no
  // hash to hand in. Neither is sent.
  if (keyReference.empty() || digest == std::size(kDigests) ||
      input.size() - kDigests[digest].prefix.size() > 0xFD)
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  if (!job.m_preCommands.empty() && channel.TransmitList(job.m_preCommands) < 0)
    return QEM_E_EXCEPTION;
  // Goes out ahead of the module's own MSE SET, so that the latter sets the digest and key last.
  if (sendPre && channel.TransmitList(pre) < 0) return QEM_E_EXCEPTION;

  const std::string padding = PaddingFor(job, digest);
  // The view compares the characters; comparing the two pointers directly would not.
  if (std::string_view(kDigests[digest].key) == "SHA256")
    static_cast<void>(SignLog().WriteLine(("Padding: " + padding).c_str()));
  // The choice can come out null, for PSS with any digest but SHA256 or for an unknown padding
  // name. No MSE SET is sent then, and the hash goes in under the settings the card already has.
  const char* list = padding == kDinsig ? kDigests[digest].dinsig
                     : padding == kPss  ? kDigests[digest].pss
                     : padding == kPkcs1 ? kDigests[digest].pkcs1
                                         : nullptr;
  if (list) {
    std::string mse(list);
    // Two characters replace two, so the length byte 08 in the list stays right. Key reference 84
    // turns 840380xx00 into 8403808400.
    for (std::size_t at; (at = mse.find("xx")) != std::string::npos;) mse.replace(at, 2, keyReference);
    if (channel.TransmitList(mse) < 0) return QEM_E_EXCEPTION;
  }
  const std::size_t s = input.size() - kDigests[digest].prefix.size();
  // Both length bytes fit because the check above limits the hash to 0xFD bytes. For SHA256, 51
  // bytes less 19 of header leave 32, giving 00 2A 90 A0 22 90 20 and then the hash.
  std::vector<BYTE> hash = {0x00, 0x2A, 0x90, 0xA0, static_cast<BYTE>(s + 2), 0x90,
                            static_cast<BYTE>(s)};
  hash.insert(hash.end(), input.begin() + static_cast<long>(kDigests[digest].prefix.size()),
              input.end());
  if (Send(channel, hash, x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
  // Without an accepted hash there is nothing to sign, so the card's refusal becomes the job's
  // status and the signature command is left out.
  if (x.sw1 != 0x90) return SignAnswer(job, x, status);
  if (Send(channel, PsoSignHashed(), x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
  return SignAnswer(job, x, status);
}

// Deciphers with the short command form where the input allows it, else with Extended. Any named
// decipher mode is refused.
DWORD DecipherJob(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (!job.m_decipherMode.empty()) return Refuse(QEM_E_NOT_SUPPORTED, status);
  const DWORD n = KeyLength(job, 0);
  // A key length of 0 means that none is known, and the input is then checked only against the
  // command limit.
  if (input.empty() || input.size() + 10 > kLongestCommand || (n && input.size() > n))
    return Refuse(QEM_E_INVALID_PARAMETER, status);
  // Unlike in Sign, a failed list does not end the job: the decipher command is sent all the same
  // and decides the result.
  if (!job.m_preCommands.empty()) static_cast<void>(channel.TransmitList(job.m_preCommands));
  if (!job.m_decipherPreCommands.empty())
    static_cast<void>(channel.TransmitList(job.m_decipherPreCommands));
  std::vector<BYTE> apdu;
  if (input.size() < 255) {  // with its padding indicator the data must fit one length byte
    // The length includes the indicator byte 81. For 128 bytes of input the length is 81 too, so
    // the command begins 00 2A 80 86 81 81.
    apdu = {0x00, 0x2A, 0x80, 0x86, static_cast<BYTE>(input.size() + 1), 0x81};
    apdu.insert(apdu.end(), input.begin(), input.end());
    apdu.push_back(0x00);
  } else {
    apdu = Extended(0x81, input);
  }
  Exchange x;
  if (Send(channel, apdu, x, kCryptoResponse) < 0) return QEM_E_EXCEPTION;
  return SignAnswer(job, x, status);
}

}  // namespace

// Looks for the settings file beside the module that contains this function, not beside the
// program that loaded it. Each padding is read with the table's default as fallback. Without this
// call the paddings stay empty, and a job or key that names none gets no MSE SET list.
void LoadStarcos32Settings() {
  HMODULE self = nullptr;
  CqemString folder;
  // The lookup goes by an address inside this module. The reference count is left alone, so the
  // handle must not be freed.
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&LoadStarcos32Settings), &self));
  const bool haveFolder = self && folder.SetModuleDirectory(self) == 1;
  std::string file = haveFolder ? std::string(folder.GetText(), folder.GetLength()) : std::string();
  if (!file.empty() && file.back() != '/' && file.back() != '\\') file += '/';
  file += "qem1spk32.ini";
  const char* log = std::getenv("QEM_CARDOS_LOG");
  // An unset and an empty variable both end up as null, which means no log file.
  SignLog().SetFileName(log && *log ? log : nullptr);
  for (std::size_t i = 0; i < std::size(kDigests); ++i) {
    CqemString value;
    static_cast<void>(CqemReadIniString(file.c_str(), "Padding", kDigests[i].key, value,
                                        kDigests[i].defaultPadding));
    g_padding[i].assign(value.GetText(), value.GetLength());
  }
}

// The job functions write through status without testing it, so it must not be null. The default
// branch leaves *status as it was.
DWORD RunStarcos32(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return VerifyPin(job, channel, status);
    case QEMJOB_JOB_CHANGEPIN: return ChangePin(job, channel, status);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return DecipherJob(job, channel, status);
    default: return 0;  // unblocking and first setting: accepted, nothing to send
  }
}

// Selects the master file, then file 2F02, and returns the value of the data object read from it
// as hex, or an empty string on failure.
std::string ReadStarcos32Serial(CqemCardChannel& channel) {
  static const BYTE kSelectMf[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00};
  static const BYTE kSelect2F02[] = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x02};
  static const BYTE kRead[] = {0x00, 0xB0, 0x00, 0x00, 0xFF};
  BYTE response[kPinResponse + 2];
  // The length goes in as room and comes back as bytes received, so it is set again before each
  // command.
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  if (channel.Transmit(kSelectMf, sizeof kSelectMf, response, &length, &sw1, &sw2) < 0 || sw1 != 0x90)
    return {};
  length = sizeof response;
  if (channel.Transmit(kSelect2F02, sizeof kSelect2F02, response, &length, &sw1, &sw2) < 0)
    return {};
  length = sizeof response;
  // More than four bytes are needed: tag, length, two status bytes and at least one of data. 6282
  // is accepted because it reports the end of the file before the 255 requested bytes.
  if (channel.Transmit(kRead, sizeof kRead, response, &length, &sw1, &sw2) < 0 || length <= 4 ||
      !(sw1 == 0x90 || (sw1 == 0x62 && sw2 == 0x82)))
    return {};
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  // Skips the tag and length bytes and stops before the status. The answer 5A 08, eight bytes and
  // 90 00 has length 12, so indexes 2 to 9 give 16 digits.
  for (DWORD i = 2; i < length - 2; ++i) {
    hex += digits[response[i] >> 4];
    hex += digits[response[i] & 15];
  }
  return hex;
}

}  // namespace qem::cardos
