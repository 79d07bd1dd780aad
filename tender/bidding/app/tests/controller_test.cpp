// The controller on the offscreen platform, its boxes answered by a dialog script: opening with
// its protocol, the import of a bid file, a failed save, a bid that cannot be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/bidder_address.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/message_box.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/killed_writer.h"

namespace tendrix {
namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

// Drives a TenDrix controller through opening, importing, checking and saving bids, with no person
// at the screen. The fixture opens the sample tender in SetUp, so its tests start from an open
// document without a bid; the one test outside it needs other bidder settings and builds its own
// window. Before an action that raises boxes, a test activates a DialogScript listing the box
// names and the button to press, in order, and afterwards reads Failures and StepsLeft. A
// ProtocolRecorder created before the action also keeps the protocol's wording. Results are read
// from fileState, whose document, modified flag and bidPath are shared by the steps of a test.
std::string importData(const char* name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

// Qt allows one application object per process, so the tests share this function-local static,
// built on the first call. Call it before creating a widget or a ProtocolRecorder, since both need
// the application.
QApplication& importApplication() {
  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals of the call.
  static int argc = 1;
  static char name[] = "tendrix_controller_tests";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    // The platform plugin is chosen while QApplication is constructed; set later, the variable
    // would have no effect and the tests would need a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto made = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
    return made;
  }();
  return *app;
}

// Holds one window and one controller per test. A test that replaces the script drops the one from
// SetUp, whose single step the opening there has already used.
class TendrixController : public ::testing::Test {
 protected:
  void SetUp() override {
    importApplication();
    window = std::make_unique<QMainWindow>();
    controller = std::make_unique<TenDrix>();
    // The controller gets a plain pointer to the window, which stays owned by the fixture.
    controller->setMainWindow(window.get(), false);
    // A filled name makes the bidder settings non-empty, which leads to the bidderData box
    // scripted below. With empty settings the companyData box comes instead, as the test without
    // the fixture shows.
    controller->fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    // Opening the tender alone: its bidder data comes from the settings.
    DialogScript::Activate(DialogScript({{"bidderData", {}, "IDOK"}}));
    // A DA XML tender without its bid: false, although the tender is open.
    EXPECT_FALSE(controller->fileOperations().openFile({}, QString::fromStdString(importData("tender.x83"))));
    // openFile returned false just above, so its result cannot tell whether the tender is open;
    // the recorded format does. ASSERT stops here, because the tests would otherwise work on an
    // empty document.
    ASSERT_EQ(controller->fileState().tenderFormat, GaebFormat::DaXml);
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
  void TearDown() override {
    DialogScript::Deactivate();
    // The controller was given the window's address, so it is destroyed first, while the window
    // still exists.
    controller.reset();
    window.reset();
  }

  // Clones the BoQBkdn levels in document order. The import may replace the tree, so pointers into
  // it could dangle by the time the two states are compared; the clones belong to the caller.
  std::vector<std::unique_ptr<platform::gaeb::GaebElement>> breakdown() const {
    std::vector<std::unique_ptr<platform::gaeb::GaebElement>> levels;
    auto* info = controller->fileState().document.Find("Award/BoQ/BoQInfo");
    // The walk begins at the first BoQBkdn and then follows siblings whatever their tag, so an
    // element of another name after the levels would be cloned and compared too.
    for (auto* level = childOf(info, "BoQBkdn"); level; level = level->NextSibling()) levels.push_back(level->Clone());
    return levels;
  }

  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TenDrix> controller;
};

// Imports the same bid in three formats, one after the other, into one open tender. Each pass
// starts from the result of the previous one, and the modified flag checked at its end is also
// what makes the next pass raise the keepEntries question.
TEST_F(TendrixController, EachFormatTakesThePricesOverAndAGaeb90BidKeepsTheBreakdown) {
  for (const char* bid : {"bid.x84", "bid.p84", "bid.d84"}) {
    SCOPED_TRACE(bid);
    const auto before = breakdown();
    // Without this check two empty lists would compare as equal and the breakdown test would pass
    // without testing a thing.
    ASSERT_FALSE(before.empty());
    // The open bid has changes: "Nein" to keeping them, then the protocol.
    DialogScript::Activate(DialogScript({{"keepEntries", {}, "IDNO"}, {"Protokoll", {}, "pushOk"}}));
    ASSERT_TRUE(controller->fileOperations().importD84(QString::fromStdString(importData(bid))));
    EXPECT_TRUE(DialogScript::Failures().empty());
    // No steps left means that both boxes really appeared; an empty failure list alone would not
    // show a box that never came.
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    auto& document = controller->fileState().document;
    // The three files carry the same prices, so the bill's total has to be 10283.75 whichever
    // format was read.
    EXPECT_EQ(rawTextOf(document.Find("Award/BoQ/BoQInfo/Totals"), "Total"), "10283.75");
    EXPECT_TRUE(controller->fileState().modified);
    const auto after = breakdown();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i]->SameTree(*before[i])) << i;
    // The bid's own bidder data replaces the settings' copy.
    EXPECT_EQ(rawTextOf(document.Find("Award/CTR/Address"), "Name1"), "Pflasterbau Beispiel GmbH");
  }
}

