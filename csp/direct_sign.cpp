// Signing on the card itself: key selection, PIN, security environment, signing command.
#include "csp/direct_sign.h"

#include <openssl/crypto.h>

#include <vector>

#include "csp/csp_context.h"
#include "csp/kernel_road.h"
#include "csp/logon_preparation.h"
#include "csp/reader_access.h"
#include "p11/pkcs1_block.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/contract/result_codes.h"

namespace csp {

namespace {

// The PIN is typed on the reader's pad.
constexpr char kPinPad[] = "*";

// PKCS#1 v1.5 block type 1 of k bytes around the DigestInfo.
std::string Block(size_t k, const std::string& info) {
  if (info.size() + 11 > k) return {};
  return std::string("\x00\x01", 2) + std::string(k - info.size() - 3, '\xFF') + '\0' + info;
}

// The select commands of the path, in order; true when the last one answered 90.
bool SelectKey(CqemReaderAccess& access, const std::string& path) {
  size_t at = 0;
  bool selected = false;
  while (at < path.size()) {
    const size_t end = path.find_first_of(",;", at);
    const std::string command = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    selected = access.SendHex(command);
    if (!selected) return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return selected;
}

bool VerifyPin(CqemReaderAccess& access, int type, const std::string& pin) {
  std::string response;
  BYTE sw1 = 0, sw2 = 0;
  std::string header;
  if (type == 1 || type == 2) {
    // The PIN status first: only a full retry counter (63 C3) is tried, so a logon PIN never
    // uses up the card's last tries.
    if (!CqemSucceeded(access.Transmit(std::string("\x00\x20\x00\x00", 4), response, sw1, sw2)))
      return false;
    if (sw1 == 0x90) return true;
    if (sw1 != 0x63 || sw2 != 0xC3) return false;
    header = std::string("\x00\x20\x00\x00", 4);
  } else if (type >= 3 && type <= 5) {
    header = std::string("\x00\x20\x00\x01", 4);
  } else {
    return false;
  }
  if (pin == kPinPad) {
    // PERFORM VERIFICATION on the reader's pad, around the card's VERIFY header.
    const std::string pad = std::string("\x20\x18\x01\x00\x08\x52\x06\x01\x06", 9) +
                            header.substr(0, 4);
    return CqemSucceeded(access.TransmitToReader(true, pad, response, sw1, sw2)) && sw1 == 0x90;
  }
  std::string command = header + static_cast<char>(pin.size()) + pin;
  const bool sent = CqemSucceeded(access.Transmit(command, response, sw1, sw2));
  OPENSSL_cleanse(command.data(), command.size());
  return sent && sw1 == 0x90;
}

// The commands before the signing command and the signing command itself.
bool SignCommand(CqemReaderAccess& access, int type, const std::string& keyFile,
                 const std::string& info, std::string& signature) {
  std::string command;
  if (type == 1) {
    if (keyFile == "43B1" || keyFile == "43B2") {
      if (!access.SendHex("0022C1B8068001108401" "81")) return false;
    } else if (keyFile == "4371" || keyFile == "4372") {
      if (!access.SendHex("0022C1B8068001108401" "82")) return false;
    }
    const std::string block = Block(128, info);
    if (block.empty()) return false;
    command = std::string("\x00\x2A\x84\x80\x80", 5) + block + '\x80';
  } else if (type == 2) {
    if (!access.SendHex("002241B80680010A840183")) return false;
    const std::string block = Block(128, info);
    if (block.empty()) return false;
    command = std::string("\x00\x2A\x80\x86\x81\x00", 6) + block + '\x00';
  } else {
    if (type == 3) {
      for (const char* hex : {"00A4080C083F00501550724B01", "00220301", "002201B803840101"})
        (void)access.SendHex(hex);
    } else {
      for (const char* hex : {"00A4040C0CA000000063504B43532D3135", "00A4090C0650724B015501",
                              "00220301", "002201B803840101"})
        (void)access.SendHex(hex);
    }
    const std::string block = Block(256, info);
    if (block.empty()) return false;
    command = std::string("\x00\x2A\x80\x86\x00\x01\x01\x00", 8) + block + std::string("\x01\x00", 2);
  }
  std::string response;
  BYTE sw1 = 0, sw2 = 0;
  if (!CqemSucceeded(access.Transmit(command, response, sw1, sw2)) || sw1 != 0x90) return false;
  signature = response.substr(0, response.size() - 2);
  return !signature.empty();
}

// The commands before the decipher command and the decipher command itself; the card's answer.
bool DecipherCommand(CqemReaderAccess& access, int type, const std::string& keyFile,
                     const std::string& wrapped, std::string& answer) {
  std::string command;
  if (type == 1) {
    if (keyFile == "43B1" || keyFile == "43B2") {
      if (!access.SendHex("0022C1B8068001108401" "81")) return false;
    } else if (keyFile == "4371" || keyFile == "4372") {
      if (!access.SendHex("0022C1B8068001108401" "82")) return false;
    }
    if (wrapped.size() > 255) return false;
    command = std::string("\x00\x2A\x80\x84", 4) + static_cast<char>(wrapped.size()) + wrapped + '\0';
  } else if (type == 2) {
    if (!access.SendHex("002241B80680010A840183") || wrapped.size() > 254) return false;
    command = std::string("\x00\x2A\x80\x86", 4) + static_cast<char>(wrapped.size() + 1) + '\0' +
              wrapped + '\0';
  } else {
    const bool early = type == 3;
    const std::vector<const char*> before =
        early ? std::vector<const char*>{"00A4080C083F00501550724B01", "00220301"}
              : std::vector<const char*>{"00A4040C0CA000000063504B43532D3135",
                                         "00A4090C0650724B015501", "00220301"};
    for (const char* hex : before) (void)access.SendHex(hex);
    if (!access.SendHex("002241B803840101") || wrapped.size() != 256) return false;
    command = std::string("\x00\x2A\x80\x86\x00\x01\x01\x00", 8) + wrapped + std::string("\x01\x00", 2);
  }
  std::string response;
  BYTE sw1 = 0, sw2 = 0;
  if (!CqemSucceeded(access.Transmit(command, response, sw1, sw2)) || sw1 != 0x90) return false;
  answer = response.substr(0, response.size() - 2);
  OPENSSL_cleanse(response.data(), response.size());
  return true;
}

// Connection, card type, key selection and PIN for the logon certificate's key; the card stays
// connected when true.
bool OpenLogonKey(CqemCspContext& context, CqemReaderAccess& access, int& type,
                  std::string& keyFile) {
  if (context.ReaderContainerName() && context.logonContainer.empty())
    PrepareLogon(context, access);
  if (access.logonPin.empty() || context.logonContainer.empty() || access.logonCertificate < 0)
    return false;
  const std::string path =
      access.certificates[static_cast<size_t>(access.logonCertificate)].path;
  if (!CqemSucceeded(access.Connect(access.logonReader))) return false;
  access.atrText = HexText(access.Atr());
  type = CardTypeOf(access.Atr());
  keyFile = path.substr(path.size() - 4);
  if (type && SelectKey(access, path)) {
    if (VerifyPin(access, type, access.logonPin)) return true;
    // A PIN the card did not take is not sent again.
    OPENSSL_cleanse(access.logonPin.data(), access.logonPin.size());
    access.logonPin.clear();
  }
  (void)access.Disconnect(0);
  return false;
}

}  // namespace

bool DecipherOnCard(CqemCspContext& context, CqemReaderAccess& access, const std::string& wrapped,
                    std::string& data, DWORD& error) {
  error = NTE_BAD_UID;
  int type = 0;
  std::string keyFile, answer;
  if (!OpenLogonKey(context, access, type, keyFile)) return false;
  const bool deciphered = DecipherCommand(access, type, keyFile, wrapped, answer);
  (void)access.Disconnect(0);
  error = NTE_BAD_DATA;
  if (!deciphered) return false;
  // A card that checks the padding itself answers the data alone.
  const bool ok = answer.size() < wrapped.size() ? (data = answer, true)
                                                 : p11::UnpadEncryptionBlock(answer, data);
  OPENSSL_cleanse(answer.data(), answer.size());
  if (ok) error = 0;
  return ok;
}

bool SignOnCard(CqemCspContext& context, CqemReaderAccess& access, const std::string& digestInfo,
                std::string& signature, DWORD& error) {
  error = NTE_BAD_UID;
  int type = 0;
  std::string keyFile;
  if (!OpenLogonKey(context, access, type, keyFile)) return false;
  const bool signedOk = SignCommand(access, type, keyFile, digestInfo, signature);
  (void)access.Disconnect(0);
  if (signedOk) error = 0;
  return signedOk;
}

}  // namespace csp
