// The PKCS#15 cards of the second family (pkcs15_profiles.h).
#include "testing/cardsim/pkcs15_profiles.h"

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "testing/bytes.h"
#include "testing/cardsim/family_profiles.h"

namespace qem::cardsim {
namespace {

using qem::testing::Hex;
using qem::testing::Tlv;

// Encodes tables of PIN, key and certificate objects as the DER directory files of a PKCS#15
// application and hangs them, with the certificate files, into simulated cards. Work runs in two
// stages: a Tables function reads the certificates from pkiDir, then a Profile function takes the
// tables, which a caller may have changed, and adds Pkcs15Application's DF to a master file. The
// tables only describe the card; the PINs and keys it works with are set separately in the
// profile, so references have to agree in both places.
std::string ReadPkiFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("card profile: cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Seq(std::string_view content) { return Tlv(0x30, content); }

// Gives the shortest DER INTEGER. The loop runs once even for 0 (02 01 00), and a set top bit gets
// a leading zero byte so that the number stays positive: 200 becomes 02 02 00 C8, 2048 becomes 02
// 02 08 00. v must not be negative, because the loop ends only when shifting has brought it to
// zero.
std::string Integer(int v) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
    v >>= 8;
  } while (v);
  if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
  return Tlv(0x02, bytes);
}

std::string Byte(std::uint8_t b) { return std::string(1, static_cast<char>(b)); }

std::string PathObject(const std::string& hexPath, int index, int length) {
  std::string content = Tlv(0x04, Hex(hexPath));
  // substr(2) drops the INTEGER's tag and length byte so that the same value can go under tag 80:
  // a length of 900 is 02 02 03 84 and becomes 80 02 03 84. The two are written as a pair, so an
  // object with an index also needs a length that is not negative.
  if (index >= 0) content += Integer(index) + Tlv(0x80, Integer(length).substr(2));
  return Seq(content);
}

std::string PinObject(const Pkcs15PinObject& pin) {
  std::string common = Tlv(0x0C, pin.label) + Tlv(0x03, Hex("06 C0"));
  if (pin.unblock) common += Tlv(0x04, Byte(pin.unblock));
  std::string attributes = Tlv(0x03, Hex("02 CC")) + Tlv(0x0A, Byte(static_cast<std::uint8_t>(pin.type))) +
                           Integer(pin.minLength) + Integer(pin.storedLength) +
                           Integer(pin.maxLength);
  // PKCS#15 fixes the order of the optional fields. A reader tells them apart by tag: 80 for the
  // reference, a bare 04 for the pad character, a 04 inside a SEQUENCE for the path.
  if (!pin.reference.empty()) attributes += Tlv(0x80, pin.reference);
  if (pin.padChar >= 0) attributes += Tlv(0x04, Byte(static_cast<std::uint8_t>(pin.padChar)));
  if (!pin.path.empty()) attributes += Seq(Tlv(0x04, Hex(pin.path)));
  return Seq(Seq(common) + Seq(Tlv(0x04, Byte(pin.id))) + Tlv(0xA1, Seq(attributes)));
}

std::string CertificateObject(const Pkcs15CertificateObject& certificate) {
  return Seq(Seq(Tlv(0x0C, certificate.label)) + Seq(Tlv(0x04, Byte(certificate.id))) +
             Tlv(0xA1, Seq(PathObject(certificate.path, certificate.index, certificate.length))));
}

// Links the tables: id is shared with the certificate, authId is the id of the PIN object guarding
// the key. The reference is written as its one raw byte, so 0x84 gives 02 01 84, where Integer
// would give 02 02 00 84; a reader has to take it as unsigned.
std::string KeyObject(const Pkcs15KeyObject& key) {
  return Seq(Seq(Tlv(0x0C, "Schluessel") + Tlv(0x03, Hex("07 80")) + Tlv(0x04, Byte(key.authId))) +
             Seq(Tlv(0x04, Byte(key.id)) + Tlv(0x03, Hex("06 40")) + Tlv(0x02, Byte(key.reference))) +
             Tlv(0xA1, Seq(Seq(Tlv(0x04, Hex("3F00 5015"))) + Integer(2048))));
}

// The EF of a certificate's path: its last file id, the data at the object's index.
void PlaceFile(std::map<std::uint16_t, std::string>& files, const Pkcs15CertificateObject& c) {
  const std::string bytes = Hex(c.path);
  if (bytes.size() < 2) return;
  // Directories before the file id are ignored: 3F0050154413 and 50154413 both lead to 4413. The
  // casts keep bytes above 7F from being sign-extended into the id.
  const std::uint16_t fid = static_cast<std::uint16_t>(
      static_cast<unsigned char>(bytes[bytes.size() - 2]) << 8 |
      static_cast<unsigned char>(bytes[bytes.size() - 1]));
  std::string& file = files[fid];
  const std::size_t at = c.index > 0 ? static_cast<std::size_t>(c.index) : 0;
  // replace throws when it starts past the end, so the gap is filled first. Index 100 in a new
  // file gives 100 bytes of 5A and then the data; in a file that is already longer, the bytes
  // under the data are overwritten and the rest stays.
  if (file.size() < at) file.resize(at, '\x5A');
  file.replace(at, c.data.size(), c.data);
}

}  // namespace

