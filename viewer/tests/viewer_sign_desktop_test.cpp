// The sign command of the staged qemView on a private X desktop, on the staged road (job server,
// kernel host, the soft token; every dialog answered by the road's dialog script): a TIFF gets
// a detached signature that openssl cms accepts; a PDF gets a visible signature whose rectangle
// is dragged on its page with xdotool, valid in pdfsig and clean in qpdf --check, its field
// where it was dragged and showing the installed template's signer and time there (pdftoppm,
// pdftotext), the same bytes under the user's German locale as under the C locale; a
// signed PDF whose later revision raises the catalog's /Version verifies valid under both; the
// kernel's certificate choice is gone from the screen once the signature request shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/view/view_document.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/types.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/window_pixels.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/shown_in_rectangle.h"
#include "testing/signed_pdfs.h"
#include "viewer/tests/message_wait.h"
#include "viewer/tests/toolbar_buttons.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::WaitDispatching;
using qem::testing::RunCommand;

constexpr UINT kSignCommand = 32771;
constexpr UINT kVerifyCommand = 32772;
constexpr const char* kSignFrameClass = "qemCtlFrame";
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

// The X session and the road, once for the program: the viewers started here inherit both.
class SignDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The viewer's own dialogs: the PDF signature kind, the module's "visible?" (Yes), the mark
    // hint, the question whether to insert the field there (Yes). The kernel's are confirmed (its
    // first success message, captioned as the viewer's boxes, may take the first Yes and is then
    // closed unanswered, which changes nothing).
    StartSuite(
        "[192]\nbutton=\"1066\"\n[Varentek Quillbox]\nbutton=IDYES\n[Varentek Quillbox]\nbutton=IDOK\n"
        "[Varentek Quillbox]\nbutton=IDYES\n"
        // The first signature request waits, as a person reads it: meanwhile it is moved off the frame.
        "[dialog544]\ndelay=6000\nbutton=IDOK\n");
  }
  // The X session and the road with the dialog steps before the road's own.
  static void StartSuite(const std::string& steps, DWORD takeSingleCertificate = 1) {
    s_session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    s_road = std::make_unique<qem::testing::StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, takeSingleCertificate}},
        std::vector<qem::testing::PcscReaderLine>{}, steps);
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    if (s_road) {
      EXPECT_TRUE(s_road->Shutdown());
    }
    s_road.reset();
    s_session.reset();
  }
  void SetUp() override { ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared"; }

  // The staged viewer on the file; its frame window, null when none came.
  HWND StartViewer(const std::string& file, std::vector<std::string> environment = {}) {
    m_errors = qem::testing::TempPath("sign-viewer-stderr.txt");
    m_stderr = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    platform::SpawnOptions spawn;
    spawn.standardError = m_stderr;
    spawn.environment = std::move(environment);
    m_process = platform::SpawnProcess({std::string(std::getenv("QEM_STAGE_DIR")) + "/qemView", file}, spawn);
    HWND frame = nullptr;
    WaitDispatching([&] { return (frame = FindWindowA(kSignFrameClass, nullptr)) != nullptr; }, 20000);
    return frame;
  }
  void TearDown() override {
    if (HWND frame = FindWindowA(kSignFrameClass, nullptr)) PostMessageA(frame, WM_CLOSE, 0, 0);
    if (m_process) {
      if (!WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000))
        TerminateProcess(m_process, 1);
    }
    EndViewer();
  }
  // The handles of a viewer that has ended, before the next one starts.
  void EndViewer() {
    if (m_process) CloseHandle(m_process);
    if (m_stderr && m_stderr != INVALID_HANDLE_VALUE) CloseHandle(m_stderr);
    m_process = nullptr;
    m_stderr = nullptr;
  }
  // The environment of a viewer that runs under the locale as a user's session sets it (the
  // German one made privately when the machine lacks it).
  static std::vector<std::string> LocaleEnvironment(const std::string& name) {
    std::string folder;
    if (name != "C.UTF-8") {
      folder = qem::testing::PrivateLocale(name, (qem::testing::TestTempDir() / "locales").string());
      EXPECT_FALSE(folder.empty()) << name << ": no such locale and localedef could not make one";
      if (folder == "system") folder.clear();
    }
    return {"LANG=" + name, "LC_ALL=", "LC_NUMERIC=", "LANGUAGE=", "LOCPATH=" + folder};
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  static inline std::unique_ptr<qem::testing::XSession> s_session;

 public:
  static qem::testing::XSession& Session() { return *s_session; }

 protected:
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
  HANDLE m_process = nullptr;
  HANDLE m_stderr = nullptr;
  std::string m_errors;
};

