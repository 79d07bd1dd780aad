// The CardOS, TCOS, ACOS and MICARDO profiles.
#include "testing/cardsim/family_profiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "testing/bytes.h"
#include "testing/cardsim/second_family_profiles.h"

namespace qem::cardsim {
namespace {

using qem::testing::Hex;
using qem::testing::Tlv;

// Opens in binary mode so that DER bytes arrive unchanged. A path that cannot be opened throws
// std::runtime_error, so a wrong pkiDir stops the profile from being built; an empty file gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("card profile: cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The check byte TCK put at the end: the XOR of T0 to the last historical byte.
std::string WithCheck(std::string atr) {
  unsigned char check = 0;
  // Starts at 1 because TS (3B) is not part of the check. The ATR must come without a TCK. For
  // "tcos3", 9F ^ 96 ^ 81 ... ^ 90 ^ 00 gives 8D, which is appended.
  for (std::size_t i = 1; i < atr.size(); ++i) check ^= static_cast<unsigned char>(atr[i]);
  atr.push_back(static_cast<char>(check));
  return atr;
}

// Gives, as hex text, the DER bytes that precede a hash in its DigestInfo, chosen by hash length
// alone: 20 for SHA-1, 32 for SHA-256. Any other length gives nullptr, which the caller must test
// before it calls Hex().
const char* DigestInfoPrefix(std::size_t hashLength) {
  switch (hashLength) {
    case 20:
      return "3021300906052B0E03021A05000414";
    case 32:
      return "3031300D060960864801650304020105000420";
    default:
      return nullptr;
  }
}

}  // namespace

// Each name here has its branch in FamilyProfile, which throws for a name without one, so extend
// both together.
std::vector<std::string> FamilyProfileNames() {
  return {"cardos-m44", "cardos-m43", "tcos3", "tcos3-nks", "varentek", "medisign-e4", "acos", "micardo",
          "egk", "egk-qes", "pks"};
}

CardFile HealthPinFile() {
  std::vector<std::string> records;
  // n is both the record number and the PIN reference after 83 01, so it starts at 1. Record 1 is
  // 83 01 01 8A 01 05 and record 17 is 83 01 11 8A 01 23, the one that ends in 23.
  for (int n = 1; n <= 17; ++n)
    records.push_back(Hex("83 01") + static_cast<char>(n) + Hex("8A 01") +
                      (n == 17 ? Hex("23") : Hex("05")));
  return CardFile::Records(0x0013, std::move(records));
}

// Starts from the "starcos35" profile and lets the branch for the name overwrite what differs.
// Whatever a branch leaves alone (files, PINs, keys, flags) stays as on that card, so a change to
// StarcosProfile reaches these cards too.
CardProfile FamilyProfile(std::string_view name, const std::string& pkiDir) {
  CardProfile profile = StarcosProfile("starcos35", pkiDir);
  profile.name = std::string(name);
  if (name == "cardos-m44" || name == "cardos-m43") {
    // Both ATRs already end in their check byte (D2 ^ 18 ^ ... ^ 0D = 51), so they do not go
    // through WithCheck, which would add a second one.
    profile.atr = name == "cardos-m44" ? Hex("3B D2 18 02 C1 0A 31 FE 58 C8 0D 51")
                                       : Hex("3B F2 18 00 02 C1 0A 31 FE 58 C8 08 74");
    const std::string chip =
        Hex("C9 0E 01 02 03 04 05 06") + Hex(kCardOsSerial) + std::string(16, '\x5A');
    // The PIN object list with reference 81's object (E1 09 ... 8F 01 01).
    const std::string pins = Hex("E1 09 01 04 07 01 C8 08 8F 01 01") + Hex("E1 02 02 00");
    // The tags are P1 P2 of GET DATA: P1 01 with P2 81 answers chip, P2 88 answers pins.
    profile.dataObjects = {{0x0181, chip}, {0x0188, pins}};
    if (name == "cardos-m43") {
      // The signature DF 4000 with its key 20, which only a SELECT of the DF makes usable.
      profile.masterFile.children.push_back(CardFile::Dedicated(kCardOsSignatureDf, "", {}));
      // Added beside the base card's key, under the same PIN 81. Its last field must equal the
      // file id of the DF pushed above, or no SELECT would make the key usable.
      profile.keys.push_back({kCardOsSignatureKey, pkiDir + "/card.key", kSigGPin, kCardOsSignatureDf});
    }
  } else if (name == "tcos3") {
    profile.atr =
        WithCheck(Hex("3B 9F 96 81 31 FE 9D 00 64 00 00 03 04 31 C0 73 F7 01 D0 00 90 00"));
  } else if (name == "tcos3-nks") {
    // The same ATR as "tcos3": only the contents tell the two cards apart.
    profile.atr =
        WithCheck(Hex("3B 9F 96 81 31 FE 9D 00 64 00 00 03 04 31 C0 73 F7 01 D0 00 90 00"));
    // Reads the certificate while the profile is built. The parameter name hides the profile's
    // name inside the lambda.
    const auto file = [&](std::uint16_t fid, const char* name) {
      return CardFile::Transparent(fid, ReadFile(pkiDir + "/" + name));
    };
    // Lists both applications, one template 61 each with the AID (4F) and a label (50). The AIDs
    // must agree with the names of DFs 1F01 and 1F02 below.
    const std::string dir =
        Tlv(0x61, Tlv(0x4F, Hex("A0 00 00 01 67 45 53 49 47 4E")) + Tlv(0x50, "ESIGN")) +
        Tlv(0x61, Tlv(0x4F, Hex("D2 76 00 00 03 01 02")) + Tlv(0x50, "NKS"));
    // Replaces the whole tree, so nothing of the base card's files remains. File ids repeat
    // between the DFs: C000 is ca1.der in 1F01 but erika.der in 1F02, so a reader must select the
    // DF first.
    profile.masterFile = CardFile::Dedicated(
        0x3F00, "",
        {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex(kTcos3NksCardNumber))),
         CardFile::Transparent(0x2F00, dir),
         CardFile::Dedicated(0x1F01, std::string(kEsignAid),
                             {file(0xC001, "card.der"), file(0xC000, "ca1.der"),
                              file(0xC00E, "root_rsa.der")}),
         CardFile::Dedicated(0x1F02, std::string(kTcos3NksAid),
                             {file(0xC000, "erika.der"), file(0xC200, "erika_enc.der"),
                              file(0xC201, "max.der"), file(0xC500, "card_auth.der"),
                              file(0xC20E, "ca1.der"), file(0xC208, "tsa.der"),
                              file(0xC10E, "root_rsa.der")})});
    profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0},
                    {kTcos3GlobalPin, std::string(kGlobalPinValue), 3, 3, 0}};
    profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin},
                    {0x80, pkiDir + "/erika.key", kTcos3GlobalPin},
                    {0x82, pkiDir + "/card_auth.key", kTcos3GlobalPin},
                    {0x81, pkiDir + "/erika_enc.key", kTcos3GlobalPin},
                    {0x85, pkiDir + "/max.key", kTcos3GlobalPin}};
    profile.implicitSignatureKey = kSigGKey;
    // After an MSE SET to key 80, a SELECT by name brings signing back to key 84.
    profile.applicationEnvironments = true;
  } else if (name == "varentek") {
    profile.atr = Hex(kTcos2Atr);
    // The base card is a STARCOS one, so its behaviour and default key must be switched off here.
    profile.starcos = false;
    profile.defaultKey = 0;
    const auto file = [&](std::uint16_t fid, const char* name) {
      return CardFile::Transparent(fid, ReadFile(pkiDir + "/" + name));
    };
    profile.masterFile = CardFile::Dedicated(
        0x3F00, "",
        {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex(kVarentekCardNumber))),
         CardFile::Dedicated(0x1FFF, std::string(kSigGAid), {file(kSigGCertificate, "card.der")}),
         CardFile::Dedicated(0x1F02, std::string(kTcos3NksAid),
                             {file(0xC000, "tsa.der"), file(0x4331, "erika.der"),
                              file(0x43B1, "erika_enc.der"), file(0x43B2, "max.der")})});
    // Reference 01 is the PUK on this card, with 10 tries, and unblocks PIN 00; on the base
    // profile 01 is the global PIN itself.
    profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0},
                    {0x00, std::string(kGlobalPinValue), 3, 3, 0x01},
                    {0x01, std::string(kPukValue), 10, 10, 0}};
    profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin}};
    profile.implicitSignatureKey = kSigGKey;
  } else if (name == "pks") {
    // Shares its ATR with "varentek"; the number in EF 2F02 and the files differ.
    profile.atr = Hex(kTcos2Atr);
    profile.starcos = false;
    profile.defaultKey = 0;
    const auto file = [&](std::uint16_t fid, const char* name) {
      return CardFile::Transparent(fid, ReadFile(pkiDir + "/" + name));
    };
    profile.masterFile = CardFile::Dedicated(
        0x3F00, "",
        {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex(kPksCardNumber))),
         CardFile::Dedicated(0x1FFF, std::string(kSigGAid),
                             {file(kSigGCertificate, "card.der"), file(0xC200, "erika_enc.der")})});
    profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0}};
    profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin},
                    {0x81, pkiDir + "/erika_enc.key", kSigGPin}};
    profile.implicitSignatureKey = kSigGKey;
  } else if (name == "medisign-e4") {
    profile.atr = Hex(kTcos2E4Atr);
    profile.starcos = false;
    profile.defaultKey = 0;
    const auto file = [&](std::uint16_t fid, const char* name) {
      return CardFile::Transparent(fid, ReadFile(pkiDir + "/" + name));
    };
    // Three applications, each with its own certificate in C000. Only card.der has its private key
    // in the key list below.
    profile.masterFile = CardFile::Dedicated(
        0x3F00, "",
        {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex(kMedisignE4CardNumber))),
         CardFile::Dedicated(0x1F31, Hex("D2 76 00 01 27 00 01"),
                             {file(0xC000, "card.der"), file(0xC00E, "ca1.der")}),
         CardFile::Dedicated(0x1F32, Hex("D2 76 00 01 27 00 02"), {file(0xC000, "card_auth.der")}),
         CardFile::Dedicated(0x1F33, Hex("D2 76 00 01 27 00 03"), {file(0xC000, "erika_enc.der")})});
    profile.pins = {{0x00, std::string(kGlobalPinValue), 3, 3, 0x01},
                    {0x01, std::string(kPukValue), 10, 10, 0},
                    {kSigGPin, std::string(kSigGPinValue), 3, 3, 0}};
    profile.keys = {{kSigGKey, pkiDir + "/card.key", 0x00}};
    profile.implicitSignatureKey = kSigGKey;
  } else if (name == "acos") {
    // T0 is BF, which announces 15 historical bytes: 3 of "EPA" and 12 of "Quillbox SIM". Text of
    // another length needs another T0.
    profile.atr = WithCheck(Hex("3B BF 11 00 81 31 FE 45") + "EPA" + "Quillbox SIM");
  } else if (name == "micardo") {
    profile.atr =
        Hex("3B FF 94 00 FF 80 B1 FE 45 1F 03 00 68 D2 76 00 00 28 FF 05 1E 31 80 00 90 00 23");
    // The fields follow the order of a PKCS#15 TokenInfo: version, serial number, manufacturer,
    // label under context tag 80, flags. In the flags 04 10, four bits are unused, which leaves
    // 0001: only bit 3 is set.
    const std::string tokenInfo =
        Tlv(0x30, Tlv(0x02, Hex("00")) + Tlv(0x04, Hex(kMicardoSerial)) + Tlv(0x0C, "Quillbox") +
                      Tlv(0x80, "MICARDO Testkarte") + Tlv(0x03, Hex("04 10")));
    profile.masterFile.children.push_back(CardFile::Dedicated(
        0x5015, std::string(kPkcs15Aid), {CardFile::Transparent(0x5032, tokenInfo)}));
    // The password files: EF 0015 names PIN 1's and PIN 2's records of EF 0016 (80 tries, 81
    // state, 90 tries left, 91 used).
    profile.masterFile.children.push_back(
        CardFile::Records(0x0015, {Hex("83 02 01 01"), Hex("83 02 02 02")}));
    // The second record differs on purpose of its data: state FF, 2 of 3 tries left and no 91
    // object, so a reader has to cope with its absence.
    profile.masterFile.children.push_back(CardFile::Records(
        0x0016, {Hex("80 01 03 81 01 00 90 01 03 91 01 01"), Hex("80 01 03 81 01 FF 90 01 02")}));
  } else if (name == "egk-qes") {
    // Discards the profile built above and takes the finished "egk" card, whose branch does not
    // recurse again. The name must be set once more, since the inner call left "egk" in it.
    profile = FamilyProfile("egk", pkiDir);
    profile.name = std::string(name);
    const auto paged = [&](std::uint16_t fid, std::uint8_t shortId, const char* file) {
      std::string data = ReadFile(pkiDir + "/" + file);
      // Rounds up to whole 256-byte pages with zero bytes: 1000 bytes become 1024, while 512 stay
      // 512. A reader must take the certificate's end from its DER length.
      data.resize((data.size() + 255) / 256 * 256, '\0');
      CardFile ef = CardFile::Transparent(fid, std::move(data));
      ef.shortId = shortId;
      return ef;
    };
    // Relies on positions: child 1 of the MF must be the SigG DF and its child 0 EF C000. The
    // reference must not be used after the push_back calls below, which may move the children in
    // memory.
    CardFile& sigg = profile.masterFile.children[1];
    sigg.children[0] = paged(0xC000, 0x10, "card.der");
    profile.masterFile.children.push_back(CardFile::Dedicated(
        0x1F21, std::string(kEsignAid),
        {paged(0xC200, 0x02, "erika_enc.der"), paged(0xC201, 0x01, "card_auth.der")}));
    // This name is five bytes followed by the ten of kEsignAid, so it differs from DF 1F21's only
    // when compared from the start.
    profile.masterFile.children.push_back(CardFile::Dedicated(
        0x1F22, Hex("E8 28 BD 08 0F A0 00 00 01 67 45 53 49 47 4E"),
        {CardFile::Transparent(0x5032, std::string(23, '\x01'))}));
    profile.pins.push_back({kGlobalPin, std::string(kGlobalPinValue), 3, 3, kPuk});
    profile.endOfFileAnswers9000 = true;
  } else if (name == "egk") {
    profile.atr = Hex("3B 9F 96 81 B1 FE 45 1F 07 00 64 05 1E B2 03 31 B1 73 96 21 C0 05 90 00 45");
    // Appended at the end, which keeps the SigG DF at the index "egk-qes" uses.
    profile.masterFile.children.push_back(CardFile::Dedicated(
        0x1F20, std::string(kEgkAid),
        {CardFile::Transparent(kSigGCertificate, ReadFile(pkiDir + "/card.der"))}));
  } else {
    throw std::invalid_argument("no card profile named " + std::string(name));
  }
  return profile;
}