// Runs without the fixture, because SetUp would already have opened the tender with a filled
// bidder name. Window and controller are locals, and reverse destruction order again removes the
// controller first.
TEST(TendrixControllerAlone, EmptyBidderSettingsAreNotTakenOverAndTheTitleNamesWhatIsOpen) {
  importApplication();
  QMainWindow window;
  TenDrix controller;
  controller.setMainWindow(&window, false);
  controller.fileOperations().settings().bidder = {};
  // The request for company data only: a "taken over" box would be refused and recorded.
  DialogScript::Activate(DialogScript({{"companyData", {}, "IDOK"}}));
  EXPECT_FALSE(controller.fileOperations().openFile({}, QString::fromStdString(importData("tender.x83"))));
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(DialogScript::Failures().empty()) << DialogScript::Failures().front();
  EXPECT_TRUE(readBidderAddress(controller.fileState().document.Root()).isEmpty());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("tender.x83 - Tendrix"));
  // No TearDown does it here, and the script would otherwise stay active for the next test.
  DialogScript::Deactivate();
}

// Pins the way out of an import: closing the first question does not count as "Nein" but leads on
// to a second one, and cancelling that returns false before a bid is read.
TEST_F(TendrixController, CancelledQuestionEndsWithoutAFileDialog) {
  // The two-button box has no Cancel: the script's rejection closes it as the window's close
  // button would, which leads to the three-button box; its Abbrechen ends the import.
  DialogScript::Activate(DialogScript({{"keepEntries", {}, "IDCANCEL"}, {"saveBid", {}, "IDCANCEL"}}));
  // The questions depend on unsaved changes, so the flag is set explicitly instead of relying on
  // what opening the tender left behind.
  controller->fileState().modified = true;
  EXPECT_FALSE(controller->fileOperations().importD84(QString::fromStdString(importData("bid.x84"))));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

// A bid path that does not exist must leave the open document as it was, byte for byte in its
// serialized form.
TEST_F(TendrixController, UnreadableBidLeavesTheDocument) {
  // With the flag cleared no keepEntries question comes up, so the script needs the protocol step
  // alone.
  controller->fileState().modified = false;
  const std::string before = [&] {
    std::string text;
    controller->fileState().document.Serialize(text);
    return text;
  }();
  DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
  // True although nothing could be read: the result says that the import ran to its protocol, not
  // that prices were taken over.
  EXPECT_TRUE(controller->fileOperations().importD84(QString::fromStdString(importData("tender.x83") + ".missing")));
  std::string after;
  controller->fileState().document.Serialize(after);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(controller->fileState().modified);
}

// The plain text of every protocol dialog shown while it lives.
class ProtocolRecorder final : public QObject {
 public:
  // Installed on the application object, the filter sees the events of every widget in the
  // process, so a test needs no pointer to the box. The destructor removes it again, which limits
  // recording to the scope of the object.
  ProtocolRecorder() { qApp->installEventFilter(this); }
  ~ProtocolRecorder() override { qApp->removeEventFilter(this); }
  // Records at the Show event, when the text of the box is already set and before the script's
  // answer closes it. Shown twice, a box would be recorded twice.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<TX_MessageBox*>(watched)) {
        // The box text is HTML; passing it through QTextDocument drops the markup, so tests can
        // compare plain wording and line positions.
        QTextDocument document;
        document.setHtml(box->text());
        texts.push_back(document.toPlainText());
      }
    // False passes the event on; true would swallow the Show event and disturb the box under test.
    return false;
  }
  std::vector<QString> texts;
};

