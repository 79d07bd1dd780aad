// The SECCOS command set: the PIN status from the password files EF 0015 and EF 0016, PINs as
// text or format-2 blocks, MSE SET pairs chosen by digest and padding, PSO HASH before PSO
// COMPUTE DIGITAL SIGNATURE.
#include <cstdlib>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "modules/cardos/card_os_sets.h"
#include "modules/cardos/family.h"
#include "platform/contract/card_commands.h"
#include "platform/os/library.h"

namespace qem::cardos {
using qem::card::PsoSign;
using qem::card::PsoSignHashed;
using qem::card::WithLe;

namespace {

using namespace family;

// Runs PIN, signing and deciphering jobs against a SECCOS card. RunSeccos picks the job function,
// which checks its input, builds the command, sends it over the channel and translates the answer.
// Two results travel separately: the return value says whether the job ran, and *status carries
// what the card said about it. LoadSeccosSettings fills the table of default paddings that signing
// falls back on, so it has to run before the first signing job that names no padding itself.
constexpr DWORD kSignResponse = 1028;

// These headers end just before the hash, and their second byte counts everything that follows it.
// Here 0x21 is 33: the 13 remaining header bytes plus a 20-byte hash.
constexpr BYTE kSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                          0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kRipemd160[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x24,
                               0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kSha256[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr BYTE kSha384[] = {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr BYTE kSha512[] = {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                            0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

// The digests in the order the input is compared; each row's MSE pairs by padding id 1 to 3.
struct Digest {
  const char* key;  // settings key and digest algorithm name
  const char* defaultPadding;
  // Compared with the job's m_lKeyDigest to decide whether m_keyPadding applies to this digest.
  LONG suiteId;
  const BYTE* prefix;
  std::size_t prefixLength;
  // Indexed by the position of the padding name in kPaddings. Each string is a list of two MSE SET
  // commands separated by a semicolon, sent with one TransmitList call.
  const char* mse[3];
};
constexpr Digest kDigests[] = {
    {"SHA1", "PKCS#1v1.5", 1212, kSha1, sizeof kSha1,
     {"002241AA0489021410;002241B6058903131310", "002241AA0489021410;002241B6058903132310",
      "002241AA0489021410;002241B6058903133310"}},
    {"RIPEMD160", "ISO 9796-2 DINSIG", 1211, kRipemd160, sizeof kRipemd160,
     {"002241AA0489021420;002241B6058903131320", "002241AA0489021420;002241B6058903132320",
      "002241AA0489021420;002241B6058903133320"}},
    {"SHA256", "PKCS#1v1.5", 1216, kSha256, sizeof kSha256,
     {"002241AA0489021430;002241B6058903131330", "002241AA0489021430;002241B6058903132330",
      "002241AA0489021430;002241B6058903133330"}},
    {"SHA384", "PKCS#1v1.5", 1217, kSha384, sizeof kSha384,
     {"002241AA0489021440;002241B6058903131340", "002241AA0489021440;002241B6058903132340",
      "002241AA0489021440;002241B6058903133340"}},
    {"SHA512", "PKCS#1v1.5", 1218, kSha512, sizeof kSha512,
     {"002241AA0489021450;002241B6058903131350", "002241AA0489021450;002241B6058903132350",
      "002241AA0489021450;002241B6058903133350"}},
};
// The order is fixed by the mse arrays: "PKCS#1-PSS" at index 2 picks the third string of a digest
// row. Reordering one without the other would select the wrong padding on the card.
constexpr const char* kPaddings[] = {"ISO 9796-2 DINSIG", "PKCS#1v1.5", "PKCS#1-PSS"};

// One entry per row of kDigests, at the same index. Entries are empty until LoadSeccosSettings has
// run.
std::string g_padding[std::size(kDigests)];

// Table V. After a command that carried a PIN, 63 C3 is a wrong PIN like every other count.
DWORD MapSeccos(const Exchange& x) {
  // The counter sits in the low nibble, so it is tested by mask before the switch: 63 C2 becomes
  // QEM_W_PIN_RETRIES | 2.
  if (x.sw1 == 0x63 && (x.sw2 & 0xF0) == 0xC0) return QEM_W_PIN_RETRIES | (x.sw2 & 0x0F);
  switch (x.Sw()) {
    case 0x9000: return QEM_S_OK;
    case 0x6400: return QEM_E_TIMEOUT;
    case 0x6401: return QEM_E_CANCELLED;
    case 0x6983: return QEM_E_SC_BLOCKED;
    case 0x6985: return QEM_E_SC_CONDITIONS;
    // Status words without a row, warnings included, count as QEM_E_EXCEPTION.
    default: return QEM_E_EXCEPTION;
  }
}

// A failed transmission returns an error and leaves *status alone. Once the card has answered, the
// job counts as run even if the answer is a refusal.
DWORD Finish(LONG sent, const Exchange& x, LONG* status) {
  if (sent < 0) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(MapSeccos(x));
  return QEM_S_OK;
}

// An early stop leaves result and status 0: not a status the caller reads as positive.
DWORD CheckPin(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  Exchange x;
  // The record must bring two counter bytes, and the length includes the two status bytes, hence
  // 4.
  if (!ReadPasswordRecord(job, channel, x) || x.length < 4) return 0;
  // Equal bytes are checked first and give the positive form with the count. With a = 3, b = 3
  // gives 0x21000003, b = 1 gives QEM_W_PIN_RETRIES + 1 and b = 0 gives blocked.
  const BYTE a = x.response[0], b = x.response[1];
  *status = static_cast<LONG>(a == b ? 0x21000000u + b : b == 0 ? QEM_E_SC_BLOCKED
                                                                 : QEM_W_PIN_RETRIES + b);
  return QEM_S_OK;
}

// Builds the reader command for a PIN typed on the pad, with the card command's header embedded
// and no PIN in it. Both length bytes already count the reference byte appended at the end: for a
// verification 0x08 covers the eight bytes from 0x52 on, and 0x06 the six after it.
std::vector<BYTE> PadCommand(bool change, BYTE control, BYTE p2) {
  std::vector<BYTE> apdu = change ? std::vector<BYTE>{0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07,
                                                      control, 0x06, 0x00, 0x00, 0x24, 0x00}
                                  : std::vector<BYTE>{0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06,
                                                      control, 0x06, 0x00, 0x20, 0x00};
  apdu.push_back(p2);
  return apdu;
}

DWORD PinJob(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status, bool change) {
  const BYTE p2 = ReferenceByte(job.m_pinReference);
  // A PIN of "*" means that the user types it at the reader, so the command carries none and
  // SendSecret is told so.
  const bool pad = job.m_pin == "*";
  const BYTE ins = change ? 0x24 : 0x20;
  std::vector<BYTE> apdu;
  if (job.m_lPinFormat == kQemPinFormatBlock2) {
    if (pad) {
      apdu = PadCommand(change, 0x02, p2);
    } else {
      // The old PIN's block fills bytes 0 to 7 and the new one's bytes 8 to 15, the order in which
      // the card command carries them.
      BYTE blocks[16];
      const bool built =
          PinBlock(job.m_pin, blocks) && (!change || PinBlock(job.m_newPin, blocks + 8));
      if (!built) {
        // The first block may already hold a PIN when the second fails, so both are cleared before
        // leaving.
        std::fill(blocks, blocks + 16, 0);
        // The two jobs fail differently: a change returns without touching *status, while a
        // verification goes through Refuse.
        return change ? QEM_E_EXCEPTION : Refuse(QEM_E_INVALID_PARAMETER, status);
      }
      apdu = {0x00, ins, 0x00, p2, static_cast<BYTE>(change ? 16 : 8)};
      apdu.insert(apdu.end(), blocks, blocks + (change ? 16 : 8));
      // The command now has its own copy, so the stack copy is cleared at once.
      std::fill(blocks, blocks + 16, 0);
    }
  } else if (job.m_lPinFormat == kQemPinFormatPlain) {
    if (pad) {
      apdu = PadCommand(change, 0x01, p2);
    } else {
      const std::size_t lc = job.m_pin.size() + (change ? job.m_newPin.size() : 0);
      // The length field is one byte. Without this check PINs totalling 256 characters would be
      // announced as 0.
      if (lc > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
      apdu = {0x00, ins, 0x00, p2, static_cast<BYTE>(lc)};
      Append(apdu, job.m_pin);
      if (change) Append(apdu, job.m_newPin);
    }
  } else {
    // An unknown PIN format ends the job with nothing sent and *status unchanged.
    return QEM_E_NOT_SUPPORTED;
  }
  Exchange x;
  return Finish(SendSecret(channel, apdu, x, kPinResponse, pad), x, status);
}

// The padding name for a digest: the job's digest fields first, then the settings file.
std::string PaddingFor(const CqemCardOsJob& job, std::size_t digest) {
  std::string t;
  // A padding in the job counts only if the digest named beside it is the one found in the input.
  // A job that names SHA256 but passes a SHA1 DigestInfo falls through to the key fields and then
  // to the settings. An empty padding falls through as well.
  if (job.m_digestAlgorithm == kDigests[digest].key) t = job.m_padding;
  if (t.empty() && job.m_lKeyDigest == kDigests[digest].suiteId) t = job.m_keyPadding;
  if (t.empty()) t = g_padding[digest];
  return t;
}

DWORD SignAnswer(CqemCardOsJob& job, CqemCardChannel& channel, const std::vector<BYTE>& command,
                 LONG* status) {
  Exchange x;
  // An answer shorter than the status word cannot be mapped.
  if (Send(channel, command, x, kSignResponse) < 0 || x.length < 2) return QEM_E_EXCEPTION;
  // The output is set before the status is judged. A refusal that consists of the status word
  // alone therefore leaves an empty output, and the caller has to look at *status.
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(MapSeccos(x));
  return QEM_S_OK;
}

DWORD Sign(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  const std::string& mode = job.m_signMode;
  // Every refusal comes before anything is sent, pre-commands included.
  if (mode.empty()) {
    // Without a mode the caller supplies the command header in hex, at most 64 bytes once decoded.
    // An empty or unreadable header is refused, as is input too long for a one-byte length.
    BYTE header[64];
    DWORD headerLength = 0;
    if (job.m_signCommand.empty() || input.size() > 255 ||
        !qemCardHexDecode(job.m_signCommand, header, sizeof header, &headerLength))
      return Refuse(QEM_E_INVALID_PARAMETER, status);
    const std::vector<BYTE> command =
        WithLe(std::vector<BYTE>(header, header + headerLength), input.data(), input.size());
    // The last list sent decides whether the job goes on.
    LONG last = 0;
    if (!job.m_preCommands.empty()) last = channel.TransmitList(job.m_preCommands);
    if (!job.m_signPreCommands.empty()) last = channel.TransmitList(job.m_signPreCommands);
    if (last < 0) return 0;
    return SignAnswer(job, channel, command, status);
  }
  if (mode == "SECCOS2") {
    // This mode signs the input as it stands, with no digest detection, no MSE SET and no separate
    // hash command.
    if (input.size() > 255) return Refuse(QEM_E_INVALID_PARAMETER, status);
    if (!job.m_signPreCommands.empty() && channel.TransmitList(job.m_signPreCommands) < 0) return 0;
    return SignAnswer(job, channel, PsoSign(input.data(), input.size()), status);
  }
  if (mode != "SECCOS") return Refuse(QEM_E_NOT_SUPPORTED, status);

  // The card hashes nothing of its own: an input without a known DigestInfo has no hash to
  // hand to PSO HASH.
  std::size_t digest = std::size(kDigests);
  for (std::size_t i = 0; i < std::size(kDigests); ++i) {
    if (StartsWith(input, kDigests[i].prefix, kDigests[i].prefixLength)) {
      digest = i;
      break;
    }
  }
  if (digest == std::size(kDigests)) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // Everything after the prefix is taken as the hash: a SHA-256 DigestInfo of 51 bytes less its
  // 19-byte prefix leaves 32.
  const std::size_t hashLength = input.size() - kDigests[digest].prefixLength;
  // The PSO HASH body adds a tag and a length byte, so 253 is the most that keeps its length
  // within 255.
  if (hashLength == 0 || hashLength > 253) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // The caller's commands go first, so the MSE pair chosen below is the last to set the card's
  // environment.
  if (!job.m_signPreCommands.empty() && channel.TransmitList(job.m_signPreCommands) < 0) return 0;
  const std::string padding = PaddingFor(job, digest);
  // A name that matches no entry sends no MSE pair, and the card signs in whatever environment is
  // already set.
  for (std::size_t p = 0; p < std::size(kPaddings); ++p) {
    if (padding == kPaddings[p]) {
      if (channel.TransmitList(kDigests[digest].mse[p]) < 0) return 0;
      break;
    }
  }
  // The body is tag 0x90, the hash length and the hash. For 32 bytes the command reads 00 2A 90 A0
  // 22 90 20, then the hash.
  std::vector<BYTE> hash = {0x00, 0x2A, 0x90, 0xA0, static_cast<BYTE>(hashLength + 2), 0x90,
                            static_cast<BYTE>(hashLength)};
  hash.insert(hash.end(), input.end() - static_cast<long>(hashLength), input.end());
  Exchange x;
  // A signature only over a hash the card took.
  if (Send(channel, hash, x, kSignResponse) < 0 || x.sw1 != 0x90) return 0;
  return SignAnswer(job, channel, PsoSignHashed(), status);
}

DWORD Decipher(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  const std::vector<BYTE> input = BytesOfBase64(job.m_input);
  if (!DecipherFits(input.size())) return Refuse(QEM_E_INVALID_PARAMETER, status);
  // A mode no form serves is refused before the pre-commands go out.
  if (!job.m_decipherMode.empty() && job.m_decipherMode != "PI1")
    return Refuse(QEM_E_EXCEPTION, status);
  std::vector<BYTE> command;
  if (input.size() < 256) {
    // The length counts the 0x81 indicator as well as the data: 128 bytes of input give a length
    // byte of 0x81, then the indicator.
    command = {0x00, 0x2A, 0x80, 0x86, static_cast<BYTE>(input.size() + 1), 0x81};
    Append(command, input);
    command.push_back(0x00);
  } else {
    // The extended form carries exactly one modulus' worth of bytes.
    const DWORD m = KeyLength(job, 256);
    // A key length that does not match, or an unknown one reported as 0, stops the job before the
    // pre-commands run.
    if (input.size() != m) return Refuse(QEM_E_INVALID_PARAMETER, status);
    command = DecipherCommand(input);
  }
  // Unlike in Sign, a failing pre-command does not end the job; the decipher command goes out
  // regardless.
  RunList(channel, job.m_preCommands);
  RunList(channel, job.m_decipherPreCommands);
  Exchange x;
  // Only a 90 xx answer yields output. Other answers return an error without setting *status, so
  // the card's reason is not passed on.
  if (Send(channel, command, x, kCryptoResponse) < 0 || x.sw1 != 0x90 || x.length < 2)
    return QEM_E_EXCEPTION;
  job.m_output = Base64Of(x.response, x.length - 2);
  *status = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

}  // namespace

// Job types outside these five send nothing and leave *status as it was.
DWORD RunSeccos(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_CHECKPIN: return CheckPin(job, channel, status);
    case QEMJOB_JOB_VERIFYPIN: return PinJob(job, channel, status, false);
    case QEMJOB_JOB_CHANGEPIN: return PinJob(job, channel, status, true);
    case QEMJOB_JOB_SIGN: return Sign(job, channel, status);
    case QEMJOB_JOB_DECIPHER: return Decipher(job, channel, status);
    default: return QEM_E_NOT_SUPPORTED;
  }
}

void LoadSeccosSettings() {
  HMODULE self = nullptr;
  CqemString folder;
  // Finds the library that contains this very function, so the settings are looked up beside the
  // module and not beside the host program. The flag leaves the reference count alone, so the
  // handle must not be freed.
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&LoadSeccosSettings), &self));
  std::string file;
  // If the folder cannot be found, the path stays empty and only the bare file name is used.
  if (self && folder.SetModuleDirectory(self) == 1)
    file.assign(folder.GetText(), folder.GetLength());
  if (!file.empty() && file.back() != '/' && file.back() != '\\') file += '/';
  file += "qem1seccos.ini";
  for (std::size_t i = 0; i < std::size(kDigests); ++i) {
    CqemString value;
    // Each digest's built-in padding is passed as the default for a missing key. The outcome is
    // not checked, and whatever value holds is stored.
    static_cast<void>(CqemReadIniString(file.c_str(), "Padding", kDigests[i].key, value,
                                        kDigests[i].defaultPadding));
    g_padding[i].assign(value.GetText(), value.GetLength());
  }
}

}  // namespace qem::cardos
