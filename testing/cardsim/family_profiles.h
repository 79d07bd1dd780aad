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
// kCardOsSerial) and 01 88 (the PIN object of reference 81).
// "tcos3": the TCOS 3 ATR; PSO COMPUTE DIGITAL SIGNATURE over a bare hash signs its DigestInfo
// (FamilyCommandHook).
// "acos": an ACOS EMV A03 ATR ("EPA" after the header); the serial by 80 F6.
// "micardo": a MICARDO 2.1 ATR; DF kPkcs15Aid with the TokenInfo EF 5032 (serial
// kMicardoSerial).
inline constexpr std::string_view kCardOsSerial = "0102030405060708";
inline constexpr std::string_view kMicardoSerial = "0000000000000789";
std::vector<std::string> FamilyProfileNames();
CardProfile FamilyProfile(std::string_view name, const std::string& pkiDir);

// The engine hook of the profiles that need one (empty for the others).
CardEngine::CommandHook FamilyCommandHook(std::string_view name);

}  // namespace qem::cardsim
