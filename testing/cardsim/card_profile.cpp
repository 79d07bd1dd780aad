// The base profile and the profile table.
#include "testing/cardsim/card_profile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "testing/attribute_certificate.h"
#include "testing/bytes.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/pkcs15_profiles.h"
#include "testing/cardsim/second_family_profiles.h"

namespace qem::cardsim {
namespace {

using qem::testing::Hex;
using qem::testing::Tlv;

// Binary mode keeps the DER bytes as they are on disk. A file that cannot be opened throws, so no
// profile is built with a missing certificate; an empty file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("card profile: cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// T=1 ATR with historical bytes and the check byte TCK (XOR of T0 to the last byte).
std::string AtrWithHistory(std::string_view history) {
  // T0 holds the number of historical bytes in its low four bits, so history may have at most 15
  // characters; 16 would spill into the bits that announce interface bytes. "QuillboxSC" has 10,
  // which gives 3B 8A 80 01, the ten characters and TCK.
  std::string atr = Hex("3B");
  atr.push_back(static_cast<char>(0x80 | history.size()));  // TD1 follows, K historical bytes
  atr += Hex("80 01");                                      // TD1: TD2 follows; TD2: T=1
  atr.append(history);
  unsigned char check = 0;
  // The loop starts at 1 because TS (3B) is not covered by the check byte. With TCK appended, the
  // XOR from T0 to the end is 0.
  for (std::size_t i = 1; i < atr.size(); ++i) check ^= static_cast<unsigned char>(atr[i]);
  atr.push_back(static_cast<char>(check));
  return atr;
}

std::string Sequence(std::string_view content) { return Tlv(0x30, content); }

// A PKCS#15 Path: OCTET STRING path, then index and [0] length when given.
std::string Path(std::string_view path, int index = -1, int length = -1) {
  // -1 means absent for index and length, because 0 is a real index that has to be encoded.
  std::string content = Tlv(0x04, path);
  // Big-endian content of an INTEGER for v >= 0; a negative v would never shift down to 0, which
  // is why the calls below test for >= 0 first. The do-while gives 0 its one byte.
  auto integer = [](int v) {
    std::string bytes;
    do {
      bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
      v >>= 8;
    } while (v);
    // A first byte of 80 or more would read as negative, so it gets a leading 00: 200 becomes 00
    // C8, while 1200 stays 04 B0.
    if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
    return bytes;
  };
  if (index >= 0) content += Tlv(0x02, integer(index));
  if (length >= 0) content += Tlv(0x80, integer(length));
  return Sequence(content);
}

std::string SigGDirectory() {
  // The values under tag 80 are command headers: 00 20 is VERIFY and 00 24 CHANGE REFERENCE DATA,
  // with the PIN reference as the last byte. 5F 2F 02 80 00 is already a complete data object with
  // a two-byte tag, so it is appended without Tlv.
  const std::string pins = Tlv(0x80, Hex("00 20 00 81")) + Tlv(0x80, Hex("00 20 00 01")) +
                           Tlv(0x80, Hex("00 24 00 81")) + Hex("5F 2F 02 80 00");
  const std::string certificates = Tlv(0x80, Hex("00 20 00 81")) + Tlv(0x85, Hex("C0 00"));
  return Tlv(0xA0, pins) + Tlv(0xA4, certificates);
}

// Appends the PKCS#15 files to app in place. The objects refer to each other by id: authId 01 in
// the certificate and key entries leads to the PIN entry with id 01, and id 45 pairs the first
// certificate with the private key.
std::string Pkcs15Files(CardFile& app, const std::string& certificate) {
  // An absolute path from the MF. It holds only while app is the DF 5015 directly below the MF and
  // the certificate is stored as 4401 at the end of this function.
  const std::string certificatePath = Hex("3F00 5015 4401");
  const std::string common =
      Sequence(Tlv(0x0C, "Max Mustermann") + Tlv(0x03, Hex("06 40")) + Tlv(0x04, Hex("01")));
  // The path carries index 0 and the certificate's real size, so the entry follows whatever
  // certificate file is passed in.
  const std::string good =
      Sequence(common + Sequence(Tlv(0x04, Hex("45"))) +
               Tlv(0xA1, Sequence(Path(certificatePath, 0, static_cast<int>(certificate.size())))));
  // Index without length: refused, so the record is dropped.
  const std::string refused = Sequence(common + Sequence(Tlv(0x04, Hex("46"))) +
                                       Tlv(0xA1, Sequence(Path(certificatePath, 0))));
  // The outer SEQUENCE makes the whole file one TLV with both entries inside. Pkcs15StarcosProfile
  // writes its entries one after another without it, so a reader has to cope with both forms.
  const std::string cdf = Sequence(good + refused);  // wrapped in one SEQUENCE

  // Key reference 85 is written 00 85, since a lone 85 would be a negative INTEGER. 08 00 is the
  // modulus length, 2048 bits. The path names the DF that holds the key, not a file.
  const std::string prkdf = Sequence(
      Sequence(Tlv(0x0C, "Signaturschluessel") + Tlv(0x03, Hex("07 80")) + Tlv(0x04, Hex("01"))) +
      Sequence(Tlv(0x04, Hex("45")) + Tlv(0x03, Hex("06 40")) + Tlv(0x02, Hex("00 85"))) +
      Tlv(0xA1, Sequence(Sequence(Tlv(0x04, Hex("3F00 5015"))) + Tlv(0x02, Hex("08 00")))));
  // The three INTEGERs are minimum, stored and maximum length: 6 to 8 characters, stored in 8. Tag
  // 80 is the PIN reference 01 and FF the pad byte, so a six-digit PIN is followed by FF FF.
  const std::string aodf = Sequence(
      Sequence(Tlv(0x0C, "globale PIN") + Tlv(0x03, Hex("06 C0"))) +
      Sequence(Tlv(0x04, Hex("01"))) +
      Tlv(0xA1, Sequence(Tlv(0x03, Hex("02 CC")) + Tlv(0x0A, Hex("01")) + Tlv(0x02, Hex("06")) +
                         Tlv(0x02, Hex("08")) + Tlv(0x02, Hex("08")) + Tlv(0x80, Hex("01")) +
                         Tlv(0x04, Hex("FF")))));
  // The tag tells the kind of directory: A0 private keys, A4 certificates, A8 authentication
  // objects. The two-byte paths are relative to the application's DF, and without index and length
  // they mean the whole file.
  const std::string odf =
      Tlv(0xA0, Path(Hex("44 00"))) + Tlv(0xA4, Path(Hex("44 03"))) + Tlv(0xA8, Path(Hex("44 08")));
  // The label under tag 80 ends in three blanks, which a reader has to strip before comparing or
  // showing it.
  const std::string tokenInfo = Sequence(
      Tlv(0x02, Hex("00")) + Tlv(0x04, Hex("00 00 00 00 00 00 01 23")) + Tlv(0x0C, "Quillbox") +
      Tlv(0x80, "Quillbox Test Card   ") + Tlv(0x03, Hex("04 10")));

  // The ids from here on have to agree with the paths written into the ODF and the certificate
  // entries above; nothing checks that they do.
  app.children.push_back(CardFile::Transparent(0x5031, odf));
  app.children.push_back(CardFile::Transparent(0x5032, tokenInfo));
  app.children.push_back(CardFile::Transparent(0x4400, prkdf));
  app.children.push_back(CardFile::Transparent(0x4403, cdf));
  app.children.push_back(CardFile::Transparent(0x4408, aodf));
  app.children.push_back(CardFile::Transparent(0x4401, certificate));
  return cdf;
}

}  // namespace

// An empty aid makes a DF without a name, as the MF is, to be reached by file id or path.
CardFile CardFile::Dedicated(std::uint16_t fid, std::string aid, std::vector<CardFile> children) {
  CardFile file;
  file.kind = Kind::Dedicated;
  file.fid = fid;
  file.aid = std::move(aid);
  file.children = std::move(children);
  return file;
}

// kind is not set here, so this depends on CardFile's default kind being the transparent one.
CardFile CardFile::Transparent(std::uint16_t fid, std::string data) {
  CardFile file;
  file.fid = fid;
  file.data = std::move(data);
  return file;
}

CardFile CardFile::Records(std::uint16_t fid, std::vector<std::string> records) {
  CardFile file;
  file.kind = Kind::Records;
  file.fid = fid;
  file.records = std::move(records);
  return file;
}

// Certificates are read now, so a missing one throws here. Of the private keys only the path is
// stored, so a missing key file goes unnoticed at this point.
CardProfile BaseProfile(const std::string& pkiDir) {
  CardProfile profile;
  profile.name = "base";
  profile.atr = AtrWithHistory("QuillboxSC");

  // Each byte is its own offset modulo 256: byte 255 is FF, byte 256 is 00 again and byte 299, the
  // last, is 2B. At 300 bytes the file needs more than one READ BINARY with a short Le, and a read
  // from a wrong offset shows in the data.
  std::string counting(300, '\0');
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i & 0xFF);
  // The header announces 01F4 = 500 content bytes, so the file is 4 + 500 = 504 bytes long and a
  // reader can learn its size from the first four. The content is only a pattern (A5, A4, A7,
  // ...), not nested DER.
  std::string der504 = Hex("30 82 01 F4");
  for (int i = 0; i < 500; ++i) der504.push_back(static_cast<char>(0xA5 ^ (i & 0xFF)));