// The share of pixels of the rectangle that differ between two screenshots.
double ChangedShare(const QImage& one, const QImage& other, const QRect& area) {
  long changed = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x, ++all) changed += one.pixel(x, y) != other.pixel(x, y);
  return all ? static_cast<double>(changed) / static_cast<double>(all) : 1.0;
}

// While the kernel's signature request is up, the frame repaints what the request uncovers.
TEST_F(SignDesktop, SignCommandOnATiffMakesADetachedSignature) {
  qem::testing::TempFolder folder("sign-desktop-tiff");
  const std::string tiff = folder.File("scan.tif");
  const auto made = RunCommand({"convert", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                                "rectangle 40,40 260,120", "-compress", "none", tiff});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const HWND frame = StartViewer(tiff);
  ASSERT_NE(frame, nullptr) << Errors();
  WaitDispatching([] { return false; }, 800);
  const std::string beforePath = qem::testing::TempPath("sign-before-request.png");
  s_session->Screenshot(beforePath);
  const QImage before(QString::fromStdString(beforePath));
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));
  const unsigned long request = s_session->WaitForWindow("Signaturanforderung", 30000);
  ASSERT_NE(request, 0u) << Errors();
  // Over the frame's top left corner, then away to the screen's bottom right.
  const std::string id = std::to_string(request);
  ASSERT_EQ(RunCommand({"xdotool", "windowmove", "--sync", id, "0", "0"}).exitCode, 0);
  WaitDispatching([] { return false; }, 400);
  const auto geometry = RunCommand({"xdotool", "getwindowgeometry", "--shell", id});
  int width = 0, height = 0;
  std::istringstream lines(geometry.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  ASSERT_GT(width, 0) << geometry.output;
  ASSERT_GT(height, 0) << geometry.output;
  ASSERT_EQ(RunCommand({"xdotool", "windowmove", "--sync", id, std::to_string(s_session->Width() - width),
                        std::to_string(s_session->Height() - height)}).exitCode, 0);
  WaitDispatching([] { return false; }, 800);
  const std::string movedPath = qem::testing::TempPath("sign-request-moved.png");
  s_session->Screenshot(movedPath);
  const QImage uncovered(QString::fromStdString(movedPath));
  const QRect corner(0, 0, std::min(width, s_session->Width() - width), std::min(height, s_session->Height() - height));
  EXPECT_LT(ChangedShare(before, uncovered, corner), 0.05)
      << "the frame repainted the corner the request left, while the request waits";
  const std::string p7s = tiff + ".p7s";
  ASSERT_TRUE(WaitDispatching([&] { return fs::exists(p7s) && fs::file_size(p7s) > 0; }, 60000)) << Errors();
  WaitDispatching([] { return false; }, 500);
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7s, "-content",
                                    tiff, "-noverify", "-out", "/dev/null"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(FindWindowA(kSignFrameClass, nullptr), nullptr) << "the viewer shows the signed document";
}

// The same road with the kernel's certificate choice before its signature request.
class SignDesktopChoice : public SignDesktop {
 protected:
  static void SetUpTestSuite() {
    // Each choice waits, as a person reads it, then takes erika's row; each request waits too.
    // The viewer's own for the PDF: the signature embedded, no visible field.
    const std::string answers =
        "[dialog240]\ndelay=3000\n242=Erika "
        "Mustermann\nbutton=IDOK\n[dialog544]\ndelay=5000\nbutton=IDOK\n";
    StartSuite(answers + answers + "[192]\nbutton=\"1066\"\n[Varentek Quillbox]\nbutton=IDNO\n", 0);
  }
};