CardFile Pkcs15Application(const Pkcs15Tables& tables) {
  std::string aodf, prkdf, cdf, trusted, useful;
  for (const auto& pin : tables.pins) aodf += PinObject(pin);
  for (const auto& key : tables.keys) prkdf += KeyObject(key);
  std::map<std::uint16_t, std::string> files;
  for (const auto& c : tables.certificates) cdf += CertificateObject(c), PlaceFile(files, c);
  for (const auto& c : tables.trusted) trusted += CertificateObject(c), PlaceFile(files, c);
  for (const auto& c : tables.useful) useful += CertificateObject(c), PlaceFile(files, c);
  const auto path = [](const char* fid) { return Seq(Tlv(0x04, Hex(fid))); };
  // The ids have to match the children below, as the tag tells a reader what the file holds: A0
  // private keys, A4 certificates, A5 trusted ones, A6 useful ones, A8 PINs.
  const std::string odf = Tlv(0xA0, path("4400")) + Tlv(0xA4, path("4403")) +
                          Tlv(0xA5, path("4404")) + Tlv(0xA6, path("4405")) +
                          Tlv(0xA8, path("4408"));
  const std::string tokenInfo =
      Seq(Tlv(0x02, Hex("00")) + Tlv(0x04, Hex("00 00 00 00 00 00 07 89")) +
          Tlv(0x0C, "Quillbox") + Tlv(0x80, tables.label + "  ") + Tlv(0x03, Hex("04 10")));
  std::vector<CardFile> children = {
      CardFile::Transparent(0x5031, odf),     CardFile::Transparent(0x5032, tokenInfo),
      CardFile::Transparent(0x4400, prkdf),   CardFile::Transparent(0x4403, cdf),
      CardFile::Transparent(0x4404, trusted), CardFile::Transparent(0x4405, useful),
      CardFile::Transparent(0x4408, aodf)};
  for (auto& [fid, data] : files) children.push_back(CardFile::Transparent(fid, data));
  return CardFile::Dedicated(0x5015, std::string(kPkcs15Aid), std::move(children));
}

Pkcs15Tables QuorelTables(const std::string& pkiDir) {
  const auto file = [&](const char* name) { return ReadPkiFile(pkiDir + "/" + name); };
  Pkcs15Tables tables;
  tables.label = std::string(kQuorelLabel);
  tables.pins = {{"User Pin", 0x01, 0x02, Hex("82"), 6, 8, 8, -1, "3F005015", 1},
                 {"SO Pin", 0x02, 0, Hex("83"), 8, 8, 8, -1, "3F00", 1},
                 {"Karten-PIN", 0x03, 0, Hex("81"), 6, 8, 8, -1, "", 1}};
  // The order is id, reference, authId. Traced for one key: certificate 0x47 finds key 0x47, whose
  // reference is 0x86 and whose PIN object 0x03 has reference 81; QuorelProfile therefore holds
  // key 0x86 under PIN 0x81.
  tables.keys = {{0x45, 0x84, 0x01}, {0x46, 0x85, 0x01}, {0x47, 0x86, 0x03}};
  tables.certificates = {{"Signatur", 0x45, "3F0050154411", -1, -1, file("card.der")},
                         {"Authentisierung", 0x46, "3F0050154412", -1, -1, file("card_auth.der")},
                         {"Verschluesselung", 0x47, "3F0050154413", -1, -1, file("erika_enc.der")},
                         {"Ohne Schluessel", 0x48, "3F0050154414", -1, -1, file("max.der")}};
  tables.trusted = {{"Aussteller", 0x50, "3F0050154420", -1, -1, file("ca1.der")}};
  tables.useful = {{"Wurzel", 0x51, "3F0050154421", -1, -1, file("root_rsa.der")}};
  return tables;
}