  CardFile sigg = CardFile::Dedicated(
      0x1FFF, std::string(kSigGAid),
      {CardFile::Transparent(kSigGDirectory, SigGDirectory()),
       CardFile::Transparent(kSigGCertificate, ReadFile(pkiDir + "/erika.der"))});
  // The DF is made empty and filled by the next call; both must come before it is moved into the
  // master file below.
  CardFile pkcs15 = CardFile::Dedicated(0x5015, std::string(kPkcs15Aid), {});
  Pkcs15Files(pkcs15, ReadFile(pkiDir + "/max.der"));

  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex(kBaseCardNumber))),
       CardFile::Transparent(kFile300, counting), CardFile::Transparent(kFileDer504, der504),
       std::move(sigg), std::move(pkcs15)});

  // The signature PIN and the global PIN name kPuk in their last field; the PUK's own entry has 0
  // there, as no other PIN unblocks it.
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, kPuk},
                  {kGlobalPin, std::string(kGlobalPinValue), 3, 3, kPuk},
                  {kPuk, std::string(kPukValue), 10, 10, 0}};
  // Each key must belong to the certificate in its application: erika.key to the erika.der of the
  // SigG DF, max.key to the max.der of the PKCS#15 DF. Otherwise signatures do not verify against
  // the certificate read from the card.
  profile.keys = {{kSigGKey, pkiDir + "/erika.key", kSigGPin},
                  {kPkcs15Key, pkiDir + "/max.key", kGlobalPin}};
  return profile;
}

