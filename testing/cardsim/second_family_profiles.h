// Cards of the second family's card applications that are no PKCS#15 cards (those are in
// pkcs15_profiles.h): each over the STARCOS or TCOS 2 base with what its card application reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"

namespace qem::cardsim {

// "medisign-starcos3": the "starcos3" card whose EF 2F02 holds 5A and the card number (qem1spk3
// answers what follows the tag and length); the ESIGN application (kEsignAid) with EF C000 =
// card.der, C200 = erika_enc.der, C500 = card_auth.der and CA00 = erika_ac1.der. PINs 81
// kSigGPinValue and 01 kGlobalPinValue; keys 04 = card.key under 81, 03 = erika_enc.key and 02 =
// card.key under 01 (04 is the default key).
inline constexpr std::string_view kDgnServiceNumber = "92760035310000000012";
inline constexpr std::string_view kMedisignNumber = "92760035320000000034";
inline constexpr std::string_view kOtherStarcosNumber = "92760035990000000056";
CardProfile MedisignStarcosProfile(const std::string& pkiDir, std::string_view number);

// "datev": the tax advisers' card, a TCOS 2 card (kTcos2Atr, no STARCOS forms): EF.GDO 2F02 (5A
// and kDatevCardNumber); DF DF02 (no name; children[1]) with EF C500 = the certificate given
// (its subject carries the serialNumber), C200 = erika_enc.der, C008 = ca1.der; the SigG
// application (children[2]) with EF C000 = card.der, C001 = tsa.der, C008 = root_rsa.der, B000
// = max.der. PINs 01 kGlobalPinValue and 81 kSigGPinValue; keys 84 = card.key under 81 (the
// implicit signature key), 82 = the key file given (1024 bits: the kernel's type "2" pads a
// 128-byte block) and 81 = erika_enc.key under 01.
inline constexpr std::string_view kDatevCardNumber = "89490175000000000012";
CardProfile DatevProfile(const std::string& pkiDir, const std::string& c500Certificate,
                         const std::string& c500KeyFile);

// "signtrust": a Signtrust card on TCOS 2 (kTcos2Atr, no STARCOS forms): EF.GDO 2F02 (5A and
// kSigntrustCardNumber); DF 8000 (children[1]) with DF 8200 (EF 8220 = erika_enc.der) and DF
// 8300 (children[1].children[1]; EF 8320 = the certificate given); the SigG application with EF
// C000 = card.der. PIN 81 kSigGPinValue; keys 84 = card.key (the implicit signature key), 80 =
// erika_enc.key in DF 8200 and 80 = the key file given in DF 8300 (1024 bits, for the kernel's
// type "1"), all under 81.
inline constexpr std::string_view kSigntrustCardNumber = "89490176000000000012";
CardProfile SigntrustProfile(const std::string& pkiDir, const std::string& authCertificate,
                             const std::string& authKeyFile);

// "postal-starcos3": the postal service's card on the "starcos3" ATR: EF 2F02 as the STARCOS
// cards; GET DATA DF20 answering the element 9F68 (8 content bytes, the last one the card's
// sub-type byte: tests change the data object); the ESIGN application (kEsignAid) with EF C000
// = the certificate given (its issuer names the card), C001 = erika.der, C202 = erika_enc.der
// (no C201), C500 = card_auth.der, CA00 = erika_ac1.der and CA0A = erika_ac2.der. PINs 81
// kSigGPinValue and 01 kGlobalPinValue; key 04 = the key file given under 81 (the default key).
inline constexpr std::uint8_t kPostalMCard = 0x10;
CardProfile PostalProfile(const std::string& pkiDir, const std::string& c000Certificate,
                          const std::string& c000KeyFile, std::uint8_t subType = kPostalMCard);

// "spk23-sigg": the "spk23" card whose SigG application (children[1]) holds EF 1F00 (A0: the
// PIN description 80 00 20 00 81 with 5F2F 80 00, and one for 82; A4: 80 00 20 00 81 and 85
// with the 17 certificate files) and the 17 files C000 = card.der (nonRepudiation, key 84),
// C001 = card_auth.der (digitalSignature), C002 to C010 alternately ca1.der and root_rsa.der.
inline constexpr std::size_t kSpk23SigGCertificates = 17;
CardProfile Spk23SigGProfile(const std::string& pkiDir);

// "acos-atrust": the "acos" card with the Austrian trust centre's applications: the signature
// application (DF 1F51, A0 00 00 01 18 45 43) with DF DF71 holding EF D001 = kAtrustCardNumber
// (8 bytes; tests shorten it) and EF C002 = the certificate given; the second application (DF
// 1F52, A0 00 00 01 18 45 4E) with EF C001 = erika_enc.der and B001 = erika.der. PIN 81 in
// each application (kSigGPinValue in the first, kGlobalPinValue in the second; the STARCOS
// forms take the 8-byte field); key 88 = the key file given (1024 bits) in the first, keys
// 88 = erika_enc.key and 85 = erika.key in the second.
inline constexpr std::string_view kAtrustCardNumber = "0102A0B0C0D0E0F1";
CardProfile AtrustProfile(const std::string& pkiDir, const std::string& c002Certificate,
                          const std::string& c002KeyFile);

// "netkey" (or "netkey-transport" when the global PIN is still in its transport state): a
// NetKey card on the "tcos3" ATR: in the MF the record EF 4500 whose records 5 and 6 hold a
// terminal key's modulus and exponent (kNetKeyOtherModulus, 00 01 00 01: another key than the
// registration's; tests put that one in), the global PIN 00 kGlobalPinValue (3 tries).
// FamilyCommandHook of its name answers what TCOS's engine does not know: in the transport
// state every VERIFY of PIN 00 with 69 85; MSE SET 00 22 81 A4 (a public-key template) with
// 90 00.
inline constexpr char kNetKeyOtherModulus = '\x11';  // the 128 bytes of record 5
CardProfile NetKeyProfile(const std::string& pkiDir, bool transportPin = false);
CardEngine::CommandHook NetKeyCommandHook(bool transportPin);

}  // namespace qem::cardsim