// One protocol has to cover tender, bid and take-over, in that order, for each pair of formats.
// The .p83 and .d83 tenders share the heading "D83", while .x83 has its own.
TEST_F(TendrixController, OpeningShowsOneProtocolWithItsSections) {
  const struct {
    const char* tender;
    const char* bid;
    const char* tenderHeading;
    const char* bidHeading;
  } cases[] = {{"tender.x83", "bid.x84", "Auswertung der X83 Datei", "Auswertung der X84 Datei"},
               {"tender.p83", "bid.p84", "Auswertung der D83 Datei", "Auswertung der D84 Datei"},
               {"tender.d83", "bid.d84", "Auswertung der D83 Datei", "Auswertung der D84 Datei"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bid);
    ProtocolRecorder protocols;
    DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
    EXPECT_TRUE(controller->fileOperations().openFile(QString::fromStdString(importData(c.bid)),
                                                      QString::fromStdString(importData(c.tender))));
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    // ASSERT protects the access to texts[0] below, which would be out of range if no protocol
    // came.
    ASSERT_EQ(protocols.texts.size(), 1u);
    const QString& text = protocols.texts[0];
    const qsizetype tender = text.indexOf(QString::fromUtf8(c.tenderHeading) + ": " + QString::fromStdString(importData(c.tender)));
    const qsizetype bid = text.indexOf(QString::fromUtf8(c.bidHeading) + ": " + QString::fromStdString(importData(c.bid)));
    const qsizetype takeOver = text.indexOf(QStringLiteral("Auswertung der Datenübernahme:"));
    EXPECT_GE(tender, 0) << text.toStdString();
    // indexOf gives -1 for a missing text. Since the tender heading is at 0 or later, a missing
    // bid or take-over section fails these comparisons as well as a wrong order does.
    EXPECT_GT(bid, tender);
    EXPECT_GT(takeOver, bid);
    EXPECT_TRUE(text.endsWith(QStringLiteral("Es sind keine Fehler aufgetreten."))) << text.toStdString();
    EXPECT_EQ(controller->fileState().bidPath, QString::fromStdString(importData(c.bid)));
    EXPECT_EQ(rawTextOf(controller->fileState().document.Find("Award/BoQ/BoQInfo/Totals"), "Total"), "10283.75");
  }
}

// Opens the same bid twice, once with its stored totals intact and once with a section total
// changed to 1.00. Both must show 2160.00 afterwards, but only the second differs from its file
// and so counts as modified.
TEST_F(TendrixController, StaleStoredTotalsMarkTheOpenedBidModified) {
  qem::testing::TempFolder folder("tendrix_stale_totals");
  std::string text = qem::testing::ReadWholeFile(importData("bid.x84"));
  const std::size_t at = text.find("<Total>2160.00</Total>");
  ASSERT_NE(at, std::string::npos);
  // The braces evaluate their entries from left to right, so "fresh.x84" copies the text before
  // replace changes it for "stale.x84". The 22 is the length of the searched text: 7 for the
  // opening tag, 7 for 2160.00, 8 for the closing tag.
  for (const auto& [name, content] : {std::pair{"fresh.x84", text}, std::pair{"stale.x84", text.replace(at, 22, "<Total>1.00</Total>")}}) {
    SCOPED_TRACE(name);
    qem::testing::WriteWholeFile(folder.File(name), content);
    // Cleared in each pass, so that the flag read below comes from this opening and not from SetUp
    // or the previous pass.
    controller->fileState().modified = false;
    DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
    ASSERT_TRUE(controller->fileOperations().openFile(QString::fromStdString(folder.File(name)),
                                                      QString::fromStdString(importData("tender.x83"))));
    EXPECT_EQ(controller->fileState().modified, std::string(name) == "stale.x84");
    EXPECT_EQ(rawTextOf(controller->fileState().document.Find("Award/BoQ/BoQBody/BoQCtgy/Totals"), "Total"), "2160.00")
        << "recalculated";
  }
}

