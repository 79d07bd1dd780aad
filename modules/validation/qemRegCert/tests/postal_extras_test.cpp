// The postal-service card's extra certificates read from a simulated card: DER objects of
// each length form, attribute objects written as files, certificates returned once each, those
// the card's record holds left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/validation/qemRegCert/postal_extras.h"
#include "testing/cardsim/card_engine.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::cardsim::CardFile;

std::string ExtrasPki(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return {bytes.begin(), bytes.end()};
}

class ExtrasCard final : public CqemRegCertCard {
 public:
  // The profile is put together by a static function because it runs while the engine member is
  // still being initialised. The files go directly under the master file 3F00.
  explicit ExtrasCard(std::vector<CardFile> files) : engine(Profile(std::move(files))) {
    engine.PowerOn();
  }
  bool Transmit(const std::string& command, std::string& response) override {
    response = engine.Transmit(command);
    return true;
  }
  static qem::cardsim::CardProfile Profile(std::vector<CardFile> files) {
    qem::cardsim::CardProfile profile;
    profile.name = "extras";
    profile.atr = std::string("\x3B\x80\x80\x01\x01", 5);
    profile.masterFile = CardFile::Dedicated(0x3F00, "", std::move(files));
    return profile;
  }
  // Selects an elementary file by its two-byte id, as in 00A4020C02 0100. P2 0C asks for no file
  // data, so the whole response must be the status 9000.
  bool Select(std::uint16_t fid) {
    std::string response;
    const std::string select = {'\x00', '\xA4', '\x02', '\x0C', '\x02',
                                static_cast<char>(fid >> 8), static_cast<char>(fid & 0xFF)};
    // The length 2 is given because the text ends in a zero byte, which would otherwise cut it to
    // 90 alone.
    return Transmit(select, response) && response == std::string("\x90\x00", 2);
  }
  qem::cardsim::CardEngine engine;
};

TEST(PostalExtras, DerObjectsOfEachLengthForm) {
  const std::string certificate = ExtrasPki(qem::testing::kCardCertDer);
  // Only an object above 255 bytes needs the two length bytes of the 82 form.
  ASSERT_GT(certificate.size(), 255u);
  // 81 80 announces 128 bytes, so the object has 131 with its head.
  const std::string medium = std::string("\x30\x81\x80", 3) + std::string(128, '\x5A');
  struct DerCase {
    const char* what;
    std::string data;
    bool read;
    std::string object;
  };
  // An unwritten file, all FF, counts as a successful read with an empty object, unlike the last
  // three rows, which fail. In the first row the announced 3 bytes end the object, and AA BB
  // behind it must not be returned.
  const DerCase kDerCases[] = {
      {"short form, bytes behind it", std::string("\x30\x03\x02\x01\x05\xAA\xBB", 7), true,
       std::string("\x30\x03\x02\x01\x05", 5)},
      {"81 form", medium, true, medium},
      {"82 form over several reads", certificate, true, certificate},
      {"never written", std::string(8, '\xFF'), true, ""},
      {"no SEQUENCE", std::string("\x04\x02\x00\x00\x00", 5), false, ""},
      {"cut short", certificate.substr(0, 200), false, ""},
      {"shorter than the head", std::string("\x30\x01", 2), false, ""},
  };
  std::vector<CardFile> files;
  for (std::uint16_t i = 0; i < std::size(kDerCases); ++i)
    files.push_back(CardFile::Transparent(static_cast<std::uint16_t>(0x0100 + i), kDerCases[i].data));
  ExtrasCard card(std::move(files));
  for (std::uint16_t i = 0; i < std::size(kDerCases); ++i) {
    const DerCase& c = kDerCases[i];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(card.Select(static_cast<std::uint16_t>(0x0100 + i)));
    // The preset text shows that a successful read clears the output even when the object is
    // empty. After a failed read its content is not checked.
    std::string object = "left over";
    EXPECT_EQ(CqemReadDerObject(card, object), c.read);
    if (c.read) {
      EXPECT_EQ(object, c.object);
    }
  }
}

TEST(PostalExtras, AttributeFilesAndCertificatesOnceEach) {
  const std::string attribute = ExtrasPki("erika_ac1.der"), card = ExtrasPki(qem::testing::kCardCertDer),
                    ca = ExtrasPki(qem::testing::kIntermediateCertDer),
                    root = ExtrasPki(qem::testing::kRootRsaCertDer),
                    known = ExtrasPki(qem::testing::kSignerCertDer);
  // The card holds two certificates twice (C101 and C106, C103 and C008), one that is already
  // known (C208), an unwritten file (C102) and a cut one (C209).
  ExtrasCard sim({CardFile::Transparent(0xC100, attribute), CardFile::Transparent(0xC101, card),
                  CardFile::Transparent(0xC102, std::string(8, '\xFF')),
                  CardFile::Transparent(0xC103, ca), CardFile::Transparent(0xC008, ca),
                  CardFile::Transparent(0xC50F, root), CardFile::Transparent(0xC208, known),
                  CardFile::Transparent(0xC209, root.substr(0, 100)),
                  CardFile::Transparent(0xC106, card)});
  const fs::path folder = qem::testing::FreshTempPath("attributes");
  // The serial's slash may not reach the file name as a path separator: "4711/A" becomes "4711_A",
  // and with the file id C100 the name is attr4711_AC100.cer.
  const auto extras = CqemReadPostalExtras(sim, "4711/A", folder.string() + "/", {known});

  std::vector<std::string> selects, images;
  for (const auto& extra : extras) {
    selects.push_back(extra.selectCommand);
    images.push_back(extra.der);
  }
  // C100 is missing because its content is an attribute object and no certificate. Of the doubled
  // certificates the copies at C101 and C103 are kept, so the order in which the files are read
  // matters.
  EXPECT_EQ(selects, (std::vector<std::string>{"00A4020C02C101", "00A4020C02C103", "00A4020C02C50F"}));
  EXPECT_EQ(images, (std::vector<std::string>{card, ca, root}));
  struct FileCase {
    const char* name;
    const std::string* contents;  // null: no file
  };
  // C101 and C103 appear both as files and in the returned list, so writing a file does not take a
  // certificate out of the result. The unwritten C102 leaves no file.
  const FileCase kFiles[] = {{"attr4711_AC100.cer", &attribute},
                             {"attr4711_AC101.cer", &card},
                             {"attr4711_AC102.cer", nullptr},
                             {"attr4711_AC103.cer", &ca},
                             {"attr4711_AC106.cer", nullptr}};
  for (const FileCase& file : kFiles) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(fs::exists(folder / file.name), file.contents != nullptr);
    if (file.contents) {
      EXPECT_EQ(qem::testing::ReadFileOrEmpty(folder / file.name), *file.contents);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
      << "no temporary file left";
}

TEST(PostalExtras, AttributeFolderFromTheOptionElseTheDocuments) {
  // The result ends in exactly one slash whichever way the option is written, because file names
  // are appended to it directly.
  EXPECT_EQ(CqemAttributeFolder("/srv/attr"), "/srv/attr/");
  EXPECT_EQ(CqemAttributeFolder("/srv/attr/"), "/srv/attr/");
  const fs::path documents = qem::testing::FreshTempPath("documents");
  fs::create_directories(documents);
  // The variable holds for the whole process, so it is removed again below and later tests do not
  // see this folder.
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  EXPECT_EQ(CqemAttributeFolder(""), (documents / "AttributeCertificates").string() + "/");
  unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
