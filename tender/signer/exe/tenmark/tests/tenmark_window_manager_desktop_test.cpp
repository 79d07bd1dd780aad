// The staged tenmark signing the bid under a window manager (openbox) on a private X display, on
// the staged road from a private installation with the kernel's certificate choice shown (the
// kernel's dialogs answered by the road's script as a person slow to read them): the choice and
// the signature request stay above tenmark after a click on its title bar, where the choice
// stood tenmark shows its own window again while the request waits, and tenmark is the active
// window once the kernel's dialogs have closed. The bidding wizard's signing step with the
// kernel's dialogs answered by keyboard and mouse: where the choice stood the wizard repaints
// itself while the request waits, and it goes on to its finish once the request is confirmed.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

using qem::testing::RunCommand;

constexpr DWORD kOptionTakeSingleCertificate = 0x3;

bool Within(const std::function<bool()>& condition, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void Settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The share of the region's pixels that differ between two screenshots.
double ChangedShare(const QImage& one, const QImage& other, const QRegion& region) {
  long changed = 0, all = 0;
  for (const QRect& area : region)
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x, ++all)
        changed += one.pixel(x, y) != other.pixel(x, y);
  return all ? static_cast<double>(changed) / static_cast<double>(all) : 1.0;
}

class TenmarkWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    m_session->StartWindowManager();
    m_installation = std::make_unique<qem::testing::PrivateInstallation>(
        QEM_STAGE, (qem::testing::TestTempDir() / "wm-installation").string());
    m_road = std::make_unique<qem::testing::StagedRoad>(
        m_installation->Folder(), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 0}},
        std::vector<qem::testing::PcscReaderLine>{}, m_kernelDialogs);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ASSERT_FALSE(m_road->SoftTokenContainer().empty()) << "the soft token's key never appeared";
    ASSERT_FALSE(qem::testing::PublishNextRevocationLists(qem::testing::PkiDir(), m_installation->Folder() + "/Data/CRLs",
                                                         (qem::testing::TestTempDir() / "ca-work").string(),
                                                         std::time(nullptr) + 120)
                     .empty());
    ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  }
  void TearDown() override {
    tenmark_test::EndTenmark(m_program, m_pid);
    if (m_road) {
      EXPECT_TRUE(m_road->Shutdown());
    }
    m_road.reset();
    m_installation.reset();
    m_session.reset();
  }

  // A bid whose contract documents may be signed; tenmark started on it. Its main window.
  unsigned long Start() {
    const std::string table = m_files.File("content.xml");
    std::ofstream(table, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><verfahren><flag>2</flag></verfahren>"
           "<structure><file><name>heftung1</name><file><name>note.txt</name></file></file>"
           "<file><name>heftung2</name><file><name>Preise.pdf</name></file></file></structure></content>\n";
    const auto packed = RunCommand({"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content", table,
                                    "heftung1/note.txt=n", "heftung2/Preise.pdf=%PDF-1.4 P"});
    EXPECT_EQ(packed.exitCode, 0) << packed.output;
    // The program's own dialogs are the person's.
    m_program = tenmark_test::StartTenmark(m_installation->Folder(), m_package, m_errors,
                                           {"QEM_DIALOG_SCRIPT="}, &m_pid);
    const unsigned long window = m_session->WaitForWindow("^ten-mark \\[", 20000);
    Settle(1000);
    return window;
  }
  QImage Shot(const std::string& name) const {
    return QImage(QString::fromStdString(tenmark_test::KeptScreenshot(*m_session, name)));
  }
  // The window's client area on the screen.
  QRect Area(unsigned long window) const {
    const auto place = m_session->WindowGeometry(window);
    return QRect(place.x, place.y, place.width, place.height);
  }
  std::string Order() const {
    std::string text;
    for (const unsigned long w : m_session->StackingOrder()) text += m_session->WindowName(w) + " | ";
    return text;
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  // The kernel's choice waits as a person reads it, then takes the soft token's certificate; the
  // request waits long enough to look at the screen.
  std::string m_kernelDialogs =
      "[dialog240]\ndelay=4000\n242=Erika Mustermann\nbutton=IDOK\n[dialog544]\ndelay=6000\nbutton=IDOK\n";
  std::unique_ptr<qem::testing::XSession> m_session;
  std::unique_ptr<qem::testing::PrivateInstallation> m_installation;
  std::unique_ptr<qem::testing::StagedRoad> m_road;
  qem::testing::TempFolder m_files{"wm-files"};
  std::string m_package = m_files.File("Bid.tenmark");
  std::string m_errors = qem::testing::TempPath("tenmark_wm.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
};

TEST_F(TenmarkWindowManager, TheKernelsDialogsStayAboveTenmarkWhichRepaintsAndIsActiveAfterwards) {
  const unsigned long main = Start();
  ASSERT_NE(main, 0u) << Errors();
  const QImage before = Shot("tenmark_wm_before.png");
  // Extras (right of File and Edit in the menu bar), S: the signing dialog captioned with the
  // package's path.
  const auto place = m_session->WindowGeometry(main);
  m_session->Click(place.x + 101, place.y + 8, 1);
  Settle(400);
  m_session->Key("s");
  const unsigned long signing = m_session->WaitForWindow("^/.*Bid\\.tenmark$", 10000);
  ASSERT_NE(signing, 0u) << Errors();
  Settle(600);
  m_session->Key("Return");  // Continue

  const unsigned long choice = m_session->WaitForWindow("^Varentek Quillbox$", 30000);
  ASSERT_NE(choice, 0u) << Order() << Errors();
  Settle(600);
  m_session->ClickTitleBar(main);
  Settle(700);
  EXPECT_TRUE(m_session->StackedAbove(choice, main)) << "the choice buried by a click: " << Order();
  const QRect choiceArea = Area(choice);
  const QImage chosen = Shot("tenmark_wm_choice.png");

  const unsigned long request = m_session->WaitForWindow("Signaturanforderung", 30000);
  ASSERT_NE(request, 0u) << Order();
  Settle(1500);
  // With the window manager's frame (title bar and borders) around it.
  const QRect requestArea = Area(request).adjusted(-8, -30, 8, 8);
  const QImage requested = Shot("tenmark_wm_request.png");
  m_session->ClickTitleBar(main);
  Settle(700);
  EXPECT_TRUE(m_session->StackedAbove(request, main)) << "the request buried by a click: " << Order();
  // Where the choice stood and the request does not, tenmark's window as it was before.
  const QRegion uncovered = QRegion(choiceArea).subtracted(QRegion(requestArea));
  ASSERT_FALSE(uncovered.isEmpty()) << "the request covers the whole choice";
  ASSERT_GT(ChangedShare(before, chosen, uncovered), 0.3) << "the choice did not cover tenmark";
  EXPECT_LT(ChangedShare(before, requested, uncovered), 0.05)
      << "the choice is still painted over tenmark while the request waits: " << choiceArea.x() << ","
      << choiceArea.y() << " " << choiceArea.width() << "x" << choiceArea.height() << " request " << requestArea.x()
      << "," << requestArea.y() << " " << requestArea.width() << "x" << requestArea.height();

  ASSERT_TRUE(Within([&] { return m_session->WindowName(request).empty(); }, 30000)) << "the request stays";
  EXPECT_TRUE(Within([&] { return m_session->ActiveWindow() == main; }, 15000))
      << "active: " << m_session->WindowName(m_session->ActiveWindow()) << "; " << Order();
}

// The person answers the kernel's dialogs: the script's answers come only long after.
class TenmarkWizardWindowManager : public TenmarkWindowManager {
 protected:
  TenmarkWizardWindowManager() {
    m_kernelDialogs =
        "[dialog240]\ndelay=240000\n242=Erika Mustermann\nbutton=IDOK\n[dialog544]\ndelay=240000\nbutton=IDOK\n";
  }
};

TEST_F(TenmarkWizardWindowManager, TheSigningStepRepaintsWhereTheChoiceStoodAndGoesOnAfterTheRequest) {
  const unsigned long main = Start();
  ASSERT_NE(main, 0u) << Errors();
  tenmark_test::ClickBiddingWizard(*m_session, main);
  const unsigned long wizard = m_session->WaitForWindow("^Ten-mark Bidding Wizard$", 20000);
  ASSERT_NE(wizard, 0u) << Order() << Errors();
  // Next (off while a page works) until the signing step shows.
  const auto next = [&] { m_session->Key("alt+n"); };
  const QImage before = tenmark_test::ShotShowing(*m_session, "tenmark_wm_wizard_before.png",
                                                  tenmark_test::kSignPageColour, next);
  ASSERT_GE(tenmark_test::ColourCount(before, tenmark_test::kSignPageColour), tenmark_test::kIconPixels)
      << "no signing step; " << Errors();
  m_session->Key("alt+s");  // Sign..., the bid's documents without a dialog of tenmark's

  const unsigned long choice = m_session->WaitForWindow("^Varentek Quillbox$", 30000);
  ASSERT_NE(choice, 0u) << Order() << Errors();
  Settle(1000);
  const QRect choiceArea = Area(choice).adjusted(-8, -30, 8, 8);
  const QImage chosen = Shot("tenmark_wm_wizard_choice.png");
  // The certificate's row (its icon, the lowest of the choice's green: the header above is
  // green too), then "Auswählen".
  QPoint row;
  const QRect place = Area(choice);
  for (int y = place.top(); y <= place.bottom(); ++y)
    for (int x = place.left(); x <= place.right(); ++x)
      if (chosen.pixel(x, y) == qRgb(0x41, 0xAF, 0x48)) row = QPoint(x, y);
  ASSERT_FALSE(row.isNull()) << "no certificate's row in the choice";
  m_session->Click(row.x(), row.y(), 1);
  Settle(400);
  m_session->Key("alt+a");

  const unsigned long request = m_session->WaitForWindow("Signaturanforderung", 30000);
  ASSERT_NE(request, 0u) << Order();
  Settle(1500);
  const QRect requestArea = Area(request).adjusted(-8, -30, 8, 8);
  const QImage requested = Shot("tenmark_wm_wizard_request.png");
  // Where the choice stood and the request does not, the wizard's own pixels as they were (its
  // title bar is the window manager's, drawn as active or not).
  const QRegion uncovered = QRegion(choiceArea).subtracted(QRegion(requestArea)).intersected(Area(wizard));
  ASSERT_FALSE(uncovered.isEmpty()) << "the request covers the whole choice";
  ASSERT_GT(ChangedShare(before, chosen, uncovered), 0.3) << "the choice did not cover the wizard";
  EXPECT_LT(ChangedShare(before, requested, uncovered), 0.05)
      << "the choice is still painted over the wizard while the request waits";

  m_session->Key("Return");  // Signatur erzeugen
  ASSERT_TRUE(Within([&] { return m_session->WindowName(request).empty(); }, 30000)) << "the request stays";
  // Next once the signature is listed: the package is closed, saved as the box asks.
  ASSERT_TRUE(Within([&] {
    next();
    return m_session->WaitForWindow("^Close$", 2000) != 0;
  }, 30000)) << "no Next after the signature; " << Order() << Errors();
  m_session->Key("Return");  // Yes
  const QImage finish = tenmark_test::ShotShowing(*m_session, "tenmark_wm_wizard_finish.png",
                                                  tenmark_test::kFinishPageColour);
  EXPECT_GE(tenmark_test::ColourCount(finish, tenmark_test::kFinishPageColour), tenmark_test::kIconPixels)
      << "the wizard did not go on to its finish; " << Order() << Errors();
  EXPECT_LT(tenmark_test::ColourCount(finish, tenmark_test::kSignPageColour), tenmark_test::kIconPixels);
}

}  // namespace
