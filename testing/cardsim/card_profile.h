// The profile a simulated card is made from: ATR, file tree, PINs with retry counters, keys.
//
// Byte values are std::string bytes (testing/bytes.h Hex() writes them). A profile is plain
// data: tests build or change one before they hand it to a CardEngine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qem::cardsim {

struct CardFile {
  enum class Kind { Dedicated, Transparent, Records };

  Kind kind = Kind::Transparent;
  std::uint16_t fid = 0;
  std::string aid;                   // dedicated files: the DF name SELECT by name finds
  std::string data;                  // transparent files: contents (their size is fixed)
  std::vector<std::string> records;  // record files
  std::vector<CardFile> children;    // dedicated files
  std::uint8_t shortId = 0;          // short file id READ BINARY may name (0: none)
  std::uint8_t readPin = 0;          // PIN reference a read needs (0: always)
  std::uint8_t updatePin = 0;        // PIN reference an update needs (0: always)

  static CardFile Dedicated(std::uint16_t fid, std::string aid, std::vector<CardFile> children);
  static CardFile Transparent(std::uint16_t fid, std::string data);
  static CardFile Records(std::uint16_t fid, std::vector<std::string> records);
};

struct CardPin {
  std::uint8_t reference = 0;  // P2 of VERIFY (bit 7: local to a DF; not enforced)
  std::string value;           // compared byte for byte with the VERIFY data
  int maxRetries = 3;
  int retries = 3;                    // 0: blocked
  std::uint8_t unblockReference = 0;  // the PUK of RESET RETRY COUNTER (0: none)
  std::uint16_t df = 0;  // the DF whose PIN it is, found there before one of no DF (0: none)
};

struct CardKey {
  std::uint8_t reference = 0;  // key reference of MSE SET (tag 84)
  std::string privateKeyFile;  // PEM file of the RSA key (testing/pki)
  std::uint8_t pin = 0;        // PIN reference that must be verified to use it
  std::uint16_t df = 0;        // the DF it lives in, usable only there (0: anywhere)
};

// A data object GET DATA answers (INS CA, any class byte), found by P1 P2.
struct CardDataObject {
  std::uint16_t tag = 0;
  std::string value;
};

struct CardProfile {
  std::string name;
  std::string atr;
  CardFile masterFile;  // 3F00
  std::vector<CardPin> pins;
  std::vector<CardKey> keys;
  std::vector<CardDataObject> dataObjects;
  // The key COMPUTE DIGITAL SIGNATURE uses before any MSE (cards whose key is implied); 0: none.
  std::uint8_t implicitSignatureKey = 0;
  // STARCOS behaviour (see card_engine.h): extended lengths, chaining, PIN blocks and fields,
  // algorithm references, PSO HASH and the proprietary 80 F2/F4/F6 commands.
  bool starcos = false;
  std::uint8_t defaultKey = 0;  // the key a STARCOS card uses where no MSE SET named one
  // A READ BINARY that reaches the end of the file answers the bytes there are with 9000 (as
  // the health insurance card does) rather than 6282.
  bool endOfFileAnswers9000 = false;
  // Each application has its own security environment: a SELECT by name (P1 04) forgets the
  // keys of earlier MSE SETs, so the implicit signature key serves again.
  bool applicationEnvironments = false;
  // CardOS file administration (card_engine.h): CREATE FILE, DELETE FILE, PUT DATA 01 6F, the
  // life-cycle phase by GET DATA 01 83 and PHASE CONTROL 80 10. privateFilePin is the PIN an
  // access condition 01 of the security attributes stands for; fileSpace the bytes CREATE FILE
  // may still take (6A84 beyond them).
  bool fileAdministration = false;
  std::uint8_t privateFilePin = 0;
  std::size_t fileSpace = 32768;
};