// The share of pixels of the region that differ between two screenshots.
double ChangedShare(const QImage& one, const QImage& other, const QRegion& region) {
  long changed = 0, all = 0;
  for (const QRect& area : region) {
    const double share = ChangedShare(one, other, area);
    const long pixels = static_cast<long>(area.width()) * area.height();
    changed += static_cast<long>(share * static_cast<double>(pixels));
    all += pixels;
  }
  return all ? static_cast<double>(changed) / static_cast<double>(all) : 1.0;
}

// After the choice's OK its window is gone while the request waits: where the choice stood and
// the request does not, the screen shows again what the viewer showed before. On both roads: a
// TIFF's detached signature, whose choice comes inside the signature job, and the signature
// embedded in a PDF, whose certificate is chosen in a job of its own before the signature's.
TEST_F(SignDesktopChoice, TheChoiceIsGoneWhileTheRequestWaits) {
  qem::testing::TempFolder folder("sign-desktop-choice");
  const std::string tiff = folder.File("scan.tif"), pdf = folder.File("offer.pdf");
  ASSERT_EQ(RunCommand({"convert", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                        "rectangle 40,40 260,120", "-compress", "none", tiff})
                .exitCode,
            0);
  ASSERT_EQ(
      RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o",
                  pdf, "-c",
                  "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Angebot) show showpage"})
          .exitCode,
      0);
  for (const std::string& document : {tiff, pdf}) {
    SCOPED_TRACE(document);
    const std::string original = qem::testing::ReadWholeFile(document);
    const HWND frame = StartViewer(document);
    ASSERT_NE(frame, nullptr) << Errors();
    WaitDispatching([] { return false; }, 1500);
    const std::string name = fs::path(document).extension().string().substr(1);
    const std::string beforePath = qem::testing::TempPath("choice-before-" + name + ".png");
    s_session->Screenshot(beforePath);
    const QImage before(QString::fromStdString(beforePath));
    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));

    // The choice (its caption without the request's word) while the script waits.
    const unsigned long choice = s_session->WaitForWindow("^Varentek Quillbox$", 30000);
    ASSERT_NE(choice, 0u) << Errors();
    WaitDispatching([] { return false; }, 800);
    const QRect choiceArea = qem::testing::WindowRectangle(choice);
    const std::string choicePath = qem::testing::TempPath("choice-up-" + name + ".png");
    s_session->Screenshot(choicePath);
    const QImage chosen(QString::fromStdString(choicePath));
    ASSERT_GT(qem::testing::DarkPixelsOfWindow(choicePath, choice), 200)
        << "the choice shows no rows: " << choicePath;

    const unsigned long request = s_session->WaitForWindow("Signaturanforderung", 30000);
    ASSERT_NE(request, 0u) << Errors();
    WaitDispatching([] { return false; }, 1000);
    const QRect requestArea = qem::testing::WindowRectangle(request);
    const std::string requestPath = qem::testing::TempPath("choice-gone-" + name + ".png");
    s_session->Screenshot(requestPath);
    const QImage requested(QString::fromStdString(requestPath));
    EXPECT_GT(qem::testing::DarkPixelsOfWindow(requestPath, request), 200)
        << "the request shows no text";
    const QRegion uncovered = QRegion(choiceArea).subtracted(QRegion(requestArea));
    ASSERT_FALSE(uncovered.isEmpty()) << "the request covers the whole choice";
    ASSERT_GT(ChangedShare(before, chosen, uncovered), 0.3)
        << "the choice did not cover the frame: " << choicePath;
    EXPECT_LT(ChangedShare(before, requested, uncovered), 0.05)
        << "the choice's contents are still on the screen beside the request: " << requestPath;

    // Signed: a detached signature beside the TIFF, a second revision of the PDF.
    const std::string p7s = tiff + ".p7s";
    ASSERT_TRUE(WaitDispatching(
        [&] {
          return document == tiff
                     ? fs::exists(p7s) && fs::file_size(p7s) > 0
                     : qem::testing::ReadFileOrEmpty(pdf).size() > original.size() + 1000;
        },
        60000))
        << Errors();
    WaitDispatching([] { return false; }, 1500);
    const auto verified =
        document == tiff
            ? RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7s,
                          "-content", tiff, "-noverify", "-out", "/dev/null"})
            : RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(
        WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000));
    EndViewer();
  }
}

