// Cards of the second family's card applications that are no PKCS#15 cards (those are in
// pkcs15_profiles.h): each over the STARCOS or TCOS 2 base with what its card application reads.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace qem::cardsim