// Has to agree with the ATR table in StarcosProfile. A name that is only here makes StarcosProfile
// throw; a row that is only there cannot be reached through ProfileByName.
std::vector<std::string> StarcosProfileNames() {
  return {"starcos35", "starcos35-signtrust", "starcos35-bnotk", "starcos34",
          "starcos32", "starcos3",            "spk23"};
}

// Other profiles start from this one and change it by position: the MF's child 0 must stay the
// serial number file, child 1 the SigG DF, and that DF's child 0 the certificate. New files go
// behind these.
CardProfile StarcosProfile(std::string_view name, const std::string& pkiDir) {
  // The ATRs the card-OS modules recognise their cards by.
  static const struct {
    const char* name;
    // The whole ATR with its check byte, so nothing is computed or appended, unlike in
    // AtrWithHistory.
    const char* atr;
  } kAtrs[] = {
      {"starcos35", "3B D9 96 FF 81 31 FE 45 80 31 B8 73 86 01 E0 81 05 22"},
      {"starcos35-signtrust",
       "3B DD 96 FF 81 31 FE 45 80 59 53 69 67 6E 74 72 75 73 74 81 05 A5"},
      {"starcos35-bnotk",
       "3B DF 96 FF 81 31 FE 45 80 5B 44 45 2E 42 4E 4F 54 4B 31 30 30 81 05 A0"},
      {"starcos34", "3B D8 18 FF 81 B1 FE 45 1F 03 80 64 04 1A B4 03 81 05 61"},
      {"starcos32", "3B 9F 96 81 B1 FE 45 1F 07 00 64 05 1E B2 00 31 B0 73 96 21 DB 05 90 00 5C"},
      {"starcos3", "3B BB 18 00 C0 10 31 FE 45 80 67 04 12 B0 03 04 00 10 81 05 2B"},
      {"spk23", "3B B7 94 00 81 31 FE 65 53 50 4B 32 33 90 00 D1"},
  };
  CardProfile profile;
  for (const auto& entry : kAtrs)
    if (name == entry.name) profile.atr = Hex(entry.atr);
  // No row has an empty ATR, so an empty one means that no name matched. The throw comes before
  // any certificate is read.
  if (profile.atr.empty()) throw std::invalid_argument("no card profile named " + std::string(name));
  profile.name = std::string(name);
  profile.starcos = true;
  // Must be a reference in profile.keys. A profile that replaces the key list therefore sets this
  // again.
  profile.defaultKey = kSigGKey;
  CardFile sigg = CardFile::Dedicated(
      0x1FFF, std::string(kSigGAid),
      {CardFile::Transparent(kSigGCertificate, ReadFile(pkiDir + "/card.der"))});
  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex(kStarcosCardNumber))), std::move(sigg)});
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, kPuk},
                  {kPuk, std::string(kPukValue), 10, 10, 0}};
  profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin}};
  return profile;
}