// The same road where the user cancels the kernel's signature request.
class SignDesktopCancelled : public SignDesktop {
 protected:
  static void SetUpTestSuite() {
    // The PDF signature kind, the module's "visible?" (No: an invisible one), then Cancel in the
    // kernel's request once it has been read for a while.
    StartSuite("[192]\nbutton=\"1066\"\n[Varentek Quillbox]\nbutton=IDNO\n[dialog544]\ndelay=3000\nbutton=IDCANCEL\n");
  }
  // The kernel host's own log, where the dialog script says which of its dialogs it answered.
  static std::string KernelLog() {
    return qem::testing::ReadFileOrEmpty(
        (qem::testing::TestTempDir() / "road/runtime/quillbox/qemSEMx.log").string());
  }
};

// A cancelled signature leaves the document as it was and none of the working files.
TEST_F(SignDesktopCancelled, CancelledRequestLeavesNoWorkingFile) {
  qem::testing::TempFolder folder("sign-desktop-cancel");
  const std::string pdf = folder.File("offer.pdf");
  const auto made = RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o", pdf,
                                "-c", "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Angebot) show showpage"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string original = qem::testing::ReadWholeFile(pdf);
  qem::testing::TempFolder work("sign-desktop-cancel-work");
  const HWND frame = StartViewer(pdf, {"TMPDIR=" + work.path().string()});
  ASSERT_NE(frame, nullptr) << Errors();
  WaitDispatching([] { return false; }, 1500);
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));
  // The request comes, and goes when it is cancelled.
  ASSERT_TRUE(WaitDispatching([&] { return s_session->WaitForWindow("Signaturanforderung", 100) != 0; }, 30000)) << Errors();
  ASSERT_TRUE(WaitDispatching([&] { return s_session->WaitForWindow("Signaturanforderung", 100) == 0; }, 30000));
  WaitDispatching([] { return false; }, 1500);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000));
  EXPECT_EQ(qem::testing::ReadWholeFile(pdf), original);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(work.path())) left.push_back(entry.path().string());
  EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
  // The cancel is the user's choice: no warning that the file could not be signed.
  const std::string boxes = KernelLog();
  EXPECT_NE(boxes.find("'dialog544'"), std::string::npos) << "the kernel's answers are read: " << boxes;
  EXPECT_EQ(boxes.find("konnte nicht signiert werden"), std::string::npos) << boxes;
  EXPECT_EQ(boxes.find("could not be signed"), std::string::npos) << boxes;
  EXPECT_EQ(Errors().find("Die Signatur konnte nicht"), std::string::npos) << Errors();
}

