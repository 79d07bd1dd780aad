// The staged tenmark signing the bid as a person does it on a private X display, on the staged
// road from a private installation (job server, kernel host, the soft token; the kernel's dialogs
// answered by the road's dialog script): Extras, Sign contract documents, Continue in the signing
// dialog. The new signature entry shows the valid icon in a kept screenshot, and the saved
// package holds it under the bid's signature folder.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/revocation_lists.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

// The kernel's certificate choice takes the soft token's single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool WindowShown(const std::string& pattern) {
  return RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern}).exitCode == 0;
}

// Pixels of the valid signature icon's green plate, also as tinted for a selected row (the tree's
// other icons are of other colours) in the window's part below the toolbar.
int ValidIconPixels(const QImage& image) {
  int count = 0;
  for (int y = 60; y < image.height() - 30; ++y)
    for (int x = 0; x < 500 && x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      count += qGreen(p) > 130 && qGreen(p) - qRed(p) > 90 && qGreen(p) - qBlue(p) > 90;
    }
  return count;
}

// The signature entries' names in the package, from unzip's listing.
std::vector<std::string> SignatureEntries(const std::string& package) {
  std::vector<std::string> names;
  const std::string listing = RunCommand({"unzip", "-Z1", package}).output;
  const std::regex entry("^signature/heftung2/([0-9A-Fa-f]{40}\\.[0-9]+)$");
  std::smatch match;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    if (std::regex_match(line, match, entry)) names.push_back(match[1]);
    start = end + 1;
  }
  return names;
}

// The rows of the tree's left part that hold icon pixels (neither white, grey nor the frame),
// grouped: one y per row.
std::vector<int> IconRows(const QImage& image, int fromY, int toY) {
  std::vector<int> rows;
  int last = -100;
  for (int y = fromY; y < toY && y < image.height(); ++y) {
    int coloured = 0;
    for (int x = 0; x < 60 && x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
      coloured += spread > 60;
    }
    if (coloured == 0) continue;
    if (y - last > 1) rows.push_back(y);
    last = y;
  }
  return rows;
}

int RecipientInfos(const std::string& envelope) {
  const std::string printed =
      RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", envelope}).output;
  int count = 0;
  for (std::size_t at = printed.find("d.ktri:"); at != std::string::npos; at = printed.find("d.ktri:", at + 1)) ++count;
  return count;
}

class TenmarkSignDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_session = std::make_unique<qem::testing::XSession>(1024, 768);
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(
        QEM_STAGE, (qem::testing::TestTempDir() / "sign-installation").string());
    s_road = std::make_unique<qem::testing::StagedRoad>(
        s_installation->Folder(), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}});
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    s_container = s_road->SoftTokenContainer();
    // The CAs' next lists, issued after the signing, so the check right after it establishes
    // every status.
    s_lists = !qem::testing::PublishNextRevocationLists(qem::testing::PkiDir(), s_installation->Folder() + "/Data/CRLs",
                                                        (qem::testing::TestTempDir() / "ca-work").string(),
                                                        std::time(nullptr) + 120)
                   .empty();
  }
  static void TearDownTestSuite() {
    if (s_road) {
      EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    }
    s_road.reset();
    s_installation.reset();
    s_session.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
    ASSERT_TRUE(s_lists) << "no revocation lists";
    ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  }
  void TearDown() override { tenmark_test::EndTenmark(m_program, m_pid); }

  // The bid: a form with the bid's total as its text, a price sheet, a note in the award part.
  void MakePackage() {
    const std::string form = m_files.File("Angebot.pdf");
    const auto made = RunCommand({"python3", MAKE_FIELD_FORM_SCRIPT, form, "an_summe_angebot=1.234,56"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string table = m_files.File("content.xml");
    std::ofstream(table, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>"
           "<verfahren><flag>2</flag></verfahren>"  // the contract documents may be signed
           "<formulartext><destination>heftung2/Angebot.pdf</destination></formulartext>"
           "<ausschreibung><massnahme_nr>M-17</massnahme_nr><lv_nr>4711</lv_nr></ausschreibung>"
           "<structure><file><name>heftung1</name><file><name>note.txt</name><dattyp>0</dattyp></file></file>"
           "<file><name>heftung2</name><file><name>Angebot.pdf</name><dattyp>13</dattyp></file>"
           "<file><name>Preise.pdf</name><dattyp>0</dattyp></file></file></structure></content>\n";
    const auto packed = RunCommand({"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content", table, "heftung1/note.txt=n",
                                    "heftung2/Angebot.pdf=@" + form, "heftung2/Preise.pdf=%PDF-1.4 P"});
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
  }
  // A package whose award part names the openers (name and DER file of each), encryption allowed.
  void MakeOpenersPackage(const std::vector<std::pair<std::string, std::string>>& openers) {
    const std::string folder = "heftung1/Er\xc3\xb6" "ffnungsberechtigte";
    std::string files;
    std::vector<std::string> args{"python3", MAKE_PACKAGE_SCRIPT, m_openersPackage, "--content", m_files.File("openers.xml"),
                                  "heftung1/note.txt=n", "heftung2/Preise.pdf=%PDF-1.4 P"};
    for (const auto& [name, der] : openers) {
      files += "<file><name>" + name + ".crt</name><dattyp>102</dattyp></file>";
      args.push_back(folder + "/" + name + ".crt=@" + der);
    }
    std::ofstream(m_files.File("openers.xml"), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><verfahren><flag>1</flag></verfahren>"
           "<structure><file><name>heftung1</name><file><name>note.txt</name></file>"
           "<file><name>Er\xc3\xb6" "ffnungsberechtigte</name><folder>true</folder><dattyp>103</dattyp>"
        << files << "</file></file><file><name>heftung2</name><file><name>Preise.pdf</name></file></file>"
                    "</structure></content>\n";
    const auto packed = RunCommand(args);
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
  }
  // Extras, Encrypt, and Return on each of the program's own "Encrypt" windows (the question to
  // save first, the file dialog with the proposed envelope) until done says so.
  bool EncryptByKeyboard(const std::function<bool()>& done) {
    s_session->Click(101, 8, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    s_session->Key("e");
    return WaitFor(
        [&] {
          if (done()) return true;
          if (WindowShown("^Encrypt$")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            s_session->Key("Return");
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
          }
          return false;
        },
        90000);
  }
  void Start() { StartWith(m_package); }
  void StartWith(const std::string& package) {
    // The program's own dialogs are the person's; the kernel's stay with the road's script.
    std::vector<std::string> environment{"QEM_DIALOG_SCRIPT="};
    environment.insert(environment.end(), m_environment.begin(), m_environment.end());
    m_program =
        tenmark_test::StartTenmark(s_installation->Folder(), package, m_errors, environment, &m_pid);
    ASSERT_NE(m_program, nullptr);
    ASSERT_NE(s_session->WaitForWindow("^ten-mark \\[", 20000), 0u) << Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  QImage Shot(const std::string& name) {
    return QImage(QString::fromStdString(tenmark_test::KeptScreenshot(*s_session, name)));
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  static inline std::unique_ptr<qem::testing::XSession> s_session;
  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
  static inline bool s_lists = false;
  qem::testing::TempFolder m_files{"sign-files"};
  std::string m_package = m_files.File("Bid.tenmark");
  std::string m_openersPackage = m_files.File("Openers.tenmark");
  std::vector<std::string> m_environment;  // more for the program's environment
  std::string m_errors = qem::testing::TempPath("tenmark_sign.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
};

TEST_F(TenmarkSignDesktop, SignContractDocumentsAddsAValidSignatureEntry) {
  MakePackage();
  Start();
  ASSERT_EQ(ValidIconPixels(Shot("tenmark_sign_before.png")), 0) << "no signature before";

  // The Extras menu title sits right of File and Edit in the menu bar; S is the signing's key.
  s_session->Click(101, 8, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Shot("tenmark_sign_extras.png");
  s_session->Key("s");
  // The signing dialog is captioned with the package's path.
  ASSERT_NE(s_session->WaitForWindow("^/.*Bid\\.tenmark$", 10000), 0u) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("tenmark_sign_dialog.png");
  s_session->Key("Return");  // Continue is the dialog's default button

  QImage signedShot;
  const bool shown = WaitFor(
      [&] {
        signedShot = Shot("tenmark_signed.png");
        return ValidIconPixels(signedShot) > 40;
      },
      60000);
  ASSERT_TRUE(shown) << "the new entry with the valid icon; " << Errors();
  EXPECT_FALSE(WindowShown("^/.*Bid\\.tenmark$")) << "the dialog closed";
  EXPECT_FALSE(WindowShown("^Sign$")) << "no warning box";

  // Saved (the toolbar's Save, second from the left), the package holds the entry named after
  // the signer's certificate.
  s_session->Click(96, 45, 1);
  std::vector<std::string> entries;
  EXPECT_TRUE(WaitFor(
      [&] {
        entries = SignatureEntries(m_package);
        return !entries.empty();
      },
      20000))
      << RunCommand({"unzip", "-Z1", m_package}).output << Errors();
  Shot("tenmark_sign_saved.png");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].ends_with(".1")) << entries[0];
}

}  // namespace

namespace {

// Encrypting for the package's openers out of the box: the installation as staged trusts the
// test PKI on the tendering side too, and the kernel's recipient dialog (without the optional
// encryption-certificate component) lists the openers tenmark hands it; the envelope opens with
// each opener's key, and tenmark shows it with one row per recipient.
TEST_F(TenmarkSignDesktop, EncryptingForThePackagesOpenersWorksOutOfTheBox) {
  ASSERT_FALSE(fs::exists(s_installation->Folder() + "/qemEncrCerts.so")) << "the delivery has no component";
  MakeOpenersPackage({{"opener_a", qem::testing::PkiFile("opener_a.der")},
                      {"opener_b", qem::testing::PkiFile("opener_b.der")}});
  StartWith(m_openersPackage);
  const std::string envelope = m_files.File("Openers.psp7");
  ASSERT_TRUE(EncryptByKeyboard([] { return WindowShown("^ten-mark \\[.*Encrypted"); }))
      << "the envelope was not opened; " << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const QImage image = Shot("tenmark_encrypted_for_openers.png");
  ASSERT_FALSE(image.isNull());
  const int infos = RecipientInfos(envelope);
  EXPECT_GE(infos, 2) << "both openers at least";
  EXPECT_EQ(static_cast<int>(IconRows(image, 100, 500).size()), 1 + infos)
      << "the envelope's root and a row per recipient";
  // What was encrypted is the package as saved before the encryption.
  const std::string plain = qem::testing::ReadFileOrEmpty(m_openersPackage);
  for (const std::string opener : {"opener_a", "opener_b"}) {
    const std::string opened = m_files.File(opener + ".opened");
    const auto result = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                                    qem::testing::PkiFile(opener + ".pem"), "-inkey",
                                    qem::testing::PkiFile(opener + ".key"), "-out", opened});
    EXPECT_EQ(result.exitCode, 0) << opener << ": " << result.output;
    EXPECT_TRUE(!plain.empty() && qem::testing::ReadFileOrEmpty(opened) == plain) << opener << " opens the saved package";
  }
  EXPECT_EQ(Errors().find("not trusted"), std::string::npos) << Errors();
}

// Openers whose certificates cannot be used stop the encryption before the card library sees
// any, each named with its reason: expired, no encryption key usage, an issuer nobody trusts.
TEST_F(TenmarkSignDesktop, RefusedOpenersAreNamedWithTheirReasonsAndNothingIsWritten) {
  const std::string stranger = m_files.File("stranger.der");
  const auto made = RunCommand({"sh", "-c",
                                "openssl req -x509 -newkey rsa:2048 -nodes -keyout \"$0.key\" -subj /CN=Stranger "
                                "-addext keyUsage=critical,keyEncipherment -days 30 -outform DER -out \"$0\"",
                                stranger});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  MakeOpenersPackage({{"opener_a", qem::testing::PkiFile("opener_a.der")},
                      {"opener_expired", qem::testing::PkiFile("opener_expired.der")},
                      {"signer", qem::testing::PkiFile(qem::testing::kCardCertDer)},
                      {"stranger", stranger}});
  StartWith(m_openersPackage);
  ASSERT_TRUE(EncryptByKeyboard([] { return WindowShown(" - Encrypt$"); })) << "no refusal box; " << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The warning box over the window: its icon's yellow and the dark text of three reason lines.
  const QImage box = Shot("tenmark_openers_refused.png");
  ASSERT_FALSE(box.isNull());
  int yellow = 0;
  std::vector<int> textRows;
  for (int y = 170; y < 300 && y < box.height(); ++y) {
    int dark = 0;
    for (int x = 140; x < 640 && x < box.width(); ++x) {
      const QRgb p = box.pixel(x, y);
      yellow += qRed(p) > 200 && qGreen(p) > 180 && qBlue(p) < 90;
      dark += x > 200 && qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
    }
    if (dark > 0 && (textRows.empty() || y - textRows.back() > 4)) textRows.push_back(y);
    if (dark > 0 && !textRows.empty() && y - textRows.back() <= 4) textRows.back() = y;
  }
  EXPECT_GT(yellow, 50) << "the warning icon";
  EXPECT_GE(textRows.size(), 4u) << "the heading and a line per refused opener";
  const std::string log = Errors();
  for (const char* reason : {"The certificate is not valid now.", "The certificate may not be used for encryption.",
                             "The certificate's issuer is not trusted."})
    EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
  EXPECT_NE(log.find("opener_a.crt (Anna Opener): accepted"), std::string::npos) << "the staged trust; " << log;
  EXPECT_FALSE(fs::exists(m_files.File("Openers.psp7"))) << "nothing encrypted";
  s_session->Key("Return");
  EXPECT_TRUE(WaitFor([] { return !WindowShown(" - Encrypt$"); }, 5000));
}

}  // namespace

namespace {

// The largest window named like tendrix's main window ("... - Tendrix"), 0 while none is up.
unsigned long TendrixMain() {
  const std::string found = RunCommand({"xdotool", "search", "--onlyvisible", "--name", "Tendrix$"}).output;
  std::size_t start = 0;
  while (start < found.size()) {
    std::size_t end = found.find('\n', start);
    if (end == std::string::npos) end = found.size();
    const std::string id = found.substr(start, end - start);
    start = end + 1;
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string shape = RunCommand({"xdotool", "getwindowgeometry", "--shell", id}).output;
    std::smatch m;
    if (std::regex_search(shape, m, std::regex("WIDTH=(\\d+)")) && std::stoi(m[1]) >= 800) return std::stoul(id);
  }
  return 0;
}

// A box of tendrix besides its main window ("Tendrix" or "Meldungen"), 0 when none is up.
unsigned long TendrixBox(unsigned long main) {
  const std::string found =
      RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^(Tendrix|Meldungen)$"}).output;
  std::istringstream lines(found);
  for (std::string id; std::getline(lines, id);)
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos && std::stoul(id) != main)
      return std::stoul(id);
  return 0;
}

std::string Attribute(const std::string& xml, const std::string& name) {
  std::smatch m;
  return std::regex_search(xml, m, std::regex(name + "=\"([^\"]*)\"")) ? std::string(m[1]) : std::string();
}

// The demo's bid as a person prices it again: a double-click on the bill in tenmark starts the
// staged tendrix, the first item's unit price is typed anew (1,30 becomes 2,00: the net total goes
// from 60.88 to 75.05), the window is closed and saving answered; tenmark takes the bid back. The
// saved package then holds the new bill and, in the info file the entry names (which the panel
// and the integrity check read and the signature covers), tendrix's new totals.
TEST_F(TenmarkSignDesktop, PricesChangedInTheBiddingApplicationReachTheBid) {
  const std::string bills = m_files.File("bills");
  fs::create_directories(bills);
  const auto priced = RunCommand({"python3", MAKE_TENDER_SCRIPT, bills, "1", "2", "--formats", "x83,x84"});
  ASSERT_EQ(priced.exitCode, 0) << priced.output;
  // tendrix's window at a known place, the bidder's data filled in.
  const std::string config = m_files.File("config");
  fs::create_directories(config + "/ZYL/Ten-Mark");
  std::ofstream(config + "/ZYL/Ten-Mark/tendrix.ini", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tendrix><Main><Pos><Left>10</Left><Top>10</Top>"
         "<Right>909</Right><Bottom>609</Bottom></Pos></Main><BieterDaten>"
         "<FirmennameZeile1>Musterbau GmbH</FirmennameZeile1><PLZ>12345</PLZ><Ort>Musterstadt</Ort>"
         "</BieterDaten></Tendrix>\n";
  // The bid form with the tender's old total, which the form data feeds from the bill's gross total.
  const std::string form = m_files.File("Angebotsschreiben.pdf");
  const auto filled = RunCommand({"python3", MAKE_FIELD_FORM_SCRIPT, form, "an_summe_angebot=72,45"});
  ASSERT_EQ(filled.exitCode, 0) << filled.output;
  const std::string table = m_files.File("bill.xml");
  std::ofstream(table, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><verfahren><flag>3</flag></verfahren>"
         "<formulartext><destination>heftung2/Angebotsschreiben.pdf</destination>"
         "<field name=\"an_summe_angebot\" gaeb=\"heftung2/LV.X84\" gaeb_name=\"BruttoSum\"/></formulartext><structure>"
         "<file><name>heftung1</name><file><name>note.txt</name></file></file>"
         "<file><name>heftung2</name><is_open>true</is_open><file><name>LV.X84</name><dattyp>14</dattyp>"
         "<name_83>LV.X83</name_83><name_infoxml>LV.X84.xml</name_infoxml></file>"
         "<file><name>Angebotsschreiben.pdf</name><dattyp>13</dattyp></file></file></structure></content>\n";
  const std::string package = m_files.File("Bill.tenmark");
  const auto packed = RunCommand(
      {"python3", MAKE_PACKAGE_SCRIPT, package, "--content", table, "heftung1/note.txt=n",
       "heftung2/Angebotsschreiben.pdf=@" + form,
       "heftung2/LV.X84=@" + bills + "/bid.x84", "heftung2/LV.X83=@" + bills + "/tender.x83",
       "heftung2/LV.X84.xml=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Result><D84 ItemsReady=\"2\" ItemsOpen=\"0\" "
       "ItemsOpenNoTB=\"0\" Total=\"60.88\" TotalCur=\"EUR\" VAT=\"19\" TotalGross=\"72.45\"/></Result>\n"});
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  m_environment = {"XDG_CONFIG_HOME=" + config};
  StartWith(package);

  // The rows: the award root, note.txt, the contract root, the bill.
  Shot("tenmark_bill_before.png");
  RunCommand({"xdotool", "mousemove", "70", "165", "click", "--repeat", "2", "--delay", "80", "1"});
  unsigned long main = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = TendrixMain()) != 0; }, 30000)) << "tendrix did not open; " << Errors();
  // Its questions at the start (VAT, the client's defaults) answered with their default buttons.
  auto quietSince = std::chrono::steady_clock::now();
  WaitFor(
      [&] {
        if (const unsigned long box = TendrixBox(main)) {
          RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(box), "key", "Return"});
          quietSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(1500);
      },
      20000);
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
  // The tree's empty area, then the root, Informationen, the bill opened with everything below
  // it and its section; Return opens the first item's unit price.
  s_session->Click(110, 400, 1);
  settle();
  for (const char* key : {"Home", "Down", "Down", "ctrl+Right", "Down", "Return"}) {
    s_session->Key(key);
    settle();
  }
  RunCommand({"xdotool", "type", "--delay", "30", "2,00"});
  settle();
  s_session->Key("Return");
  settle();
  s_session->Key("Escape");
  settle();
  Shot("tenmark_bill_priced.png");
  s_session->CloseWindow(main);
  unsigned long save = 0;
  ASSERT_TRUE(WaitFor([&] { return (save = TendrixBox(main)) != 0; }, 15000)) << "no question to save";
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(save), "key", "Return"});
  ASSERT_TRUE(WaitFor([] { return TendrixMain() == 0; }, 30000)) << "tendrix did not end";
  ASSERT_TRUE(WaitFor([&] { return Errors().find("addOrReplaceFile(heftung2/LV.X84.xml)") != std::string::npos; }, 20000))
      << "the results were not taken into the package; " << Errors();
  EXPECT_EQ(Errors().find("addOrReplaceFile(heftung2/LV.gaeb)"), std::string::npos) << "no second info file";
  // The import's changes are counted as it ends: the bill and its info file, and the entry's
  // visit mark when the window's refresh had not counted it while tendrix ran.
  std::smatch counted;
  std::string afterImport;
  const std::regex countLine("applyModifications\\(\\): (\\d+) changes added");
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string log = Errors();
        afterImport = log.substr(log.find("addOrReplaceFile(heftung2/LV.X84.xml)"));
        return std::regex_search(afterImport, counted, countLine);
      },
      10000))
      << afterImport;
  // With the bid form filled from the new totals as well.
  EXPECT_GE(std::stoi(counted[1]), 3) << afterImport;
  EXPECT_LE(std::stoi(counted[1]), 4) << afterImport;
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Shot("tenmark_bill_imported.png");

  // Saved (the toolbar's Save), the package holds what will be signed.
  s_session->Click(96, 45, 1);
  std::string info;
  EXPECT_TRUE(WaitFor(
      [&] {
        info = RunCommand({"unzip", "-p", package, "heftung2/LV.X84.xml"}).output;
        return info.find("60.88") == std::string::npos && !info.empty();
      },
      20000))
      << info << Errors();
  EXPECT_EQ(Attribute(info, "Total"), "75.05") << info;
  EXPECT_EQ(Attribute(info, "ItemsOpen"), "0") << info;
  const std::string bid = RunCommand({"unzip", "-p", package, "heftung2/LV.X84"}).output;
  EXPECT_NE(bid.find("75.05"), std::string::npos) << "the bill's own total";
  const std::string listing = RunCommand({"unzip", "-Z1", package}).output;
  EXPECT_EQ(listing.find("heftung2/LV.gaeb"), std::string::npos) << listing;
  const std::string content = RunCommand({"unzip", "-p", package, "content.xml"}).output;
  EXPECT_NE(content.find("<name_infoxml>LV.X84.xml</name_infoxml>"), std::string::npos) << content;
  // The bid form shows the new gross total, as qpdf reads its field: the bill carries no VAT
  // rate, so it is the net 75.05.
  const std::string saved = m_files.File("saved_form.pdf");
  std::ofstream(saved, std::ios::binary) << RunCommand({"unzip", "-p", package, "heftung2/Angebotsschreiben.pdf"}).output;
  const std::string fields = RunCommand({"qpdf", "--json", "--json-key=acroform", saved}).output;
  EXPECT_NE(fields.find("\"value\": \"u:75,05\""), std::string::npos) << info << fields;
  EXPECT_EQ(fields.find("72,45"), std::string::npos) << fields;
  EXPECT_EQ(Attribute(info, "path"), "LV.X83") << "no working folder in the info file: " << info;
}

}  // namespace
