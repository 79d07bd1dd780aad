// The second family's cards that are no PKCS#15 cards (second_family_profiles.h).
#include "testing/cardsim/second_family_profiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"

namespace qem::cardsim {
namespace {

using qem::testing::Hex;
using qem::testing::Tlv;

// Builds card profiles by taking a base profile and then replacing or extending its files, PINs
// and keys; what is not assigned stays as the base had it. Certificates are read while the profile
// is built, and one that cannot be opened throws, whereas a key goes in as a file path. Where the
// caller supplies both, the certificate is passed as its bytes and the key as a path, and the two
// have to belong together. The NetKey command hook is made apart from its profile and has to be
// set on the engine as well.
CardFile PkiFile(const std::string& pkiDir, std::uint16_t fid, const char* name) {
  std::ifstream in(pkiDir + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("card profile: cannot read ") + name);
  return CardFile::Transparent(
      fid, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

}  // namespace

CardProfile MedisignStarcosProfile(const std::string& pkiDir, std::string_view number) {
  CardProfile profile = StarcosProfile("starcos3", pkiDir);
  profile.name = "medisign-starcos3";
  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {CardFile::Transparent(kSerialFile, Tlv(0x5A, FromHex(number))),
       CardFile::Dedicated(0x1F01, std::string(kEsignAid),
                           {PkiFile(pkiDir, 0xC000, "card.der"),
                            PkiFile(pkiDir, 0xC200, "erika_enc.der"),
                            PkiFile(pkiDir, 0xC500, "card_auth.der"),
                            PkiFile(pkiDir, 0xCA00, "erika_ac1.der")})});
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0},
                  {kGlobalPin, std::string(kGlobalPinValue), 3, 3, 0}};
  // card.key is listed twice: as 0x04 it stands under kSigGPin, as 0x02 under kGlobalPin, so the
  // reference decides which PIN goes with it.
  profile.keys = {{0x04, pkiDir + "/card.key", kSigGPin},
                  {0x03, pkiDir + "/erika_enc.key", kGlobalPin},
                  {0x02, pkiDir + "/card.key", kGlobalPin}};
  profile.defaultKey = 0x04;
  return profile;
}

CardProfile DatevProfile(const std::string& pkiDir, const std::string& c500Certificate,
                         const std::string& c500KeyFile) {
  CardProfile profile = StarcosProfile("starcos3", pkiDir);
  profile.name = "datev";
  profile.atr = FromHex(kTcos2Atr);
  // Turns the starcos3 base into a TCOS 2 card. Besides the ATR, the STARCOS switch and the
  // default key have to be reset, or the base's values would stay; the signature key is named by
  // implicitSignatureKey instead.
  profile.starcos = false;
  profile.defaultKey = 0;
  // C008 occurs in two DFs with different contents, ca1.der below DF02 and root_rsa.der in the
  // SigG application, so the id means something only together with its DF.
  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {CardFile::Transparent(kSerialFile, Tlv(0x5A, FromHex(kDatevCardNumber))),
       CardFile::Dedicated(0xDF02, "",
                           {CardFile::Transparent(0xC500, c500Certificate),
                            PkiFile(pkiDir, 0xC200, "erika_enc.der"),
                            PkiFile(pkiDir, 0xC008, "ca1.der")}),
       CardFile::Dedicated(0x1FFF, std::string(kSigGAid),
                           {PkiFile(pkiDir, 0xC000, "card.der"), PkiFile(pkiDir, 0xC001, "tsa.der"),
                            PkiFile(pkiDir, 0xC008, "root_rsa.der"),
                            PkiFile(pkiDir, 0xB000, "max.der")})});
  profile.pins = {{kGlobalPin, std::string(kGlobalPinValue), 3, 3, 0},
                  {kSigGPin, std::string(kSigGPinValue), 3, 3, 0}};
  profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin},
                  {0x82, c500KeyFile, kGlobalPin},
                  {0x81, pkiDir + "/erika_enc.key", kGlobalPin}};
  profile.implicitSignatureKey = kSigGKey;
  return profile;
}

CardProfile SigntrustProfile(const std::string& pkiDir, const std::string& authCertificate,
                             const std::string& authKeyFile) {
  CardProfile profile = StarcosProfile("starcos3", pkiDir);
  profile.name = "signtrust";
  profile.atr = FromHex(kTcos2Atr);
  profile.starcos = false;
  profile.defaultKey = 0;
  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {CardFile::Transparent(kSerialFile, Tlv(0x5A, FromHex(kSigntrustCardNumber))),
       CardFile::Dedicated(
           0x8000, "",
           {CardFile::Dedicated(0x8200, "", {PkiFile(pkiDir, 0x8220, "erika_enc.der")}),
            CardFile::Dedicated(0x8300, "", {CardFile::Transparent(0x8320, authCertificate)})}),
       CardFile::Dedicated(0x1FFF, std::string(kSigGAid), {PkiFile(pkiDir, 0xC000, "card.der")})});
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0}};
  // Reference 0x80 is used twice, and the last field, a DF id, tells the keys apart: for 8200 it
  // is erika_enc.key, for 8300 authKeyFile. These ids have to match the DFs in the master file.
  profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin, 0},
                  {0x80, pkiDir + "/erika_enc.key", kSigGPin, 0x8200},
                  {0x80, authKeyFile, kSigGPin, 0x8300}};
  profile.implicitSignatureKey = kSigGKey;
  return profile;
}