// The page's white area on the grey page view, right of the left pane.
QRect WhitePage(const QImage& shot) {
  int left = -1, right = -1, top = -1, bottom = -1;
  const int y = shot.height() / 2;
  for (int x = 250; x < shot.width(); ++x) {
    if ((shot.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) continue;
    if (left < 0) left = x;
    right = x;
  }
  if (left < 0) return {};
  const int x = (left + right) / 2;
  for (int yy = 0; yy < shot.height(); ++yy) {
    if ((shot.pixel(x, yy) & 0xFFFFFFu) != 0xFFFFFFu) continue;
    if (top < 0) top = yy;
    bottom = yy;
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(SignDesktop, VisibleSignatureAtTheDraggedRectangle) {
  // The same drag under the C locale and under the user's German one: the module that writes
  // the field runs in the viewer, so the viewer's locale must not reach the file's numbers.
  std::vector<std::string> rects;
  QRect firstPage;
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    qem::testing::TempFolder folder(std::string("sign-desktop-pdf-") + name);
    const std::string pdf = folder.File("offer.pdf");
    const auto made = RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o", pdf,
                                  "-c", "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Angebot) show showpage"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The viewer's and the signing module's working files go in a folder of the test's own.
    qem::testing::TempFolder work(std::string("sign-desktop-work-") + name);
    std::vector<std::string> environment = LocaleEnvironment(name);
    environment.push_back("TMPDIR=" + work.path().string());
    const HWND frame = StartViewer(pdf, environment);
    ASSERT_NE(frame, nullptr) << Errors();
    WaitDispatching([] { return false; }, 1500);
    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));
    // The hint is confirmed by the script; then the page waits in its marking mode.
    WaitDispatching([] { return false; }, 4000);
    const std::string shotPath = qem::testing::TempPath(std::string("sign-marking-") + name + ".png");
    s_session->Screenshot(shotPath);
    const QRect page = WhitePage(QImage(QString::fromStdString(shotPath)));
    ASSERT_GT(page.width(), 100) << "the page in its marking view";
    ASSERT_GT(page.height(), 100);
    if (firstPage.isNull()) firstPage = page;
    EXPECT_EQ(page, firstPage) << "the page where the first run showed it";
    // A drag over a quarter of the page's width near its lower left.
    const int x1 = page.left() + page.width() / 8, x2 = x1 + page.width() / 4;
    const int y1 = page.top() + page.height() * 3 / 4, y2 = y1 + page.height() / 10;
    const auto dragged = RunCommand({"xdotool", "mousemove", std::to_string(x1), std::to_string(y1), "mousedown", "1",
                                     "mousemove", std::to_string((x1 + x2) / 2), std::to_string((y1 + y2) / 2),
                                     "mousemove", std::to_string(x2), std::to_string(y2), "mouseup", "1"});
    ASSERT_EQ(dragged.exitCode, 0) << dragged.output;
    // Signed when the viewer has the file back with a second revision.
    const std::string before = qem::testing::ReadWholeFile(pdf);
    ASSERT_TRUE(WaitDispatching([&] { return qem::testing::ReadFileOrEmpty(pdf).size() > before.size() + 1000; }, 60000))
        << Errors();
    WaitDispatching([] { return false; }, 1500);
    const auto checked = RunCommand({"pdfsig", pdf});
    EXPECT_NE(checked.output.find("Signature is Valid."), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("Total document signed"), std::string::npos) << checked.output;
    const auto qpdf = RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
    // The field's /Rect as the new revision writes it.
    const std::string after = qem::testing::ReadWholeFile(pdf);
    const std::size_t key = after.find("/Rect", before.size());
    ASSERT_NE(key, std::string::npos) << "no /Rect in the new revision";
    rects.push_back(after.substr(key, after.find(']', key) + 1 - key));
    EXPECT_EQ(rects.back().find(','), std::string::npos) << rects.back();

    // The field's rectangle in page points against the drag on the A4 page (595 x 842 points).
    CPDFViewDoc reader;
    ASSERT_EQ(reader.Load(pdf), CPDFViewDoc::kLoaded);
    std::vector<CPDFvDictionary*> fields;
    ASSERT_EQ(reader.GetSignatureFields(fields), 1);
    auto* rect = static_cast<CPDFvArray*>(fields.front()->Get("/Rect", true));
    ASSERT_NE(rect, nullptr);
    const auto number = [&](int i) {
      auto* n = static_cast<CPDFvNumeric*>(rect->GetAt(i));
      return n->IsInteger() ? static_cast<double>(n->GetInteger()) : n->GetReal();
    };
    const double sx = 595.0 / page.width(), sy = 842.0 / page.height();
    const double expected[4] = {(x1 - page.left()) * sx, (page.bottom() - y2) * sy, (x2 - page.left()) * sx,
                                (page.bottom() - y1) * sy};
    // The screen's pixels and the module's millimetres (72/25.4 against 2.8) give a few points.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(number(i), expected[i], 8.0) << "corner value " << i;
    // The installation's template fills the field: the signer's name and the signing time,
    // drawn inside it and read there, the digits the same under either locale.
    const double box[4] = {number(0), number(1), number(2), number(3)};
    const qem::testing::ShownInRectangle shown =
        qem::testing::ShownIn(pdf, 1, box, folder.File("shown"));
    EXPECT_GT(shown.darkPixels, 30) << "of " << shown.pixels << " pixels inside the field";
    EXPECT_NE(shown.text.find("Erika Mustermann"), std::string::npos) << shown.text;
    EXPECT_TRUE(std::regex_search(shown.text, std::regex(R"(\d\d\.\d\d\.\d{4} +\d\d:\d\d)")))
        << shown.text;

    // Once the viewer has ended, none of the signing's working files is left.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000));
    EndViewer();
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
  }
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], rects[1]) << "the same drag writes the same bytes under both locales";
}