// The reference to the document stays usable across openFile, because the state keeps the same
// document object and only its content changes. Nodes found before that call must not be reused,
// which is why each selection looks its node up again.
TEST_F(TendrixController, CompletenessOfASectionAndOfTheBill) {
  auto& document = controller->fileState().document;
  // The tender alone: nothing priced, no VAT.
  DialogScript::Activate(DialogScript({{"completeness", {}, "IDOK"}, {"completeness", {}, "IDOK"},
                                       {"completeness", {}, "IDOK"}}));
  controller->selectNode(document.Find("Award/BoQ/BoQBody/BoQCtgy"), 8);
  const QString section = controller->checkCompleteness();
  // Only beginning and end are compared here, leaving the lines between them open; for the whole
  // bill further down the complete text is fixed. The section holds 3 of the bill's 5 items.
  EXPECT_TRUE(section.startsWith(QStringLiteral("Es sind 0 von 3 Positionen ausgefüllt.\n"))) << section.toStdString();
  EXPECT_TRUE(section.endsWith(QStringLiteral("Die Angebotsdaten in diesem Bereich sind unvollständig.")));
  // The bid taken over: every entry filled and the VAT entered.
  DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}, {"completeness", {}, "IDOK"}}));
  ASSERT_TRUE(controller->fileOperations().openFile(QString::fromStdString(importData("bid.x84")),
                                                    QString::fromStdString(importData("tender.x83"))));
  controller->selectNode(document.Find("Award/BoQ"), 7);
  EXPECT_EQ(controller->checkCompleteness(),
            QStringLiteral("Es sind 5 von 5 Positionen ausgefüllt.\nDie Umsatzsteuer ist eingetragen.\n"
                           "Die Angebotsdaten in diesem LV sind vollständig."));
  EXPECT_TRUE(DialogScript::Failures().empty());
}

// Tries to save into a folder that does not exist. The failure must reach the caller as
// kSaveFailed and leave the modified flag set, or closing would lose the entries without another
// question.
TEST_F(TendrixController, FailedSaveShowsItsProtocolAndKeepsTheBidModified) {
  qem::testing::TempFolder folder("tendrix_failed_save");
  auto& state = controller->fileState();
  state.bidPath = QString::fromStdString(folder.File("missing/bid.x84"));
  state.bidFormat = GaebFormat::DaXml;
  state.modified = true;
  ProtocolRecorder protocols;
  // Two pairs of steps: the first is used by askSave, the second by closeDown, which asks again
  // because the bid is still modified.
  DialogScript::Activate(DialogScript({{"saveBid", {}, "IDYES"}, {"Protokoll", {}, "pushOk"},
                                       {"saveBid", {}, "IDYES"}, {"Protokoll", {}, "pushOk"}}));
  EXPECT_EQ(controller->askSave(false), kSaveFailed);
  EXPECT_TRUE(state.modified);
  ASSERT_EQ(protocols.texts.size(), 1u);
  EXPECT_TRUE(protocols.texts[0].contains(QStringLiteral("Die Speicherung wurde nicht durchgeführt.")))
      << protocols.texts[0].toStdString();
  EXPECT_EQ(controller->closeDown(), kSaveFailed) << "asked again, failed again";
}

// Here the target exists but its folder refuses new files. Besides the failure report, the old bid
// must keep its bytes and no file starting with "bid.x84." may remain beside it.
TEST_F(TendrixController, SaveIntoAReadOnlyFolderFailsAndKeepsTheOldBid) {
  qem::testing::TempFolder folder("tendrix_read_only");
  const std::string bid = folder.File("bid.x84");
  std::filesystem::copy_file(importData("bid.x84"), bid);
  const std::string old = qem::testing::ReadWholeFile(bid);
  // Root writes even into a folder without write bits: for root the folder is made immutable.
  const std::string dir = folder.path().string();
  const bool root = geteuid() == 0;
  const auto lock = [&](bool on) {
    if (root) qem::testing::RunCommand({"chattr", on ? "+i" : "-i", dir});
    else std::filesystem::permissions(dir, on ? std::filesystem::perms(0555) : std::filesystem::perms(0755));
  };
  lock(true);
  // Whether the lock works depends on user and file system, so it is tried out: if a file can be
  // created after all, the folder is unlocked and the test skipped.
  std::FILE* test = std::fopen(folder.File("probe").c_str(), "w");
  if (test) {
    std::fclose(test);
    lock(false);
    GTEST_SKIP() << "cannot make a folder read-only here";
  }
  auto& state = controller->fileState();
  state.bidPath = QString::fromStdString(bid);
  state.bidFormat = GaebFormat::DaXml;
  state.modified = true;
  ProtocolRecorder protocols;
  DialogScript::Activate(DialogScript({{"saveBid", {}, "IDYES"}, {"Protokoll", {}, "pushOk"}}));
  const int answer = controller->askSave(false);
  // Unlocked before the first check, because a failing ASSERT leaves the function at once and the
  // temporary folder could then not be removed.
  lock(false);
  EXPECT_EQ(answer, kSaveFailed);
  EXPECT_TRUE(state.modified);
  ASSERT_EQ(protocols.texts.size(), 1u);
  EXPECT_TRUE(protocols.texts[0].contains(QStringLiteral("Die Speicherung wurde nicht durchgeführt.")));
  EXPECT_EQ(qem::testing::ReadWholeFile(bid), old);
  EXPECT_EQ(qem::testing::FilesStartingWith(dir, "bid.x84."), 0u);
}