// Takes the ATR, the serial number file and the SigG DF of starcos35-bnotk, then adds two
// applications and replaces the PINs and keys altogether.
CardProfile NotaryProfile(const std::string& pkiDir) {
  CardProfile profile = StarcosProfile("starcos35-bnotk", pkiDir);
  profile.name = "notary";
  profile.dataObjects = {{0x9F67, Hex("02 00 00 09 00 01")}};
  // The holder of the attribute certificate: card.der's issuer (ca1) and serial number (30 99).
  const std::string issuer = Sequence(
      Tlv(0x31, Sequence(Tlv(0x06, Hex("55 04 06")) + Tlv(0x13, "DE"))) +
      Tlv(0x31, Sequence(Tlv(0x06, Hex("55 04 0A")) + Tlv(0x0C, "Quillbox Test"))) +
      Tlv(0x31, Sequence(Tlv(0x06, Hex("55 04 03")) + Tlv(0x0C, "Quillbox Test Qualified CA 1"))));
  // The holder is identified by issuer and serial number, so both must equal those in card.der
  // byte for byte. When card.der is issued anew with other values, change them here too. The
  // serial number is passed as a finished INTEGER, not as bare bytes.
  const std::string attribute =
      qem::testing::AttributeCertificate(issuer, Tlv(0x02, Hex("30 99")), Hex("01"));
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F01, std::string(kEsignAid),
      {CardFile::Transparent(0xC001, ReadFile(pkiDir + "/card.der")),
       CardFile::Transparent(0xC002, ReadFile(pkiDir + "/erika.der")),
       CardFile::Transparent(0xC011, ReadFile(pkiDir + "/ca1.der")),
       CardFile::Transparent(0xC012, ReadFile(pkiDir + "/root_rsa.der")),
       CardFile::Transparent(0xC013, attribute)}));
  // C001 exists in this DF and in 1F01 with different content (tsa.der here, card.der there), so a
  // file id means something only together with its DF.
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F02, std::string(kNotarySecondAid),
      {CardFile::Transparent(0xC003, ReadFile(pkiDir + "/max.der")),
       CardFile::Transparent(0xC001, ReadFile(pkiDir + "/tsa.der"))}));
  // The assignment drops the list of StarcosProfile, PUK included; the 0 in the last field of both
  // entries goes with that, as there is no PUK left to name.
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0},
                  {kNotaryEncryptionPin, std::string(kNotaryEncryptionPinValue), 3, 3, 0}};
  // Keys and certificates pair up by file name: 04 with C001 and 05 with C002 in 1F01, 02 with
  // C003 in 1F02. Key 02 has its own PIN, so verifying the signature PIN does not open it.
  profile.keys = {{0x04, pkiDir + "/card.key", kSigGPin},
                  {0x05, pkiDir + "/erika.key", kSigGPin},
                  {0x02, pkiDir + "/max.key", kNotaryEncryptionPin}};
  profile.defaultKey = 0x04;
  return profile;
}