// A rectangle dragged narrower than the signer's name at the size its height gives: the text is
// made smaller until its widest line fits, so the name and the signing time read whole inside
// the field, under the user's German locale as under the C locale.
TEST_F(SignDesktop, ANarrowRectangleShowsTheWholeName) {
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    qem::testing::TempFolder folder(std::string("sign-desktop-narrow-") + name);
    const std::string pdf = folder.File("offer.pdf");
    ASSERT_EQ(RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o", pdf, "-c",
                          "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Angebot) show showpage"})
                  .exitCode,
              0);
    const HWND frame = StartViewer(pdf, LocaleEnvironment(name));
    ASSERT_NE(frame, nullptr) << Errors();
    WaitDispatching([] { return false; }, 1500);
    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));
    WaitDispatching([] { return false; }, 4000);
    const std::string shotPath = qem::testing::TempPath(std::string("narrow-marking-") + name + ".png");
    s_session->Screenshot(shotPath);
    const QRect page = WhitePage(QImage(QString::fromStdString(shotPath)));
    ASSERT_GT(page.width(), 100) << "the page in its marking view";
    // A tenth of the page's width: about 60 points, where the name at 12 points takes 104.
    const int x1 = page.left() + page.width() / 8, x2 = x1 + page.width() / 10;
    const int y1 = page.top() + page.height() * 3 / 4, y2 = y1 + page.height() / 10;
    ASSERT_EQ(RunCommand({"xdotool", "mousemove", std::to_string(x1), std::to_string(y1), "mousedown", "1",
                          "mousemove", std::to_string((x1 + x2) / 2), std::to_string((y1 + y2) / 2), "mousemove",
                          std::to_string(x2), std::to_string(y2), "mouseup", "1"})
                  .exitCode,
              0);
    const std::string before = qem::testing::ReadWholeFile(pdf);
    ASSERT_TRUE(WaitDispatching([&] { return qem::testing::ReadFileOrEmpty(pdf).size() > before.size() + 1000; }, 60000))
        << Errors();
    WaitDispatching([] { return false; }, 1500);
    EXPECT_NE(RunCommand({"pdfsig", pdf}).output.find("Signature is Valid."), std::string::npos);
    CPDFViewDoc reader;
    ASSERT_EQ(reader.Load(pdf), CPDFViewDoc::kLoaded);
    std::vector<CPDFvDictionary*> fields;
    ASSERT_EQ(reader.GetSignatureFields(fields), 1);
    auto* rect = static_cast<CPDFvArray*>(fields.front()->Get("/Rect", true));
    ASSERT_NE(rect, nullptr);
    double box[4] = {};
    for (int i = 0; i < 4; ++i) {
      auto* n = static_cast<CPDFvNumeric*>(rect->GetAt(i));
      box[i] = n->IsInteger() ? static_cast<double>(n->GetInteger()) : n->GetReal();
    }
    EXPECT_LT(box[2] - box[0], 80.0) << "a narrow field";
    const qem::testing::ShownInRectangle shown = qem::testing::ShownIn(pdf, 1, box, folder.File("shown"));
    EXPECT_NE(shown.text.find("Erika Mustermann"), std::string::npos) << shown.text;
    EXPECT_TRUE(std::regex_search(shown.text, std::regex(R"(\d\d\.\d\d\.\d{4} +\d\d:\d\d)"))) << shown.text;
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000));
    EndViewer();
  }
}


