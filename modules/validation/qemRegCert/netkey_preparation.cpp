// The NetKey preparation: VERIFY status, the key on the card, the MSE after the PIN job.
#include "modules/validation/qemRegCert/netkey_preparation.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "modules/validation/qemRegCert/regcert_texts.h"
#include "platform/contract/result_codes.h"

namespace {

// Options the PIN job runs under (saved and restored) and the one it leaves set.
constexpr DWORD kOptionSignatureDialog = 0x20;
constexpr DWORD kOptionPinCaching = 0x41;
constexpr DWORD kOptionPinPad = 0x43;
constexpr DWORD kOptionPinPrompt = 0x44;
constexpr size_t kModulusBytes = 128;

constexpr char kBuiltInKey[] =
    "30819f300d06092a864886f70d010101050003818d0030818902818100c8749cbd7b01fadb4efe8ccf675eecd5"
    "38fcc56202e87c55fe493c796398fd9ddf145b8c41632eb7e481add415b5766f2fe72d23b644ae16568dcdd9a7"
    "4f711854cf0f4c52d0bfff5d1688ab9915cd78964b13a4d69c36d7fa87b330305bf15f685d0dd4b220c490bb74"
    "d4a024072a3bd67962af694a583138ae30414cbb96b90203010001";

std::string Bytes(std::initializer_list<unsigned> list) {
  std::string out;
  for (unsigned b : list) out.push_back(static_cast<char>(b));
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return out;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};

// Modulus (leading zero dropped) and exponent (4 bytes, zero-padded on the left); false when
// the key is no RSA key.
bool KeyParts(const std::string& spkiHex, std::string& modulus, std::string& exponent) {
  const std::string der = FromHex(spkiHex);
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return false;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (!EVP_PKEY_get_bn_param(key.get(), "n", &n) || !EVP_PKEY_get_bn_param(key.get(), "e", &e)) {
    BN_free(n);
    BN_free(e);
    return false;
  }
  std::unique_ptr<BIGNUM, BnFree> nOwned(n), eOwned(e);
  modulus.assign(static_cast<size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(modulus.data()));
  if (BN_num_bytes(e) > 4) return false;
  exponent.assign(4, '\0');
  return BN_bn2binpad(e, reinterpret_cast<unsigned char*>(exponent.data()), 4) == 4;
}

bool Sw1Is90(const std::string& response) {
  return response.size() >= 2 && static_cast<unsigned char>(response[response.size() - 2]) == 0x90;
}

// A record's data when the answer ends with 90 00 or 62 82.
bool RecordData(const std::string& response, std::string& data) {
  if (response.size() < 2) return false;
  const auto sw1 = static_cast<unsigned char>(response[response.size() - 2]);
  const auto sw2 = static_cast<unsigned char>(response[response.size() - 1]);
  if (!((sw1 == 0x90 && sw2 == 0x00) || (sw1 == 0x62 && sw2 == 0x82))) return false;
  data = response.substr(0, response.size() - 2);
  return true;
}

// The options the PIN job runs under, written back however the step ends.
class PinJobOptions {
 public:
  explicit PinJobOptions(CqemRegCertOptions& options) : m_options(options) {
    for (size_t i = 0; i < 3; ++i) m_saved[i] = m_options.GetNumber(kSaved[i], 0);
    m_options.SetNumber(kOptionSignatureDialog, 1);
    m_options.SetNumber(kOptionPinCaching, 1);
    m_options.SetNumber(kOptionPinPad, 0);
    m_options.SetNumber(kOptionPinPrompt, 1);
  }
  ~PinJobOptions() {
    for (size_t i = 0; i < 3; ++i) m_options.SetNumber(kSaved[i], m_saved[i]);
  }
  PinJobOptions(const PinJobOptions&) = delete;
  PinJobOptions& operator=(const PinJobOptions&) = delete;

 private:
  static constexpr DWORD kSaved[3] = {kOptionSignatureDialog, kOptionPinPad, kOptionPinPrompt};
  CqemRegCertOptions& m_options;
  DWORD m_saved[3] = {};
};

}  // namespace

const char* CqemNetKeyPublicKey() noexcept { return kBuiltInKey; }

CqemNetKeyOutcome CqemPrepareNetKey(const CqemNetKeyRoad& road) {
  std::string response;
  if (!road.card->Transmit(Bytes({0x00, 0x20, 0x00, 0x00}), response) || response.size() < 2)
    return CqemNetKeyOutcome::NotAsked;
  const auto sw1 = static_cast<unsigned char>(response[response.size() - 2]);
  const auto sw2 = static_cast<unsigned char>(response[response.size() - 1]);
  if (sw1 == 0x69 && sw2 == 0x85) {
    road.notice(CqemRegCertText(CqemRegCertTextId::kTransportNotice));
    return CqemNetKeyOutcome::TransportPin;
  }
  if (sw1 != 0x63 || (sw2 & 0xF0) != 0xC0 || (sw2 & 0x0F) == 0) return CqemNetKeyOutcome::NotAsked;

  std::string modulus, exponent;
  if (!KeyParts(road.publicKeyHex, modulus, exponent) || modulus.size() != kModulusBytes) {
    road.notice(CqemRegCertText(CqemRegCertTextId::kWrongLength));
    return CqemNetKeyOutcome::BadKey;
  }

  if (!road.card->Transmit(Bytes({0x00, 0xA4, 0x00, 0x0C}), response) || !Sw1Is90(response) ||
      !road.card->Transmit(Bytes({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x45, 0x00}), response) ||
      !Sw1Is90(response))
    return CqemNetKeyOutcome::NotAsked;
  std::string record5, record6;
  const bool read5 = road.card->Transmit(Bytes({0x00, 0xB2, 0x05, 0x04, 0x00}), response) &&
                     RecordData(response, record5);
  const bool read6 = road.card->Transmit(Bytes({0x00, 0xB2, 0x06, 0x04, 0x00}), response) &&
                     RecordData(response, record6);
  if (read5 && read6 && record5 == modulus && record6 == exponent)
    return CqemNetKeyOutcome::AlreadyThere;

  road.notice(CqemRegCertText(CqemRegCertTextId::kPrepareNotice));
  std::string command = FromHex("002281A4908301777F498189") + FromHex("818180") + modulus +
                        FromHex("8204") + exponent;
  {
    const PinJobOptions options(*road.options);
    const DWORD verified = road.verifyPin(road.reader);
    // A key template goes to the card only for a holder who proved the global PIN.
    if (!CqemSucceeded(verified)) return CqemNetKeyOutcome::VerifyFailed;
    static_cast<void>(road.card->Transmit(command, response));
  }
  return CqemNetKeyOutcome::Installed;
}