CardProfile Pkcs15StarcosProfile(const std::string& pkiDir) {
  CardProfile profile = StarcosProfile("starcos3", pkiDir);
  profile.name = "pkcs15-starcos3";
  // id and path are hex text, the label is plain text. The entry has no authId, since certificates
  // are read without a PIN, and the path has no index or length, so it means the whole file.
  const auto certificateObject = [](std::string_view label, std::string_view id,
                                    std::string_view path) {
    return Sequence(Sequence(Tlv(0x0C, label)) + Sequence(Tlv(0x04, Hex(id))) +
                    Tlv(0xA1, Sequence(Path(Hex(path)))));
  };
  // Id 45 is also the id of the private key below. Id 46 has no key entry, so the second
  // certificate can be read but no key belongs to it.
  const std::string cdf = certificateObject("Signaturzertifikat", "45", "3F00 5015 4401") +
                          certificateObject("Zweites Zertifikat", "46", "3F00 5015 4402");
  // The issuer and the root go into directories of their own, which the ODF lists under A5
  // (trusted certificates) and A6 (useful certificates), not among the card's own under A4.
  const std::string trusted = certificateObject("Aussteller", "50", "3F00 5015 4410");
  const std::string useful = certificateObject("Wurzel", "51", "3F00 5015 4411");
  // Key 45: usage sign and nonRepudiation, reference 81; RSA 2048 with key information 00.
  const std::string prkdf = Sequence(
      Sequence(Tlv(0x0C, "Signaturschluessel") + Tlv(0x03, Hex("07 80")) + Tlv(0x04, Hex("01"))) +
      Sequence(Tlv(0x04, Hex("45")) + Tlv(0x03, Hex("06 40")) + Tlv(0x02, Hex("00 81"))) +
      Tlv(0xA1, Sequence(Sequence(Tlv(0x04, Hex("3F00 5015"))) + Tlv(0x02, Hex("08 00")) +
                         Tlv(0x02, Hex("00")))));
  // unblock is the id of the object that unblocks this PIN, not a PIN reference; 0 leaves it out.
  // An empty path leaves out the DF in which the PIN is to be verified.
  const auto pinObject = [](std::string_view label, std::uint8_t id, std::uint8_t unblock,
                            std::uint8_t reference, std::string_view path) {
    std::string common = Tlv(0x0C, label) + Tlv(0x03, Hex("06 C0"));
    if (unblock) common += Tlv(0x04, std::string(1, static_cast<char>(unblock)));
    std::string attributes = Tlv(0x03, Hex("02 CC")) + Tlv(0x0A, Hex("01")) + Tlv(0x02, Hex("06")) +
                             Tlv(0x02, Hex("08")) + Tlv(0x02, Hex("08")) +
                             Tlv(0x80, std::string(1, static_cast<char>(reference))) +
                             Tlv(0x04, Hex("FF"));
    if (!path.empty()) attributes += Sequence(Tlv(0x04, Hex(path)));
    return Sequence(Sequence(common) + Sequence(Tlv(0x04, std::string(1, static_cast<char>(id)))) +
                    Tlv(0xA1, Sequence(attributes)));
  };
  // The global PIN's unblock id 02 leads to the PUK entry that follows, and the key's authId 01
  // leads to the global PIN.
  std::string aodf = pinObject("globale PIN", 0x01, 0x02, 0x01, "3F00 5015") +
                     pinObject("PUK", 0x02, 0, 0x02, "3F00");
  // Fifteen more entries, ids 03 to 11 hex. The label counts in decimal and the reference is 0D +
  // id: the first is "PIN 3" with reference 10, the last "PIN 17" with 1E. At 46 or 47 bytes each
  // they add 698 bytes, so the file does not fit one READ BINARY of 256 bytes.
  for (std::uint8_t id = 0x03; id <= 0x11; ++id)
    aodf += pinObject("PIN " + std::to_string(id), id, 0, static_cast<std::uint8_t>(0x0D + id), "");
  const std::string odf = Tlv(0xA0, Path(Hex("44 00"))) + Tlv(0xA4, Path(Hex("44 03"))) +
                          Tlv(0xA5, Path(Hex("44 04"))) + Tlv(0xA6, Path(Hex("44 05"))) +
                          Tlv(0xA8, Path(Hex("44 08")));
  const std::string tokenInfo =
      Sequence(Tlv(0x02, Hex("00")) + Tlv(0x04, Hex("00 00 00 00 00 00 04 56")) +
               Tlv(0x0C, "Quillbox") + Tlv(0x80, std::string(kPkcs15CardLabel) + "   ") +
               Tlv(0x03, Hex("04 10")));
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x5015, std::string(kPkcs15Aid),
      {CardFile::Transparent(0x5031, odf), CardFile::Transparent(0x5032, tokenInfo),
       CardFile::Transparent(0x4400, prkdf), CardFile::Transparent(0x4403, cdf),
       CardFile::Transparent(0x4404, trusted), CardFile::Transparent(0x4405, useful),
       CardFile::Transparent(0x4408, aodf),
       CardFile::Transparent(0x4401, ReadFile(pkiDir + "/card.der")),
       CardFile::Transparent(0x4402, ReadFile(pkiDir + "/erika.der")),
       CardFile::Transparent(0x4410, ReadFile(pkiDir + "/ca1.der")),
       CardFile::Transparent(0x4411, ReadFile(pkiDir + "/root_rsa.der"))}));
  profile.pins = {{kGlobalPin, std::string(kGlobalPinValue), 3, 3, kPuk},
                  {kPuk, std::string(kPukValue), 10, 10, 0}};
  // The reference must be the 81 that the private key entry above announces, and the PIN the one
  // its authId leads to.
  profile.keys = {{0x81, pkiDir + "/card.key", kGlobalPin}};
  profile.defaultKey = 0x81;
  return profile;
}