QImage SignShot(const std::string& name) {
  const std::string path = qem::testing::TempPath(name + ".png");
  SignDesktop::Session().Screenshot(path);
  return QImage(QString::fromStdString(path));
}

// A report icon (bitmap 214 to 219 of the program) as the report view shows it, on white.
QImage ReportIcon(unsigned bitmap) {
  const QImage icon(QString::fromStdString(std::string(QEM_VIEWER_BITMAPS) + "/" + std::to_string(bitmap) + ".xpm"));
  QImage shown(icon.size(), QImage::Format_RGB32);
  shown.fill(Qt::white);
  QPainter painter(&shown);
  painter.drawImage(0, 0, icon);
  return shown;
}

bool ShowsReportIcon(const QImage& shot, unsigned bitmap) {
  return qem::testing::FindIcon(shot.copy(0, 0, 260, shot.height()), ReportIcon(bitmap), shot.height()).x() >= 0;
}

// The sign button signs; the verify button fills the report on the tab "Unterschrift(en)",
// whose icon changes from "not verified" to a result; a container holding a PDF opens as its PDF.
TEST_F(SignDesktop, ButtonsSignAndVerifyAndAPdfContainerOpens) {
  qem::testing::TempFolder folder("sign-desktop-buttons");
  const std::string tiff = folder.File("letter.tif");
  const auto made = RunCommand({"convert", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                                "rectangle 40,40 260,120", "-compress", "none", tiff});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  {
    const HWND frame = StartViewer(tiff);
    ASSERT_NE(frame, nullptr) << Errors();
    WaitDispatching([] { return false; }, 1200);
    const QImage beforeSigning = SignShot("sign-buttons");
    const QPoint sign = qem::testing::FindIcon(beforeSigning, qem::testing::StripIcon(146, 8));
    ASSERT_GE(sign.x(), 0) << "the sign button";
    // Without a signature the verify button is greyed (its disabled image from strip 150).
    EXPECT_LT(qem::testing::FindIcon(beforeSigning, qem::testing::StripIcon(146, 9)).x(), 0);
    EXPECT_GE(qem::testing::FindIcon(beforeSigning, qem::testing::StripIcon(150, 9)).x(), 0);
    s_session->Click(sign.x(), sign.y(), 1);
    const std::string p7s = tiff + ".p7s";
    ASSERT_TRUE(WaitDispatching([&] { return fs::exists(p7s) && fs::file_size(p7s) > 0; }, 60000)) << Errors();
    WaitDispatching([] { return false; }, 800);
    const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7s,
                                      "-content", tiff, "-noverify", "-out", "/dev/null"});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    // The tab "Unterschrift(en)" beside "Dokument" at the left pane's top.
    s_session->Click(146, 124, 1);
    WaitDispatching([] { return false; }, 800);
    EXPECT_TRUE(ShowsReportIcon(SignShot("report-before"), 214)) << "the signature file, not verified";
    // The verify button is usable now that the document has a signature.
    const QPoint verify = qem::testing::FindIcon(SignShot("verify-button"), qem::testing::StripIcon(146, 9));
    ASSERT_GE(verify.x(), 0) << "the verify button, enabled";
    s_session->Click(verify.x(), verify.y(), 1);
    EXPECT_TRUE(WaitDispatching([&] {
      const QImage shot = SignShot("report-after");
      return !ShowsReportIcon(shot, 214) && (ShowsReportIcon(shot, 215) || ShowsReportIcon(shot, 216) ||
                                             ShowsReportIcon(shot, 218) || ShowsReportIcon(shot, 219));
    }, 60000)) << "the verification's result in the report\n" << Errors();
    PostMessageA(frame, WM_CLOSE, 0, 0);
    WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000);
  }
  // A PDF signed with its content enclosed (openssl cms, a throwaway key) opens as the PDF.
  const std::string pdf = folder.File("enclosed.pdf");
  ASSERT_EQ(RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o", pdf, "-c",
                        "/Helvetica findfont 60 scalefont setfont 72 600 moveto (Inhalt) show showpage"}).exitCode, 0);
  const std::string key = folder.File("key.pem"), cert = folder.File("cert.pem"), p7m = pdf + ".p7m";
  ASSERT_EQ(RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-subj", "/CN=Enclosing", "-days", "2"}).exitCode, 0);
  ASSERT_EQ(RunCommand({"openssl", "cms", "-sign", "-nodetach", "-binary", "-in", pdf, "-signer", cert, "-inkey", key,
                        "-outform", "DER", "-out", p7m}).exitCode, 0);
  EndViewer();
  const HWND frame = StartViewer(p7m);
  ASSERT_NE(frame, nullptr) << "the container's PDF is shown\n" << Errors();
  ASSERT_TRUE(WaitDispatching([&] { return WhitePage(SignShot("container-pdf")).width() > 100; }, 20000)) << Errors();
  const QImage shot = SignShot("container-pdf");
  const QRect page = WhitePage(shot);
  int ink = 0;
  for (int y = page.top(); y <= page.bottom(); ++y)
    for (int x = page.left(); x <= page.right(); ++x) ink += qGray(shot.pixel(x, y)) < 100;
  EXPECT_GT(ink, 200) << "the PDF's text on its page";
}