// Application identifiers and file ids of the base profile.
inline constexpr std::string_view kSigGAid{"\xD2\x76\x00\x00\x66\x01", 6};
inline constexpr std::string_view kPkcs15Aid{"\xA0\x00\x00\x00\x63PKCS-15", 12};
inline constexpr std::uint16_t kSerialFile = 0x2F02;
inline constexpr std::uint16_t kSigGDirectory = 0x1F00;
inline constexpr std::uint16_t kSigGCertificate = 0xC000;
inline constexpr std::uint16_t kFile300 = 0x0300;     // 300 transparent bytes 00 01 02 ...
inline constexpr std::uint16_t kFileDer504 = 0x0504;  // one SEQUENCE 30 82 01 F4 (504 bytes)
inline constexpr std::uint8_t kSigGPin = 0x81;        // "SigG-PIN", local
inline constexpr std::uint8_t kGlobalPin = 0x01;      // "globale PIN"
inline constexpr std::uint8_t kPuk = 0x02;
inline constexpr std::uint8_t kSigGKey = 0x84;    // signs with erika.key under kSigGPin
inline constexpr std::uint8_t kPkcs15Key = 0x85;  // max.key under kGlobalPin
inline constexpr std::string_view kSigGPinValue = "123456";
inline constexpr std::string_view kGlobalPinValue = "654321";
inline constexpr std::string_view kPukValue = "12345678";
// The base card's name: the ICCSN of EF 2F02, as the card application reports it.
inline constexpr std::string_view kBaseCardNumber = "89490000000000000123";

// The base profile: MF with EF 2F02 (serial data), the test files kFile300 and kFileDer504,
// the SigG application (DF D2 76 00 00 66 01 with directory EF 1F00 and certificate EF C000 =
// erika.der), and a PKCS#15 application (ODF 5031, TokenInfo 5032, a CDF wrapped in one
// SEQUENCE naming max.der in EF 4401, a PrKDF and an AODF). pkiDir is testing/pki's output.
CardProfile BaseProfile(const std::string& pkiDir);

// The STARCOS cards: MF with EF 2F02 (5A 0A and kStarcosCardNumber), the SigG DF with EF C000 =
// card.der, PIN kSigGPin "123456" (3 tries, unblocked by kPuk "12345678"), key kSigGKey =
// card.key under kSigGPin, also the default key. Names and ATRs: "starcos35" (STARCOS 3.5),
// "starcos35-signtrust", "starcos35-bnotk", "starcos34", "starcos32", "starcos3" and "spk23"
// (SPK 2.3), each with its card-OS module's ATR.
inline constexpr std::string_view kStarcosCardNumber = "89490000001234567890";
std::vector<std::string> StarcosProfileNames();
CardProfile StarcosProfile(std::string_view name, const std::string& pkiDir);

// The notaries' chamber card on STARCOS 3.5 ("notary", the "starcos35-bnotk" ATR): EF 2F02 as the
// STARCOS cards; GET DATA 9F67 answering 02 00 00 09 00 01; the ESIGN application (kEsignAid)
// with EF C001 = card.der, C002 = erika.der, C011 = ca1.der, C012 = root_rsa.der, C013 = an
// attribute certificate of card.der's holder (C014 to C016 absent); the second application
// (kNotarySecondAid) with EF C003 = max.der and EF C001 = tsa.der. PINs kSigGPin "123456" and
// kNotaryEncryptionPin "654321" (3 tries each); keys 04 = card.key and 05 = erika.key under PIN
// 81, 02 = max.key under PIN 06; key 04 is the default key.
inline constexpr std::string_view kEsignAid{"\xA0\x00\x00\x01\x67\x45\x53\x49\x47\x4E", 10};
inline constexpr std::string_view kNotarySecondAid{
    "\xA0\x00\x00\x05\x25\x65\x55\x73\x65\x72\x01", 11};
inline constexpr std::uint8_t kNotaryEncryptionPin = 0x06;
inline constexpr std::string_view kNotaryEncryptionPinValue = "654321";
CardProfile NotaryProfile(const std::string& pkiDir);

// A PKCS#15 card on STARCOS 3 ("pkcs15-starcos3", the "starcos3" ATR): EF 2F02 as the STARCOS
// cards; DF 5015 (kPkcs15Aid) with ODF 5031 (PrKDF 4400, CDF 4403, trusted CDF 4404, useful CDF
// 4405, AODF 4408), TokenInfo 5032 labelled kPkcs15CardLabel plus trailing blanks; the CDF names
// card.der (id 45, 3F0050154401) and erika.der (id 46, 3F0050154402, no private key); the
// trusted CDF ca1.der (3F0050154410), the useful CDF root_rsa.der (3F0050154411); the PrKDF key
// 45 (key reference 81, key information 00, under PIN object 01); the AODF 17 PIN objects: 01
// (reference 01, path 3F005015, unblocked by 02), 02 (the PUK, reference 02) and 03 to 11 (hex
// ids, references 10 to 1E). PINs 01 kGlobalPinValue (3 tries, unblocked by 02) and 02
// kPukValue; key 81 = card.key under PIN 01 (INTERNAL AUTHENTICATE after MSE SET A4).
inline constexpr std::string_view kPkcs15CardLabel = "Quillbox PKCS15 Karte";
CardProfile Pkcs15StarcosProfile(const std::string& pkiDir);

