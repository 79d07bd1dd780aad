// Helpers the CardOS, SECCOS, TCOS, ACOS, MICARDO and health-card command sets share: one
// command and its answer, hex constants, the PIN reference byte and the PSO DECIPHER forms.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result_codes.h"
#include "modules/cardos/card_os_frame.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/contract/card_commands.h"
#include "platform/os/ascii_case.h"

namespace qem::cardos::family {

inline constexpr DWORD kPinResponse = 256;
inline constexpr DWORD kCryptoResponse = 1026;
// Longest command a job builds: an extended PSO DECIPHER of a 4096-bit block and its header.
inline constexpr std::size_t kLongestCommand = 1040;

// One command and its answer.
struct Exchange {
  BYTE response[kCryptoResponse];
  DWORD length = 0;
  BYTE sw1 = 0, sw2 = 0;
  WORD Sw() const { return static_cast<WORD>(sw1 << 8 | sw2); }
};

inline LONG Send(CqemCardChannel& channel, const std::vector<BYTE>& apdu, Exchange& x,
                 DWORD capacity, bool reader = false) {
  x.length = capacity;
  x.sw1 = x.sw2 = 0;
  return reader ? channel.ReaderTransmit(apdu.data(), static_cast<DWORD>(apdu.size()),
                                         x.response, &x.length, &x.sw1, &x.sw2)
                : channel.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), x.response,
                                   &x.length, &x.sw1, &x.sw2);
}

// Sends a command that held a PIN and wipes it.
inline LONG SendSecret(CqemCardChannel& channel, std::vector<BYTE>& apdu, Exchange& x,
                       DWORD capacity, bool reader = false) {
  const LONG sent = Send(channel, apdu, x, capacity, reader);
  std::fill(apdu.begin(), apdu.end(), 0);
  return sent;
}

// A constant of the command tables (always valid hex).
inline std::vector<BYTE> Hex(std::string_view text) {
  BYTE bytes[128];
  DWORD length = 0;
  qemCardHexDecode(text, bytes, sizeof bytes, &length);
  return std::vector<BYTE>(bytes, bytes + length);
}

inline BYTE ReferenceByte(const std::string& reference) {
  return static_cast<BYTE>(std::strtoul(reference.c_str(), nullptr, 16));
}

inline void Append(std::vector<BYTE>& apdu, std::string_view text) {
  apdu.insert(apdu.end(), text.begin(), text.end());
}

inline void Append(std::vector<BYTE>& apdu, const std::vector<BYTE>& bytes) {
  apdu.insert(apdu.end(), bytes.begin(), bytes.end());
}

inline bool StartsWith(const std::vector<BYTE>& data, const BYTE* prefix, std::size_t n) {
  return data.size() >= n && std::equal(prefix, prefix + n, data.begin());
}

inline bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return platform::StartsWithNoCase(text, prefix);
}

// The job refuses: nothing was sent, and the job status can never read as success.
inline DWORD Refuse(DWORD result, LONG* status) {
  *status = static_cast<LONG>(QEM_E_EXCEPTION);
  return result;
}

// PSO DECIPHER (header 00 2A 80 86 unless given) with the padding indicator before the data:
// short form below 256 data bytes, extended length from 256 on.
inline std::vector<BYTE> DecipherCommand(const std::vector<BYTE>& data, BYTE indicator = 0x00,
                                         std::vector<BYTE> apdu = {0x00, 0x2A, 0x80, 0x86}) {
  const std::size_t n = data.size();
  if (n < 256) {
    apdu.push_back(static_cast<BYTE>(n + 1));
    apdu.push_back(indicator);
    Append(apdu, data);
    apdu.push_back(static_cast<BYTE>(n));
  } else {
    apdu.insert(apdu.end(),
                {0x00, static_cast<BYTE>((n + 1) >> 8), static_cast<BYTE>(n + 1), indicator});
    Append(apdu, data);
    apdu.push_back(static_cast<BYTE>(n >> 8));
    apdu.push_back(static_cast<BYTE>(n));
  }
  return apdu;
}

// Whether DecipherCommand can carry n data bytes: the short form's Lc holds n + 1 in one byte,
// so 255 bytes would wrap to 0.
inline bool DecipherFits(std::size_t n) { return n > 0 && n != 255 && n + 10 <= kLongestCommand; }

// The PKCS #1 v1.5 type-1 block of m bytes around the input; false when m is unknown, the
// input leaves less than eight padding bytes or the command would not fit.
inline bool Type1Block(DWORD m, const std::vector<BYTE>& input, std::vector<BYTE>& block) {
  if (m < 12 || input.size() > m - 11 || !DecipherFits(m)) return false;
  block.assign(m, 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  block[m - input.size() - 1] = 0x00;
  std::copy(input.begin(), input.end(), block.end() - static_cast<long>(input.size()));
  return true;
}

inline void RunList(CqemCardChannel& channel, const std::string& list) {
  if (!list.empty()) static_cast<void>(channel.TransmitList(list));
}

// Upper-case hex of bytes.
inline std::string HexText(const BYTE* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

// The PIN's record of the password file EF 0016, found through EF 0015 (records 1 to 4 of the
// form 83 02 N x name record x for PIN number N, the reference's digits after its first); a
// global PIN (reference "0…") selects the MF first. False where the card gave none; x then
// holds the record and its status word.
inline bool ReadPasswordRecord(const CqemCardOsJob& job, CqemCardChannel& channel, Exchange& x) {
  const std::string& ref = job.m_pinReference;
  if (!ref.empty() && ref[0] == '0')
    static_cast<void>(Send(channel, Hex("00A40000023F0000"), x, kPinResponse));
  const long number = ref.size() > 1 ? std::strtol(ref.c_str() + 1, nullptr, 10) : 0;
  if (Send(channel, Hex("00A4020002001500"), x, kPinResponse) < 0 || x.sw1 != 0x90) return false;
  BYTE record = 0;
  for (BYTE r = 1; r <= 4; ++r) {
    if (Send(channel, {0x00, 0xB2, r, 0x04, 0x00}, x, kPinResponse) < 0 || x.sw1 != 0x90) break;
    if (x.length >= 6 && x.response[0] == 0x83 && x.response[1] == 0x02 &&
        x.response[2] == static_cast<BYTE>(number)) {
      record = x.response[3];
      break;
    }
  }
  if (record == 0) return false;
  if (Send(channel, Hex("00A4020002001600"), x, kPinResponse) < 0 || x.sw1 != 0x90) return false;
  return Send(channel, {0x00, 0xB2, record, 0x04, 0x00}, x, kPinResponse) >= 0 && x.sw1 == 0x90 &&
         x.length >= 2;
}

}  // namespace qem::cardos::family
