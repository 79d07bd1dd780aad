// Profiles of the other card operating systems: CardOS M4.4 and M4.3B, TCOS 3, ACOS and
// MICARDO 2.1, each over the STARCOS files, PIN and key (card.der, PIN kSigGPin "123456", key
// kSigGKey = card.key) with its own ATR and what its card-OS module asks of the card.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"

namespace qem::cardsim {

// "cardos-m44", "cardos-m43": GET DATA 01 81 (32 bytes of chip data, the serial at 8 to 15:
// kCardOsSerial) and 01 88 (the PIN object of reference 81). "cardos-m43" also has the DF 4000
// (kCardOsSignatureDf) in the MF and there the key 20 (kCardOsSignatureKey) = card.key under
// PIN 81, named by MSE SET with tag 83.
// "tcos3": the TCOS 3 ATR; PSO COMPUTE DIGITAL SIGNATURE over a bare hash signs its DigestInfo
// (FamilyCommandHook).
// "tcos3-nks": the TCOS 3.0 signature card on the "tcos3" ATR: EF.GDO 2F02 (5A and
// kTcos3NksCardNumber), EF.DIR 2F00 (templates 61 of ESIGN and NKS with their labels); the
// ESIGN application (kEsignAid) with EF C001 = card.der, C000 = ca1.der, C00E = root_rsa.der;
// the NKS application (kTcos3NksAid) with EF C000 = erika.der, C200 = erika_enc.der, C201 =
// max.der, C500 = card_auth.der, C20E = ca1.der, C208 = tsa.der, C10E = root_rsa.der (C108
// absent). PINs 81 kSigGPinValue and the global PIN kTcos3GlobalPin kGlobalPinValue; keys 84 =
// card.key under 81 (the implicit signature key), 80 = erika.key, 82 = card_auth.key, 81 =
// erika_enc.key and 85 = max.key under the global PIN. The hash that 00 2A 9E 9A gets is signed
// with the key of the last MSE SET B6 (the implicit one before any); a SELECT of an application
// forgets the MSE SET keys (CardProfile::applicationEnvironments).
// "varentek": a TCOS 2 card (kTcos2Atr, no STARCOS forms): EF.GDO 2F02 (5A and
// kVarentekCardNumber); the SigG application with EF C000 = card.der; the NKS application
// (kTcos3NksAid) with EF C000 = tsa.der, 4331 = erika.der, 43B1 = erika_enc.der, 43B2 = max.der
// (tests put certificates of the card's issuer in). PINs 81 kSigGPinValue, the global PIN 00
// kGlobalPinValue (unblocked by 01) and the PUK 01 kPukValue; key 84 = card.key under 81, the
// implicit signature key (PSO COMPUTE DIGITAL SIGNATURE over a DigestInfo).
// "medisign-e4": a TCOS 2 E4 card (kTcos2E4Atr, no STARCOS forms): EF.GDO 2F02 (5A and
// kMedisignE4CardNumber); applications D2 76 00 01 27 00 01 (EF C000 = card.der, C00E =
// ca1.der), ...02 (C000 = card_auth.der) and ...03 (C000 = erika_enc.der); the global PIN 00
// kGlobalPinValue (unblocked by 01 kPukValue) and PIN 81 kSigGPinValue; key 84 = card.key under
// the global PIN, the implicit signature key.
// "pks": the PKS card, a TCOS 2 card (kTcos2Atr, no STARCOS forms): EF.GDO 2F02 (5A and
// kPksCardNumber; tests put kPksOtherCardNumber there); the SigG application with EF C000 =
// card.der (signature) and C200 = erika_enc.der (deciphering); PIN 81 kSigGPinValue; key 84 =
// card.key under 81, the implicit signature key, and 81 = erika_enc.key.
// "acos": an ACOS EMV A03 ATR ("EPA" after the header); the serial by 80 F6.
// "micardo": a MICARDO 2.1 ATR; DF kPkcs15Aid with the TokenInfo EF 5032 (serial
// kMicardoSerial); in the MF the password files EF 0015 and EF 0016: PIN 1's record all
// tries left, PIN 2's (80 01 03 81 01 FF 90 01 02) not yet set.
// "egk": the health insurance card (an ATR of qem1degk's, DF kEgkAid); 80 20 is answered
// 6E00, READ RECORD 00 B2 nn 84 reads the version records 1 to 3 (kEgkVersions), PSO DECIPHER
// with padding indicator 00 is answered 6A80 (the card's key takes 81); by FamilyCommandHook.
// "egk-qes": the "egk" card as its card application reads it: in the SigG application EF C000
// = card.der by short file id 10, the ESIGN application (kEsignAid) with erika_enc.der by short
// file id 02 and card_auth.der by short file id 01 (all padded to 256-byte pages), the ESIGN
// application's long AID (E8 28 BD 08 0F + kEsignAid) with a 23-byte EF 5032; PIN 01
// kGlobalPinValue besides 81 and 02; the "egk" hook; a READ BINARY to the end of a file answers
// 9000.
inline constexpr std::string_view kCardOsSerial = "0102030405060708";
inline constexpr std::uint16_t kCardOsSignatureDf = 0x4000;
inline constexpr std::uint8_t kCardOsSignatureKey = 0x20;
inline constexpr std::string_view kMicardoSerial = "0000000000000789";
inline constexpr std::string_view kTcos3NksCardNumber = "89490171500000000012";
inline constexpr std::string_view kTcos3NksAid{"\xD2\x76\x00\x00\x03\x01\x02", 7};
inline constexpr std::uint8_t kTcos3GlobalPin = 0x03;
// A TCOS 2.0 ATR that qem1tcos2x claims.
inline constexpr std::string_view kTcos2Atr = "3B BA 13 00 81 31 86 5D 00 64 05 0A 02 01 31 80 90 00 8B";
inline constexpr std::string_view kVarentekCardNumber = "89490172300000000012";
inline constexpr std::string_view kPksCardNumber = "89490172800000000012";
inline constexpr std::string_view kPksOtherCardNumber = "89490179928000000012";
inline constexpr std::string_view kTcos2E4Atr = "3B BA 14 00 81 31 86 5D 00 64 05 14 02 02 31 80 90 00 91";
inline constexpr std::string_view kMedisignE4CardNumber = "89490173300000000034";
inline constexpr std::string_view kEgkAid{"\xD2\x76\x00\x00\x01\x02", 6};
inline constexpr std::string_view kEgkVersions[] = {"0300000000", "0300010000", "0400000000"};
std::vector<std::string> FamilyProfileNames();

// The health professional card's PIN file EF 0013: records 1 to 17, each with an
// 8A object; record 3 (PIN 81) operational (05), record 17 (PIN 06) in transport state (23).
CardFile HealthPinFile();
CardProfile FamilyProfile(std::string_view name, const std::string& pkiDir);

// The engine hook of the profiles that need one (empty for the others).
CardEngine::CommandHook FamilyCommandHook(std::string_view name);

}  // namespace qem::cardsim