CardProfile QuorelProfile(const std::string& pkiDir, const Pkcs15Tables& tables) {
  CardProfile profile = StarcosProfile("spk23", pkiDir);
  profile.name = "spk23-p15";
  profile.masterFile.children.push_back(Pkcs15Application(tables));
  profile.pins = {{0x82, std::string(kSigGPinValue), 3, 3, 0x83},
                  {0x83, std::string(kPukValue), 10, 10, 0},
                  {0x81, std::string(kGlobalPinValue), 3, 3, 0}};
  profile.keys = {{0x84, pkiDir + "/card.key", 0x82},
                  {0x85, pkiDir + "/card.key", 0x82},
                  {0x86, pkiDir + "/erika_enc.key", 0x81}};
  profile.defaultKey = 0x84;
  return profile;
}

Pkcs15Tables OfficeTables(const std::string& pkiDir) {
  const auto file = [&](const char* name) { return ReadPkiFile(pkiDir + "/" + name); };
  Pkcs15Tables tables;
  tables.label = std::string(kOfficeLabel);
  tables.pins = {{"PUK", 0x01, 0, "", 8, 8, 8, -1, "3F005015", 1},
                 {"specific PIN for DS", 0x02, 0x01, Hex("02"), 6, 6, 8, 0xFF, "3F0050150100", 1},
                 {"basic", 0x03, 0, Hex("81"), 6, 8, 8, -1, "0100", 1}};
  tables.keys = {{0x45, 0x82, 0x02}, {0x46, 0x83, 0x02}, {0x47, 0x84, 0x01}};
  // Kept in a variable because its size is needed too: the object's length must equal the data
  // placed at index 100. A 900-byte certificate makes EF 4412 1000 bytes long.
  const std::string erika = file("erika.der");
  tables.certificates = {
      {"Authentisierung", 0x45, "3F0050154411", -1, -1, file("card_auth.der")},
      {"Signatur", 0x46, "4412", 100, static_cast<int>(erika.size()), erika},
      {"Verschluesselung", 0x47, "50154413", -1, -1, file("erika_enc.der")}};
  tables.trusted = {{"Aussteller", 0x50, "3F0050154420", -1, -1, file("ca1.der")}};
  return tables;
}

CardProfile OfficeProfile(const std::string& pkiDir, const Pkcs15Tables& tables, bool multicard) {
  CardProfile profile = FamilyProfile("pks", pkiDir);
  profile.name = "office-id";
  if (multicard) profile.atr = Hex(kMulticardAtr);
  profile.masterFile = CardFile::Dedicated(
      0x3F00, "",
      {CardFile::Transparent(kSerialFile, Tlv(0x5A, Hex("89 49 01 74 00 00 00 00 00 56"))),
       Pkcs15Application(tables)});
  // The DS PIN in its 8-byte field, as the kernel's VERIFY of "130_8_0" fills it with zeros.
  profile.pins = {{0x82, std::string(kSigGPinValue) + std::string(2, '\0'), 3, 3, 0x00},
                  {0x81, std::string(kGlobalPinValue), 3, 3, 0x00},
                  {0x00, std::string(kPukValue), 10, 10, 0}};
  profile.keys = {{0x82, pkiDir + "/card.key", 0x82},
                  {0x83, pkiDir + "/erika.key", 0x82},
                  {0x84, pkiDir + "/erika_enc.key", 0x81}};
  // The pks base has 84 as its implicit signature key, but in this key list 84 is erika_enc.key,
  // so the setting is cleared.
  profile.implicitSignatureKey = 0;
  return profile;
}

CardProfile OfficeCardOsProfile(const std::string& pkiDir, const Pkcs15Tables& tables) {
  const CardProfile office = OfficeProfile(pkiDir, tables);
  CardProfile profile = FamilyProfile("cardos-m44", pkiDir);
  profile.name = "cardos-m44-office";
  profile.masterFile.children.push_back(Pkcs15Application(tables));
  profile.pins = office.pins;
  profile.keys = office.keys;
  // Data objects are written below DF 5015 as files of its sub-DF 4444; private ones are read
  // after the card application's first PIN object (the card's PIN 00), the one a PKCS#11
  // login verifies.
  for (CardFile& child : profile.masterFile.children)
    if (child.fid == 0x5015) child.children.push_back(CardFile::Dedicated(0x4444, "", {}));
  profile.fileAdministration = true;
  // Has to be a reference found in profile.pins; here it is the third entry copied from the office
  // card, with the value kPukValue.
  profile.privateFilePin = 0x00;
  profile.fileSpace = 8192;
  return profile;
}

}  // namespace qem::cardsim