CardProfile EidProfile(const std::string& pkiDir) {
  CardProfile profile;
  profile.name = "eid";
  profile.atr = AtrWithHistory("QuillboxID");
  // EF.CardAccess: SecurityInfos with a PACE entry and the CardInfoLocator.
  const std::string pace =
      Sequence(Tlv(0x06, Hex("04 00 7F 00 07 02 02 04 02 02")) + Tlv(0x02, Hex("02")));
  const std::string cardInfo = Sequence(Tlv(0x06, Hex("04 00 7F 00 07 02 02 06")) +
                                        Tlv(0x16, std::string(kEidCardInfo)));
  // 256 bytes, so that READ BINARY with Le 00 reads it whole with 9000.
  std::string access = Tlv(0x31, pace + cardInfo);
  // Pads with zeros behind the SET, so a reader has to stop at the SET's own length. resize would
  // also cut a longer value, so both entries and their header must stay within 256 bytes.
  access.resize(256, '\0');
  CardFile cardAccess = CardFile::Transparent(0x011C, access);
  // Lets READ BINARY with P1 9C (80 | 1C) read the file without a SELECT while the MF is current.
  // It has to be set before the file is moved into the master file.
  cardAccess.shortId = 0x1C;
  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {std::move(cardAccess),
       CardFile::Dedicated(0x1F01, std::string(kEsignAid),
                           {CardFile::Transparent(0xC001, ReadFile(pkiDir + "/card.der"))})});
  profile.pins = {{kSigGPin, std::string(kSigGPinValue), 3, 3, 0}};
  profile.keys = {{kSigGKey, pkiDir + "/card.key", kSigGPin}};
  // There is only one key, so the implicit signature key and the default key below are the same.
  profile.implicitSignatureKey = kSigGKey;
  profile.starcos = true;  // PIN blocks
  profile.defaultKey = kSigGKey;
  return profile;
}

CardProfile HealthProfessionalProfile(const std::string& pkiDir) {
  CardProfile profile = StarcosProfile("starcos35", pkiDir);
  profile.name = "hba";
  // This application has only its AID at first; the loop below gives it the PIN file.
  profile.masterFile.children.push_back(
      CardFile::Dedicated(0x1F11, Hex("D2 76 00 01 46 02"), {}));
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F12, Hex("D2 76 00 00 40 02"),
      {CardFile::Transparent(kSigGCertificate, ReadFile(pkiDir + "/card.der"))}));
  // The PIN file is found from the MF and from each application (SELECT by id is DF-relative).
  for (CardFile& df : profile.masterFile.children)
    if (df.kind == CardFile::Kind::Dedicated) df.children.push_back(HealthPinFile());
  // Added after the loop, because appending to the vector while the loop walks it could invalidate
  // its iterators. Each call makes a separate file, so a write to one copy does not show in the
  // others.
  profile.masterFile.children.push_back(HealthPinFile());
  return profile;
}