// The hook returns true once it has set the answer and false, with answer untouched, for a command
// it does not handle. Names without special commands get an empty hook; an unknown name does not
// throw here.
CardEngine::CommandHook FamilyCommandHook(std::string_view name) {
  if (name == "egk" || name == "egk-qes") {
    return [](CardEngine&, const std::string& apdu, std::string& answer) {
      // The cast matters where char is signed: byte 80 would otherwise compare as -128 and never
      // equal 0x80.
      const auto at = [&](std::size_t i) { return static_cast<unsigned char>(apdu[i]); };
      // Guards at(0) to at(4) in the conditions below.
      if (apdu.size() < 5) return false;
      if (at(0) == 0x80 && at(1) == 0x20) {
        answer = Hex("6E 00");
      } else if (at(0) == 0x00 && at(1) == 0xB2 && at(3) == 0x84) {
        // P1 counts records from 1, so P1 01 answers kEgkVersions[0]. P1 00 and numbers past the
        // table answer 6A 83, and the range test keeps the index valid.
        answer = at(2) >= 1 && at(2) <= std::size(kEgkVersions)
                     ? Hex(kEgkVersions[at(2) - 1]) + Hex("90 00")
                     : Hex("6A 83");
      } else if (apdu.compare(0, 4, Hex("00 2A 80 86")) == 0 &&
                 apdu.size() > (at(4) == 0 ? 7u : 5u) && at(at(4) == 0 ? 7 : 5) == 0x00) {
        // Refuses a decipher whose first data byte, the padding indicator, is 00. That byte is at
        // offset 5, or at 7 when a zero fifth byte announces a two-byte extended length.
        answer = Hex("6A 80");
      } else {
        return false;
      }
      return true;
    };
  }
  if (name == "netkey" || name == "netkey-transport") return NetKeyCommandHook(name != "netkey");
  if (name != "tcos3" && name != "tcos3-nks") return {};
  // TCOS 3 signs the hash alone: the card puts it into its DigestInfo and pads it (card.key's
  // 256-byte modulus).
  return [](CardEngine& engine, const std::string& apdu, std::string& answer) {
    if (apdu.size() < 6 || apdu.compare(0, 4, Hex("00 2A 9E 9A")) != 0) return false;
    const std::size_t n = static_cast<unsigned char>(apdu[4]);
    const char* prefix = DigestInfoPrefix(n);
    // Lengths other than 20 and 32, such as a ready 51-byte DigestInfo, and truncated data are
    // left unhandled.
    if (!prefix || apdu.size() < 5 + n) return false;
    const std::string info = Hex(prefix) + apdu.substr(5, n);
    // PKCS#1 type 1 padding to 256 bytes. With SHA-256, info is 19 + 32 = 51 bytes, so 202 bytes
    // FF go in: 2 + 202 + 1 + 51 = 256.
    std::string block = Hex("00 01") + std::string(256 - 3 - info.size(), '\xFF') + '\0' + info;
    const std::uint8_t key = engine.CurrentSignatureKey();
    // Falls back to key 84 when the engine reports no current key (0). The result is the whole
    // answer: no status word is added here.
    answer = engine.RawKeyOperation(key ? key : kSigGKey, block);
    return true;
  };
}

}  // namespace qem::cardsim