CardProfile PostalProfile(const std::string& pkiDir, const std::string& c000Certificate,
                          const std::string& c000KeyFile, std::uint8_t subType) {
  CardProfile profile = StarcosProfile("starcos3", pkiDir);
  profile.name = "postal-starcos3";
  // The length byte 08 counts the seven fixed bytes and the subType appended to them: subType 0x0A
  // gives 9F 68 08 01 02 03 04 05 06 07 0A.
  profile.dataObjects = {{0xDF20, Hex("9F 68 08 01 02 03 04 05 06 07") + std::string(1, static_cast<char>(subType))}};
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F01, std::string(kEsignAid),
      {CardFile::Transparent(0xC000, c000Certificate), PkiFile(pkiDir, 0xC001, "erika.der"),
       PkiFile(pkiDir, 0xC202, "erika_enc.der"), PkiFile(pkiDir, 0xC500, "card_auth.der"),
       PkiFile(pkiDir, 0xCA00, "erika_ac1.der"), PkiFile(pkiDir, 0xCA0A, "erika_ac2.der")}));
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0},
                  {kGlobalPin, std::string(kGlobalPinValue), 3, 3, 0}};
  profile.keys = {{0x04, c000KeyFile, kSigGPin}};
  profile.defaultKey = 0x04;
  return profile;
}

CardProfile Spk23SigGProfile(const std::string& pkiDir) {
  CardProfile profile = StarcosProfile("spk23", pkiDir);
  profile.name = "spk23-sigg";
  std::string files = Tlv(0x80, Hex("00 20 00 81"));
  std::vector<CardFile> children;
  for (std::size_t i = 0; i < kSpk23SigGCertificates; ++i) {
    const auto fid = static_cast<std::uint16_t>(0xC000 + i);
    // The list grows together with the EFs, so the two stay in step. For i = 2 the id is C002, the
    // entry is 85 02 C0 02 and the contents are ca1.der; i = 3 gets root_rsa.der.
    files += Tlv(0x85, std::string{static_cast<char>(fid >> 8), static_cast<char>(fid & 0xFF)});
    const char* name = i == 0 ? "card.der" : i == 1 ? "card_auth.der" : i % 2 ? "root_rsa.der" : "ca1.der";
    children.push_back(PkiFile(pkiDir, fid, name));
  }
  const std::string pins = Tlv(0x80, Hex("00 20 00 81")) + Hex("5F 2F 02 80 00") +
                           Tlv(0x80, Hex("00 20 00 82"));
  children.push_back(CardFile::Transparent(0x1F00, Tlv(0xA0, pins) + Tlv(0xA4, files)));
  // Relies on the order of files in the spk23 base: its second child has to be the DF meant here.
  // The DF keeps its own id and name, and the card its PINs and keys.
  profile.masterFile.children[1].children = std::move(children);
  return profile;
}

CardProfile AtrustProfile(const std::string& pkiDir, const std::string& c002Certificate,
                          const std::string& c002KeyFile) {
  CardProfile profile = FamilyProfile("acos", pkiDir);
  profile.name = "acos-atrust";
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F51, FromHex("A0 00 00 01 18 45 43"),
      {CardFile::Dedicated(0xDF71, "", {CardFile::Transparent(0xD001, FromHex(kAtrustCardNumber))}),
       CardFile::Transparent(0xC002, c002Certificate)}));
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F52, FromHex("A0 00 00 01 18 45 4E"),
      {PkiFile(pkiDir, 0xC001, "erika_enc.der"), PkiFile(pkiDir, 0xB001, "erika.der")}));
  // Both applications have a PIN 0x81, with different values, and both have a key 0x88. The last
  // field, the DF id, keeps them apart: kSigGPinValue belongs to 1F51, kGlobalPinValue to 1F52.
  profile.pins = {{0x81, std::string(kSigGPinValue), 3, 3, 0, 0x1F51},
                  {0x81, std::string(kGlobalPinValue), 3, 3, 0, 0x1F52}};
  profile.keys = {{0x88, c002KeyFile, 0x81, 0x1F51},
                  {0x88, pkiDir + "/erika_enc.key", 0x81, 0x1F52},
                  {0x85, pkiDir + "/erika.key", 0x81, 0x1F52}};
  profile.defaultKey = 0;
  return profile;
}

// transportPin changes just the name here. The refusal of the PIN comes from NetKeyCommandHook, so
// both have to be given the same flag.
CardProfile NetKeyProfile(const std::string& pkiDir, bool transportPin) {
  CardProfile profile = FamilyProfile("tcos3", pkiDir);
  profile.name = transportPin ? "netkey-transport" : "netkey";
  // Position counts: four one-byte records come first, which makes the 128-byte modulus record 5
  // and 00 01 00 01 record 6.
  profile.masterFile.children.push_back(CardFile::Records(
      0x4500, {Hex("01"), Hex("02"), Hex("03"), Hex("04"), std::string(128, kNetKeyOtherModulus),
               Hex("00 01 00 01")}));
  profile.pins.push_back({0x00, std::string(kGlobalPinValue), 3, 3, 0});
  return profile;
}

CardEngine::CommandHook NetKeyCommandHook(bool transportPin) {
  return [transportPin](CardEngine&, const std::string& apdu, std::string& answer) {
    // Just the four header bytes are compared, so VERIFY of PIN 00 is refused with 69 85 whatever
    // data follows, even the right PIN.
    if (transportPin && apdu.size() >= 4 && apdu.compare(0, 4, Hex("00 20 00 00")) == 0) {
      answer = Hex("69 85");
      return true;
    }
    // Answered with success on both variants; the hook does not look at the data that follows the
    // header.
    if (apdu.size() >= 4 && apdu.compare(0, 4, Hex("00 22 81 A4")) == 0) {
      answer = Hex("90 00");
      return true;
    }
    return false;
  };
}

}  // namespace qem::cardsim
