// PKCS#15 cards of the second family's card applications, built from object tables: the
// Quorel signature card on STARCOS 2.3 ("spk23-p15") and the office identity card on TCOS 2
// ("office-id"). Tests change the tables (labels, objects, files) before they build a card.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/cardsim/card_profile.h"

namespace qem::cardsim {

// An AODF object: label, its own id, the id of the object that unblocks it (0: none), the
// reference (empty: none; bytes as they stand, so "\x00\x82" is a two-byte reference), lengths,
// pad character (-1: none) and path (hex, empty: none).
struct Pkcs15PinObject {
  std::string label;
  std::uint8_t id = 0;
  std::uint8_t unblock = 0;
  std::string reference;
  int minLength = 4, storedLength = 8, maxLength = 8;
  int padChar = -1;
  std::string path;
  int type = 1;
};

// A CDF object: label, id, path (hex) with index and length when given (-1: none), and the
// file's contents (data of an EF of the path's last file id, placed at the index).
struct Pkcs15CertificateObject {
  std::string label;
  std::uint8_t id = 0;
  std::string path;
  int index = -1, length = -1;
  std::string data;
};

// A PrKDF object: the id of its certificate, key reference, the PIN object's id.
struct Pkcs15KeyObject {
  std::uint8_t id = 0;
  std::uint8_t reference = 0;
  std::uint8_t authId = 0;
};

struct Pkcs15Tables {
  std::string label;  // TokenInfo's label
  std::vector<Pkcs15PinObject> pins;
  std::vector<Pkcs15KeyObject> keys;
  std::vector<Pkcs15CertificateObject> certificates, trusted, useful;
};

// DF 5015 (kPkcs15Aid) with ODF 5031 (PrKDF 4400, CDF 4403, trusted CDF 4404, useful CDF 4405,
// AODF 4408), TokenInfo 5032 and the certificate files of the tables (files of relative paths
// and of the same file id share one EF).
CardFile Pkcs15Application(const Pkcs15Tables& tables);

// "spk23-p15": the "spk23" card with the Quorel signature card's application: label
// kQuorelLabel; PIN objects "User Pin" (01, reference 82, unblocked by 02), "SO Pin" (02,
// reference 83) and "Karten-PIN" (03, reference 81); certificates 45 card.der
// (nonRepudiation, key 84), 46 card_auth.der (digitalSignature, key 85), 47 erika_enc.der
// (keyEncipherment, key 86) and 48 max.der (no key) under 3F0050154411 to 4414; trusted
// ca1.der (4420), useful root_rsa.der (4421). PINs 82 kSigGPinValue (unblocked by 83), 83 kPukValue,
// 81 kGlobalPinValue; keys 84 = card.key and 85 = card.key under 82 (INTERNAL AUTHENTICATE
// after MSE SET A4), 86 = erika_enc.key.
inline constexpr std::string_view kQuorelLabel = "Quorel Signature Card 1.2";
Pkcs15Tables QuorelTables(const std::string& pkiDir);
CardProfile QuorelProfile(const std::string& pkiDir, const Pkcs15Tables& tables);

// "office-id": a TCOS 2 card (kTcos2Atr, or kMulticardAtr) with the office identity card's
// application: label kOfficeLabel; PIN objects "PUK" (01, no reference), "specific PIN for
// DS" (02, reference 02, stored 6, max 8, pad FF, path 3F0050150100, unblocked by 01) and
// "basic" (03, reference 81, path 0100); certificates 45 card_auth.der (digitalSignature, key
// 82 under 02, path 3F0050154411), 46 erika.der (nonRepudiation, key 83 under 02, relative
// path 4412 at index 100 with its length) and 47 erika_enc.der (keyEncipherment, key 84 under
// the PUK 01, path 50154413); trusted ca1.der (4420). PINs 82 kSigGPinValue in an 8-byte
// field padded with zeros (the card application makes the DS PIN's 02 into 82), 81
// kGlobalPinValue, 00 kPukValue; keys 82 = card.key under 82 (INTERNAL
// AUTHENTICATE after MSE SET A4 with tag 83 80 NN 00), 83 = erika.key under 82 (PSO after
// MSE SET B6).
inline constexpr std::string_view kOfficeLabel = "Office identity card of the Quillbox authority";
inline constexpr std::string_view kMulticardAtr =
    "3B FF 11 00 FF 80 B1 FE 45 1F 03 00 68 D2 76 00 00 28 FF 05 1E 31 80 00 90 00 A6";
Pkcs15Tables OfficeTables(const std::string& pkiDir);
CardProfile OfficeProfile(const std::string& pkiDir, const Pkcs15Tables& tables,
                          bool multicard = false);

// "cardos-m44-office": the "cardos-m44" card (its ATR and chip data) with the office identity
// card's application of the tables, the PINs and keys of "office-id"; the card qem2dd1 claims
// on CardOS M4.4, where PKCS#15 data objects are written.
CardProfile OfficeCardOsProfile(const std::string& pkiDir, const Pkcs15Tables& tables);

}  // namespace qem::cardsim