// Builds on the hba profile and edits its files by position, so it depends on the order in which
// StarcosProfile and HealthProfessionalProfile add them.
CardProfile HealthProfessionalSignatureProfile(const std::string& pkiDir) {
  CardProfile profile = HealthProfessionalProfile(pkiDir);
  profile.name = "hba-qes";
  profile.atr = Hex("3B 9F 96 81 B1 FE 45 1F 07 00 64 05 1E B2 07 31 B1 73 96 21 DB 05 90 00 5A");
  // Certificates in files of whole 256-byte pages, padded behind the DER.
  const auto paged = [&](const char* name) {
    std::string data = ReadFile(pkiDir + "/" + name);
    // Rounds up to a multiple of 256 by integer division: 1200 bytes give 1455 / 256 = 5 pages,
    // 1280 bytes, while 1024 stays 1024. The certificate's real length is then only in its DER
    // header.
    data.resize((data.size() + 255) / 256 * 256, '\0');
    return data;
  };
  const auto shortFile = [](std::uint16_t fid, std::uint8_t shortId, std::string data) {
    CardFile file = CardFile::Transparent(fid, std::move(data));
    file.shortId = shortId;
    return file;
  };
  profile.masterFile.children[0].data = Tlv(0x5A, Hex(kHealthCardNumber));
  // A reference into masterFile.children: the push_back of the eSign DF below may move the
  // elements, so every change through sigg has to come before it.
  CardFile& sigg = profile.masterFile.children[1];
  // Replaces the unpadded certificate under the same file id, so SELECT finds the padded one, and
  // short id 10 also allows a read with P1 90.
  sigg.children[0] = shortFile(kSigGCertificate, 0x10, paged("card.der"));
  sigg.children.push_back(CardFile::Records(0x0015, {Hex("7B 06 A4 04 9F 22 01 05")}));
  sigg.children.push_back(CardFile::Transparent(0xC001, ReadFile(pkiDir + "/erika_ac1.der")));
  sigg.children.push_back(CardFile::Transparent(0xC002, ReadFile(pkiDir + "/erika_ac2.der")));
  // Only the first two files have short ids and page padding. The short ids do not follow the file
  // order: C200 has 02 and C201 has 01.
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1F13, std::string(kEsignAid),
      {shortFile(0xC200, 0x02, paged("card_auth.der")),
       shortFile(0xC201, 0x01, paged("erika_enc.der")),
       CardFile::Transparent(0xC500, ReadFile(pkiDir + "/max.der"))}));
  profile.pins.push_back({kGlobalPin, std::string(kGlobalPinValue), 3, 3, kPuk});
  return profile;
}

CardProfile TrustCentreProfile(const std::string& pkiDir, std::string_view variant) {
  CardProfile profile = StarcosProfile("starcos34", pkiDir);
  profile.name = "starcos34-dd3";
  // variant gives two hex digits of the card number and must have exactly two. "04" makes 92 76 00
  // 32 10 40 00 01: its first digit completes the byte 1x, its second starts the byte x0.
  profile.masterFile.children[0].data =
      Tlv(0x5A, Hex("92 76 00 32 1" + std::string(variant.substr(0, 1)) + " " +
                    std::string(variant.substr(1, 1)) + "0 00 01"));
  const auto file = [&](std::uint16_t fid, const char* name) {
    return CardFile::Transparent(fid, ReadFile(pkiDir + "/" + name));
  };
  // Two runs of three: C100 to C102 and C103 to C105 each hold a card certificate followed by the
  // same CA and root. The DF has no AID, so it is selected by id or path.
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x1501, "",
      {file(0xC100, "card.der"), file(0xC101, "ca1.der"), file(0xC102, "root_rsa.der"),
       file(0xC103, "erika.der"), file(0xC104, "ca1.der"), file(0xC105, "root_rsa.der")}));
  profile.masterFile.children.push_back(CardFile::Dedicated(0x1F01, std::string(kEsignAid), {}));
  profile.pins.push_back({kGlobalPin, std::string(kGlobalPinValue), 3, 3, kPuk});
  // The two keys are under different PINs, so verifying one PIN leaves the other key closed.
  profile.keys = {{0x81, pkiDir + "/card.key", kGlobalPin}, {0x84, pkiDir + "/erika.key", kSigGPin}};
  // 0 is the reference of neither key, so there is no default to fall back on.
  profile.defaultKey = 0;
  return profile;
}

CardProfile SeccosProfile(const std::string& pkiDir) {
  CardProfile profile = StarcosProfile("starcos35", pkiDir);
  profile.name = "seccos";
  // 3B EF: TB1 TC1 TD1, 15 historical bytes; TD1 81 and TD2 31: T=1 with TA3 TB3 ("E").
  std::string atr = Hex("3B EF 00 FF 81 31 FE 45") + "ecQuillbox SCOS";
  unsigned char check = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) check ^= static_cast<unsigned char>(atr[i]);
  atr.push_back(static_cast<char>(check));
  profile.atr = atr;
  return profile;
}