// A later revision that raises the catalog's /Version (to 1.7, and to 2.0 with its extensions,
// as newer writers do) changes nothing the signature forbids: the verify button's verdict for
// the field is valid under the user's German locale as under the C locale.
TEST_F(SignDesktop, ARaisedCatalogVersionReadsValidUnderBothLocales) {
  qem::testing::TempFolder folder("sign-desktop-version");
  const std::string signedPdf = qem::testing::OpensslSignedPdf(folder.path().string());
  ASSERT_FALSE(signedPdf.empty());
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> /Version ";
  const std::pair<const char*, std::string> raised[] = {
      {"1.7", catalog + "/1.7 >>"},
      {"2.0", catalog + "/2.0 /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> >>"}};
  for (const auto& [version, body] : raised) {
    const std::string pdf = folder.File(std::string("raised-") + version + ".pdf");
    qem::testing::WriteWholeFile(pdf, qem::testing::AppendUpdate(signedPdf, {{1, body}}));
    for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
      SCOPED_TRACE(std::string(version) + " under " + name);
      const HWND frame = StartViewer(pdf, LocaleEnvironment(name));
      ASSERT_NE(frame, nullptr) << Errors();
      WaitDispatching([] { return false; }, 1500);
      // The tab "Unterschrift(en)" beside "Dokument" at the left pane's top: the field, not verified.
      s_session->Click(146, 124, 1);
      WaitDispatching([] { return false; }, 800);
      EXPECT_TRUE(ShowsReportIcon(SignShot("version-before"), 214)) << "the field, not verified";
      ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kVerifyCommand, 0));
      QImage shot;
      EXPECT_TRUE(WaitDispatching([&] {
        shot = SignShot("version-after");
        return ShowsReportIcon(shot, 216) || ShowsReportIcon(shot, 218) || ShowsReportIcon(shot, 219);
      }, 60000)) << "the verification's result in the report\n" << Errors();
      EXPECT_FALSE(ShowsReportIcon(shot, 218)) << "not valid\n" << Errors();
      EXPECT_TRUE(ShowsReportIcon(shot, 216) || ShowsReportIcon(shot, 219)) << "valid\n" << Errors();
      PostMessageA(frame, WM_CLOSE, 0, 0);
      ASSERT_TRUE(WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000));
      EndViewer();
    }
  }
}

}  // namespace