// The German identity card with its eSign application ("eid"): EF.CardAccess (EF 011C, short
// file id 1C, 256 bytes) naming kEidCardInfo; the eSign application (kEsignAid) with EF C001 =
// card.der; PIN kSigGPin "123456" (3 tries; STARCOS PIN forms, so format-2 blocks verify); key
// kSigGKey = card.key under it, the key PSO COMPUTE DIGITAL SIGNATURE uses. kEidCan is the card
// access number its tests give the reader.
inline constexpr std::string_view kEidCardInfo = "http://bsi.bund.de/cif/npa.xml";
inline constexpr std::string_view kEidCan = "123456";
CardProfile EidProfile(const std::string& pkiDir);

// The German health professional card on STARCOS 3.5 ("hba", the "starcos35" ATR and files):
// besides them its two applications, DF D2 76 00 01 46 02 and DF D2 76 00 00 40 02 (the
// qualified signature's, EF C000 = card.der), and the PIN file EF 0013 (HealthPinFile of
// family_profiles.h) in the MF and in each DF.
CardProfile HealthProfessionalProfile(const std::string& pkiDir);

// The health professional card as its card applications read it ("hba-qes"): the "hba" card on
// the ATR of rank 3 (qem1dhba's first), EF 2F02 holding kHealthCardNumber; in the SigG
// application EF C000 = card.der (short file id 10, padded to whole 256-byte pages), EF 0015
// (record 1: 7B A4 9F22 05, usage 5) and the attribute certificates C001 = erika_ac1.der and
// C002 = erika_ac2.der; the ESIGN application (kEsignAid) with card_auth.der by short file id
// 02, erika_enc.der by short file id 01 (both paged) and EF C500 = max.der; PIN 01
// kGlobalPinValue besides PIN 81.
inline constexpr std::string_view kHealthCardNumber = "80276001081610012345";
CardProfile HealthProfessionalSignatureProfile(const std::string& pkiDir);

// The trust centre's card on STARCOS 3.4 ("starcos34-dd3", variant "04"): the "starcos34" card
// whose EF 2F02 holds 92 76 00 32 1v v0 00 01 (identifier "9276003210v..." with the two-digit
// variant code v), DF 1501 with C100 = card.der, C101 = ca1.der, C102 = root_rsa.der, C103 =
// erika.der, C104 = ca1.der, C105 = root_rsa.der, an empty ESIGN application; PIN 01
// kGlobalPinValue besides 81; keys 81 = card.key under PIN 01 and 84 = erika.key under 81.
CardProfile TrustCentreProfile(const std::string& pkiDir, std::string_view variant);

// A SECCOS card ("seccos"): an ATR of qem1seccos's masked form ("Eec" after the header) over
// the "starcos35" files, PIN and key, and the engine's STARCOS commands, which take SECCOS's MSE
// pair (hash template AA with 89 02 14 xx, B6 with 89 03 13 y3 xx), PSO HASH 90 A0 and PSO
// COMPUTE DIGITAL SIGNATURE over the card's hash.
CardProfile SeccosProfile(const std::string& pkiDir);

// The savings banks' signature card ("seccos-sigg"): the "seccos" card with an ATR of the
// SECCOS card applications' third generation, EF 2F02 holding kSeccosCardNumber, and in its
// SigG application EF 1F00 (PIN 81's template with usage 5F2F 80 11, certificate files C000,
// C001 and C500), EF C001 = ca1.der, EF C500 = card_auth.der and EF B000 = root_rsa.der; PIN 03
// (kSigGPinValue too) besides PIN 81, key 82 = card.key under PIN 03. The card applications
// claim it only with a certificate naming "Quorel" at C001 (the SigG application's second
// certificate): tests put one there.
inline constexpr std::string_view kSeccosCardNumber = "12345678901234567890";
CardProfile SeccosSignatureProfile(const std::string& pkiDir);

// Profiles by name, so programs choose one ("base", a STARCOS name, "notary",
// "pkcs15-starcos3", "eid", "hba", "seccos", a FamilyProfile name of family_profiles.h, or of
// the second family's cards "spk23-p15", "office-id", "cardos-m44-office", "spk23-sigg" and
// "medisign-starcos3");
// throws std::invalid_argument otherwise.
CardProfile ProfileByName(std::string_view name, const std::string& pkiDir);

}  // namespace qem::cardsim