CardProfile SeccosSignatureProfile(const std::string& pkiDir) {
  CardProfile profile = SeccosProfile(pkiDir);
  profile.name = "seccos-sigg";
  // T0 is FF: all four interface bytes follow, and 15 historical bytes from 65 63 on. The text
  // leaves out TCK, which the loop computes over these bytes; it must run after this assignment.
  profile.atr = Hex("3B FF 18 00 FF 81 31 FE 45 65 63 11 08 50 00 00 00 00 00 00 00 00 06 00");
  unsigned char check = 0;
  for (std::size_t i = 1; i < profile.atr.size(); ++i)
    check ^= static_cast<unsigned char>(profile.atr[i]);
  profile.atr.push_back(static_cast<char>(check));
  profile.masterFile.children[0].data = Tlv(0x5A, Hex(kSeccosCardNumber));
  // The reference stays valid to the end, because from here on only the DF's own children grow,
  // not those of the MF.
  CardFile& sigg = profile.masterFile.children[1];
  // PIN 81's template with its usage (5F2F 80 11: one signature), then the certificate files.
  const std::string directory =
      Tlv(0xA0, Tlv(0x80, Hex("00 20 00 81")) + Hex("5F 2F 02 80 11")) +
      Tlv(0xA4, Tlv(0x86, Hex("C0 00")) + Tlv(0x86, Hex("C0 01")) + Tlv(0x86, Hex("C5 00")));
  sigg.children.push_back(CardFile::Transparent(kSigGDirectory, directory));
  sigg.children.push_back(CardFile::Transparent(0xC001, ReadFile(pkiDir + "/ca1.der")));
  sigg.children.push_back(CardFile::Transparent(0xC500, ReadFile(pkiDir + "/card_auth.der")));
  sigg.children.push_back(CardFile::Transparent(0xB000, ReadFile(pkiDir + "/root_rsa.der")));
  // The second key: the card's key under PIN 03, which takes the signature PIN's value.
  profile.pins.push_back({0x03, std::string(kSigGPinValue), 3, 3, 0});
  // The same private key as the first entry under another reference, so signatures of either key
  // verify against card.der.
  profile.keys.push_back({0x82, pkiDir + "/card.key", 0x03});
  return profile;
}

// Builds the profile anew on each call and reads only the files that this profile needs. Names are
// compared exactly, case included. pkiDir is given without a trailing slash, as the file names are
// appended with one.
CardProfile ProfileByName(std::string_view name, const std::string& pkiDir) {
  if (name == "seccos") return SeccosProfile(pkiDir);
  if (name == "seccos-sigg") return SeccosSignatureProfile(pkiDir);
  if (name == "hba-qes") return HealthProfessionalSignatureProfile(pkiDir);
  if (name == "starcos34-dd3") return TrustCentreProfile(pkiDir, "04");
  if (name == "eid") return EidProfile(pkiDir);
  if (name == "hba") return HealthProfessionalProfile(pkiDir);
  if (name == "base") return BaseProfile(pkiDir);
  if (name == "notary") return NotaryProfile(pkiDir);
  if (name == "pkcs15-starcos3") return Pkcs15StarcosProfile(pkiDir);
  if (name == "spk23-p15") return QuorelProfile(pkiDir, QuorelTables(pkiDir));
  if (name == "office-id") return OfficeProfile(pkiDir, OfficeTables(pkiDir));
  if (name == "cardos-m44-office") return OfficeCardOsProfile(pkiDir, OfficeTables(pkiDir));
  if (name == "spk23-sigg") return Spk23SigGProfile(pkiDir);
  if (name == "medisign-starcos3") return MedisignStarcosProfile(pkiDir, kMedisignNumber);
  // The lists come after the fixed names, so a name that is also compared above would never get
  // here.
  for (const std::string& starcos : StarcosProfileNames())
    if (name == starcos) return StarcosProfile(name, pkiDir);
  for (const std::string& family : FamilyProfileNames())
    if (name == family) return FamilyProfile(name, pkiDir);
  // An unknown name throws instead of falling back to the base card, so a mistyped name cannot run
  // a test against the wrong profile.
  throw std::invalid_argument("no card profile named " + std::string(name));
}

}  // namespace qem::cardsim