// A damaged bid must not become the save target, since saving would overwrite the bidder's file
// with a tender that has no prices. The XML and the GAEB 2000 reader are tried in turn, each with
// a good tender beside the bid.
TEST_F(TendrixController, BidThatCannotBeReadIsNeverWritten) {
  qem::testing::TempFolder folder("tendrix_unreadable_bid");
  for (const char* extension : {"x", "p"}) {
    SCOPED_TRACE(extension);
    const std::string tender = folder.File(std::string("t.") + extension + "83");
    const std::string bid = folder.File(std::string("t.") + extension + "84");
    std::filesystem::copy_file(importData(*extension == 'x' ? "tender.x83" : "tender.p83"), tender,
                               std::filesystem::copy_options::overwrite_existing);
    // Both texts break off: the XML leaves GAEB and Award open, the other ends inside its second
    // begin mark.
    const std::string broken = *extension == 'x' ? "<?xml version=\"1.0\"?><GAEB><Award>" : "#begin[GAEB]\n#begin[Vergabe";
    qem::testing::WriteWholeFile(bid, broken);
    DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
    ProtocolRecorder protocols;
    EXPECT_FALSE(controller->fileOperations().openFile(QString::fromStdString(bid), QString::fromStdString(tender)));
    EXPECT_EQ(protocols.texts.size(), 1u) << "its protocol, and no offer to create it";
    EXPECT_TRUE(controller->fileState().bidPath.isEmpty());
    // Sets the flag by hand so that a save would be due; the empty bidPath is then what keeps
    // askSave from writing, and it answers kSaveDeclined.
    controller->fileState().modified = true;
    EXPECT_EQ(controller->askSave(false), kSaveDeclined) << "nothing open that could be saved";
    EXPECT_EQ(qem::testing::ReadWholeFile(bid), broken);
  }
}

// A tender that cannot be read, opened alone, is said once, headed by its kind and naming the
// file; nothing of it stays open.
TEST_F(TendrixController, TenderThatCannotBeReadIsSaidWithItsName) {
  qem::testing::TempFolder folder("tendrix_unreadable_tender");
  const std::string xml = qem::testing::ReadWholeFile(importData("tender.x83"));
  const struct {
    const char* name;
    const char* file;
    std::string content;
    const char* heading;
  } cases[] = {{"an XML tender cut in half", "half.x83", xml.substr(0, xml.size() / 2), "Auswertung der X83 Datei"},
               {"an XML tender cut before its root", "head.x83", xml.substr(0, xml.find("<GAEB")), "Auswertung der X83 Datei"},
               {"a GAEB 2000 tender cut", "cut.p83", "#begin[GAEB]\n#begin[Vergabe", "Auswertung der D83 Datei"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.file);
    qem::testing::WriteWholeFile(path, c.content);
    DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
    ProtocolRecorder protocols;
    EXPECT_FALSE(controller->fileOperations().openFile({}, QString::fromStdString(path)));
    EXPECT_TRUE(DialogScript::Failures().empty());
    ASSERT_EQ(protocols.texts.size(), 1u);
    const QString& text = protocols.texts[0];
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.heading) + ": " + QString::fromStdString(path))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(QString::fromStdString(path))))
        << text.toStdString();
    // Two adjacent quotes would mean that a message was built with an empty file name.
    EXPECT_FALSE(text.contains(QStringLiteral("''"))) << text.toStdString();
    EXPECT_TRUE(controller->fileState().tenderPath.isEmpty());
    EXPECT_EQ(controller->fileState().document.Find("Award/BoQ"), nullptr) << "no tree of it";
  }
}

}  // namespace
}  // namespace tendrix
