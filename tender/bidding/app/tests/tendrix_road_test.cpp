// The staged tendrix as the signing application and a user meet it: started with an exchange
// file or a GAEB file on a private X desktop, its boxes answered by Return or by a dialog
// script, its window closed as a window manager's close button does; the exchange file written
// here as the signing application writes it (ISO-8859-1) and read back after the exit.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/german_words.h"

namespace {

using qem::testing::CommandResult;
using qem::testing::RunCommand;
using qem::testing::XSession;

namespace fs = std::filesystem;

constexpr int kExitFailed = 255;  // -1 as a parent sees it

std::string roadData(const std::string& name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

bool roadToolsPresent() {
  for (const char* tool : {"Xvfb", "xdotool", "import", "xmllint"})
    if (RunCommand({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0) return false;
  return true;
}

// The programs started after a case that chose their locale get the environment's back.
struct LocaleBack {
  const char* lang = std::getenv("LANG");
  const char* locpath = std::getenv("LOCPATH");
  std::string langText = lang ? lang : "", locpathText = locpath ? locpath : "";
  ~LocaleBack() {
    if (lang) setenv("LANG", langText.c_str(), 1);
    else unsetenv("LANG");
    if (locpath) setenv("LOCPATH", locpathText.c_str(), 1);
    else unsetenv("LOCPATH");
  }
};

struct Box {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

class TendrixRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (roadToolsPresent()) s_session = std::make_unique<XSession>(1024, 768);
  }
  static void TearDownTestSuite() { s_session.reset(); }

  void SetUp() override {
    if (!s_session) GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or xmllint missing";
    fs::create_directories(m_folder.path() / "ZYL/Ten-Mark");
    unsetenv("QEM_DIALOG_SCRIPT");
  }

  std::string file(const std::string& name) const { return m_folder.File(name); }
  std::string settingsFile() const { return file("ZYL/Ten-Mark/tendrix.ini"); }

  // A settings file with the window's place and the bidder's own address.
  void writeSettings() const {
    qem::testing::WriteWholeFile(settingsFile(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tendrix><Main><Pos><Left>10</Left><Top>10</Top>"
        "<Right>909</Right><Bottom>609</Bottom></Pos></Main><BieterDaten>"
        "<FirmennameZeile1>Musterbau GmbH</FirmennameZeile1><StrassePostfach>Hauptstra\xc3\x9f" "e 1</StrassePostfach>"
        "<PLZ>12345</PLZ><Ort>Musterstadt</Ort></BieterDaten></Tendrix>\n");
  }

  // The exchange file as the signing application writes it: ISO-8859-1, backslashes as slashes.
  void writeExchange(const std::string& tender, const std::string& bid, bool bidNew, const std::string& tbDefault) const {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<GaebTool>\n";
    text += "    <D83 path=\"" + tender + "\"/>\n    <D84 path=\"" + bid + "\"" + (bidNew ? " new=\"true\"" : "") + "/>\n";
    text += "    <state ready=\"false\"/>\n    <control name=\"tb_default\"" + tbDefault + "/>\n";
    text += "    <control name=\"Bemerkung\" value=\"Gr\xfc\xdf" "e\"/>\n    <FractDig UP=\"\"/>\n</GaebTool>\n";
    qem::testing::WriteWholeFile(file("exchange.xml"), text);
  }

  void writeScript(const std::string& text) const {
    qem::testing::WriteWholeFile(file("script.txt"), text);
    setenv("QEM_DIALOG_SCRIPT", file("script.txt").c_str(), 1);
  }

  std::future<CommandResult> start(std::vector<std::string> args) const {
    // The user's application-data folder (CSIDL_APPDATA) is this test's folder.
    // A program that never ends (a question the script does not answer repeats) is stopped, so
    // the case fails instead of waiting for the test's time-out.
    // Its output goes to a file, so the test can see what it has done while it runs.
    args.insert(args.begin(), {"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", outputFile(), "timeout", "-k",
                               "5", "90", "env", "XDG_CONFIG_HOME=" + m_folder.path().string(),
                               QEM_TENDRIX_PATH});
    return std::async(std::launch::async, [args] { return RunCommand(args); });
  }

  std::string outputFile() const { return file("tendrix.out"); }

  // Until the running program's output holds text count times. A close sent while a box is
  // still up is refused (the window is blocked), so a case closes only after the boxes it
  // expects were answered.
  bool waitForOutput(const std::string& text, std::size_t count = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const std::string output = qem::testing::ReadFileOrEmpty(outputFile());
      std::size_t seen = 0;
      for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++seen;
      if (seen >= count) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The window ids xdotool printed; its warnings (it writes them to the same output, e.g. for a
  // window that went while it looked) are no ids.
  static std::vector<unsigned long> windowIds(const std::string& output) {
    std::vector<unsigned long> ids;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line.size() < 20 &&
          line.find_first_not_of("0123456789") == std::string::npos)
        ids.push_back(std::stoul(line));
    return ids;
  }

  // The main window: named "... Tendrix" like the boxes, but the only one that wide.
  unsigned long mainWindow(const std::string& pattern = "Tendrix$") const {
    // As long as a program started while the whole suite runs may take for its first window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
      const CommandResult found = RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern});
      seen = found.output;
      for (unsigned long id : windowIds(found.output)) {
        const CommandResult shape =
            RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
        seen += shape.output;
        std::smatch m;
        if (std::regex_search(shape.output, m, std::regex("WIDTH=(\\d+)")) && std::stoi(m[1]) >= 800)
          return id;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // What the case's failure cannot show: the windows last found and what the program said.
    std::cerr << "no main window after 30 s; windows last found:\n" << seen << "program output:\n"
              << qem::testing::ReadFileOrEmpty(outputFile()) << "\n";
    return 0;
  }

  std::vector<unsigned long> boxesBesides(unsigned long main) const {
    const CommandResult found = RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^(Tendrix|Meldungen)$"});
    std::vector<unsigned long> ids;
    for (unsigned long id : windowIds(found.output))
      if (id != main) ids.push_back(id);
    return ids;
  }

  // The next box up besides the main window, with its place; id 0 after the timeout.
  Box waitForBox(unsigned long main, unsigned long previous = 0) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      for (unsigned long id : boxesBesides(main)) {
        if (id == previous) continue;
        const CommandResult shape = RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
        Box box{id};
        std::smatch m;
        const std::string& text = shape.output;
        if (std::regex_search(text, m, std::regex("X=(-?\\d+)"))) box.x = std::stoi(m[1]);
        if (std::regex_search(text, m, std::regex("Y=(-?\\d+)"))) box.y = std::stoi(m[1]);
        if (std::regex_search(text, m, std::regex("WIDTH=(\\d+)"))) box.width = std::stoi(m[1]);
        if (std::regex_search(text, m, std::regex("HEIGHT=(\\d+)"))) box.height = std::stoi(m[1]);
        if (box.width > 50 && box.height > 30) return box;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  // Until no box has been up for half a second (scripted answers and progress windows done).
  void waitForQuiet(unsigned long main) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      if (!boxesBesides(main).empty()) quietSince = std::chrono::steady_clock::now();
      else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void pressReturn(unsigned long window) const {
    RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Return"});
  }

  // A new bid on the road's tender from a fresh exchange file, its three opening boxes (VAT,
  // bidder data, the client's defaults) answered with Return: the main window, 0 when it or a
  // box did not come.
  unsigned long startNewBid(std::future<CommandResult>& run) const {
    fs::copy_file(roadData("tender.x83"), file("tender.x83"), fs::copy_options::overwrite_existing);
    fs::remove(file("bid.x84"));
    writeSettings();
    writeExchange(file("tender.x83"), file("bid.x84"), true, "");
    run = start({"-tenmark", file("exchange.xml")});
    const unsigned long main = mainWindow();
    if (main == 0) return 0;
    unsigned long previous = 0;
    for (int box = 0; box < 3; ++box) {
      const Box up = waitForBox(main, previous);
      if (up.id == 0) {
        ADD_FAILURE() << "opening box " << box << " did not come";
        return 0;
      }
      pressReturn(up.id);
      previous = up.id;
    }
    waitForQuiet(main);
    return main;
  }

  // A person's pace: the program's answer to a key before the next.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
  static void keys(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      s_session->Key(name);
      settle();
    }
  }
  static void type(const char* text) {
    RunCommand({"xdotool", "type", "--delay", "30", text});
    settle();
  }

  QImage screenshot(const std::string& name) const {
    const std::string path = file(name + ".png");
    s_session->Screenshot(path);
    QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull()) << path;
    return image;
  }

  CommandResult finished(std::future<CommandResult>& run) const {
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "tendrix did not end";
      return {};
    }
    CommandResult result = run.get();
    result.output = qem::testing::ReadFileOrEmpty(outputFile());
    return result;
  }

  std::unique_ptr<platform::gaeb::GXML_GAEB> readExchange() const {
    auto exchange = std::make_unique<platform::gaeb::GXML_GAEB>();
    exchange->SetRootName("GaebTool");
    EXPECT_TRUE(exchange->Read(file("exchange.xml"), "anyObject"));
    return exchange;
  }

  static inline std::unique_ptr<XSession> s_session;
  qem::testing::TempFolder m_folder{"tendrix_road"};
};

// Pixels of the box's rectangle that the test names: dark text, the warning icon's yellow and
// the information and question icons' blue.
struct BoxPixels {
  int dark = 0, yellow = 0, blue = 0;
};

BoxPixels pixelsOf(const QImage& image, const Box& box) {
  BoxPixels out;
  for (int y = std::max(0, box.y); y < std::min(image.height(), box.y + box.height); ++y)
    for (int x = std::max(0, box.x); x < std::min(image.width(), box.x + box.width); ++x) {
      const QRgb p = image.pixel(x, y);
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      out.dark += r < 80 && g < 80 && b < 80;
      out.yellow += r > 200 && g > 180 && b < 90;
      out.blue += b > 150 && r < 100 && g < 140;
    }
  return out;
}

TEST_F(TendrixRoad, ExchangeRunWithANewBidAsAPersonMeetsIt) {
  fs::copy_file(roadData("tender.x83"), file("tender.x83"));
  writeSettings();
  writeExchange(file("tender.x83"), file("bid.x84"), true, "");
  auto run = start({"-tenmark", file("exchange.xml")});
  const unsigned long main = mainWindow();
  ASSERT_NE(main, 0u);

  // In this order: the VAT warning, the bidder data taken from the settings, the question on
  // the client's defaults; each closed with Return.
  Box vat = waitForBox(main);
  ASSERT_NE(vat.id, 0u);
  const BoxPixels vatPixels = pixelsOf(screenshot("1-vat"), vat);
  EXPECT_GT(vatPixels.dark, 100);
  EXPECT_GT(vatPixels.yellow, 40);
  pressReturn(vat.id);
  Box bidder = waitForBox(main, vat.id);
  ASSERT_NE(bidder.id, 0u);
  const BoxPixels bidderPixels = pixelsOf(screenshot("2-bidder"), bidder);
  EXPECT_GT(bidderPixels.dark, 100);
  EXPECT_LT(bidderPixels.yellow, 5);
  EXPECT_GT(bidderPixels.blue, 20);
  pressReturn(bidder.id);
  Box question = waitForBox(main, bidder.id);
  ASSERT_NE(question.id, 0u);
  const BoxPixels questionPixels = pixelsOf(screenshot("3-question"), question);
  EXPECT_GT(questionPixels.dark, 100);
  // Two lines of question and two buttons: a larger box than the one-line information.
  EXPECT_GT(question.width, bidder.width);
  pressReturn(question.id);
  waitForQuiet(main);
  EXPECT_EQ(s_session->WindowName(main), "bid.x84 - tender.x83 - Tendrix");
  const QImage frame = screenshot("4-frame");
  // The frame's views: the long-text view's white paper fills the bottom right.
  int paper = 0;
  for (int y = 360; y < std::min(frame.height(), 560); ++y)
    for (int x = 300; x < std::min(frame.width(), 900); ++x) paper += (frame.pixel(x, y) & 0xffffff) == 0xffffffu;
  EXPECT_GT(paper, 500 * 150) << "the long-text view";

  s_session->CloseWindow(main);
  Box save = waitForBox(main);
  ASSERT_NE(save.id, 0u);
  EXPECT_GT(pixelsOf(screenshot("5-save"), save).dark, 100);
  pressReturn(save.id);
  const CommandResult result = finished(run);
  EXPECT_EQ(result.exitCode, 0) << result.output;

  EXPECT_EQ(platform::gaeb::DetectFileKind(file("bid.x84")), "GAEBDAXML");
  platform::gaeb::GXML_GAEB bid;
  ASSERT_TRUE(bid.Read(file("bid.x84")));
  EXPECT_EQ(bid.Find("Award/DP")->Text(), "84");
  EXPECT_EQ(bid.Find("GAEBInfo/ProgName")->Text(), "Tendrix");
  EXPECT_EQ(bid.Find("Award/CTR/Address/Name1")->Text(), "Musterbau GmbH");
  EXPECT_EQ(bid.Find("Award/CTR/Address/Street")->Text(), "Hauptstra\xc3\x9f" "e 1");

  const std::string exchangeText = qem::testing::ReadWholeFile(file("exchange.xml"));
  EXPECT_EQ(exchangeText.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0u);
  EXPECT_NE(exchangeText.find("Gr\xfc\xdf" "e"), std::string::npos) << "the signing side's text kept in ISO-8859-1";
  EXPECT_EQ(RunCommand({"xmllint", "--noout", file("exchange.xml")}).exitCode, 0);
  const auto exchange = readExchange();
  const auto* d84 = exchange->Find("D84");
  ASSERT_NE(d84, nullptr);
  EXPECT_EQ(d84->FindAttribute("new"), nullptr);
  EXPECT_EQ(exchange->Find("control")->AttributeText("value"), "false");
  // Every entry of the synthetic bill (five) is open.
  EXPECT_EQ(d84->AttributeText("ItemsOpen"), "5");
  EXPECT_EQ(d84->AttributeText("ItemsReady"), "0");
  EXPECT_EQ(exchange->Find("state")->AttributeText("ready"), "false");

  // The settings written at the close: the window where the settings had put it, the bidder
  // data as they were.
  platform::gaeb::GXML_GAEB settings;
  settings.SetRootName("Tendrix");
  ASSERT_TRUE(settings.Read(settingsFile(), "anyObject"));
  for (const auto& [path, value] : {std::pair{"Main/Pos/Left", "10"}, std::pair{"Main/Pos/Top", "10"},
                                    std::pair{"Main/Pos/Right", "909"}, std::pair{"Main/Pos/Bottom", "609"},
                                    std::pair{"BieterDaten/FirmennameZeile1", "Musterbau GmbH"}}) {
    const auto* element = settings.Find(path);
    ASSERT_NE(element, nullptr) << path;
    EXPECT_EQ(element->Text(), value) << path;
  }
  EXPECT_NE(settings.Find("Main/TopSizes/0"), nullptr);
}

struct ExchangeCase {
  const char* tender;
  const char* bid;
  bool fillsComplement;
  const char* switchText;
};

TEST_F(TendrixRoad, ExchangeTableOfTheThreeFormats) {
  const ExchangeCase cases[] = {
      {"tender.x83", "bid.x84", true, "-tenmark"},
      {"tender.p83", "bid.p84", false, "-TENMARK"},
      {"tender.d83", "bid.d84", false, "-TenMark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bid);
    fs::copy_file(roadData(c.tender), file(c.tender), fs::copy_options::overwrite_existing);
    fs::copy_file(roadData(c.bid), file(c.bid), fs::copy_options::overwrite_existing);
    writeSettings();
    writeExchange(file(c.tender), file(c.bid), false, " value=\" TRUE \"");
    writeScript("[Protokoll]\nbutton=pushOk\n[bidderData]\nbutton=IDOK\n[saveBid]\nbutton=IDYES\n");
    auto run = start({c.switchText, file("exchange.xml")});
    const unsigned long main = mainWindow(std::string("^") + c.bid + " - " + c.tender + " - Tendrix$");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("'Protokoll'")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    s_session->CloseWindow(main);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("FAILED"), std::string::npos) << result.output;
    EXPECT_EQ(RunCommand({"xmllint", "--noout", file("exchange.xml")}).exitCode, 0);
    const std::string written = qem::testing::ReadWholeFile(file("exchange.xml"));
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0u);
    EXPECT_NE(written.find("\n    <D84 "), std::string::npos) << "four blanks a level";
    const auto exchange = readExchange();
    const auto* d84 = exchange->Find("D84");
    ASSERT_NE(d84, nullptr);
    EXPECT_EQ(d84->AttributeText("Total"), "10283.75");
    EXPECT_EQ(d84->AttributeText("VAT"), "19.00");
    EXPECT_EQ(d84->AttributeText("TotalGross"), "12237.66");
    EXPECT_EQ(d84->AttributeText("TotalCur"), "EUR");
    EXPECT_EQ(d84->AttributeText("ItemsOpenNoTB"), "0");
    EXPECT_EQ(exchange->Find("control")->AttributeText("value"), " TRUE ") << "an answer given is left as it was";
    if (c.fillsComplement) {
      EXPECT_EQ(d84->AttributeText("ItemsOpen"), "0");
      EXPECT_EQ(exchange->Find("state")->AttributeText("ready"), "true");
    }
  }
}

TEST_F(TendrixRoad, StandAloneExitCodes) {
  writeSettings();
  {
    SCOPED_TRACE("closed without changes: settings written, no exchange file");
    fs::remove(settingsFile());
    auto run = start({});
    const unsigned long main = mainWindow("^Tendrix$");
    ASSERT_NE(main, 0u);
    waitForQuiet(main);
    s_session->CloseWindow(main);
    EXPECT_EQ(finished(run).exitCode, kExitFailed);
    const std::string settings = qem::testing::ReadFileOrEmpty(settingsFile());
    EXPECT_NE(settings.find("<Main>"), std::string::npos) << settings;
  }
  {
    SCOPED_TRACE("a name ending in .d83.bak");
    writeScript("[extension]\nbutton=IDOK\n");
    auto run = start({file("x.d83.bak")});
    const unsigned long main = mainWindow("^Tendrix$");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("'extension'")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    s_session->CloseWindow(main);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, kExitFailed);
    EXPECT_NE(result.output.find("Anhand der Dateiextension"), std::string::npos) << result.output;
  }
  {
    SCOPED_TRACE("a changed tender: Abbrechen keeps the window, Nein ends with 1");
    // The argument is the platform's 8-bit text: UTF-8.
    const std::string tender = file("Schulhof S\xc3\xbc" "d.x83");
    fs::copy_file(roadData("tender.x83"), tender, fs::copy_options::overwrite_existing);
    writeSettings();
    writeScript("[bidderData]\nbutton=IDOK\n[vat]\nbutton=IDOK\n[saveBid]\nbutton=IDCANCEL\n[saveBid]\nbutton=IDNO\n");
    auto run = start({tender});
    const unsigned long main = mainWindow("^Schulhof S\xc3\xbc" "d.x83 - Tendrix$");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("'bidderData'")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    const XSession::Geometry before = s_session->WindowGeometry(main);
    s_session->CloseWindow(main);
    // The window stays, the same one in the same place, the program still running.
    ASSERT_TRUE(waitForOutput("-> IDCANCEL")) << qem::testing::ReadFileOrEmpty(outputFile());
    ASSERT_NE(run.wait_for(std::chrono::milliseconds(300)), std::future_status::ready);
    EXPECT_EQ(mainWindow("^Schulhof S\xc3\xbc" "d.x83 - Tendrix$"), main) << "the same window after Abbrechen";
    const XSession::Geometry after = s_session->WindowGeometry(main);
    EXPECT_EQ(std::tie(after.x, after.y, after.width, after.height),
              std::tie(before.x, before.y, before.width, before.height));
    waitForQuiet(main);
    s_session->CloseWindow(main);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const auto asked = [&result](std::size_t from) { return result.output.find("gespeichert werden?", from); };
    ASSERT_NE(asked(0), std::string::npos);
    EXPECT_NE(asked(asked(0) + 1), std::string::npos) << "a second close asks again";
    EXPECT_NE(result.output.find("Schulhof S\xc3\xbc" "d.X84"), std::string::npos) << "the bid's name offered";
    EXPECT_FALSE(fs::exists(file("Schulhof S\xc3\xbc" "d.X84")));
  }
}

// Ctrl+Q ends the program as "Beenden" does: at once with nothing open, after the save question
// with a bill open and the focus in its tree, and from the text search's window in front.
TEST_F(TendrixRoad, CtrlQEndsTheProgram) {
  const auto quitByKeys = [](unsigned long window) {
    RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "ctrl+q"});
  };
  {
    SCOPED_TRACE("nothing open");
    writeSettings();
    auto run = start({});
    const unsigned long main = mainWindow("^Tendrix$");
    ASSERT_NE(main, 0u);
    waitForQuiet(main);
    quitByKeys(main);
    EXPECT_EQ(finished(run).exitCode, kExitFailed);
  }
  {
    SCOPED_TRACE("a tender open, the focus in the tree");
    fs::copy_file(roadData("tender.x83"), file("tender.x83"), fs::copy_options::overwrite_existing);
    writeSettings();
    writeScript("[bidderData]\nbutton=IDOK\n[vat]\nbutton=IDOK\n[saveBid]\nbutton=IDNO\n");
    auto run = start({file("tender.x83")});
    const unsigned long main = mainWindow("^tender.x83 - Tendrix$");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("'bidderData'")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    s_session->Click(110, 400, 1);  // the tree's empty area below its rows
    settle();
    quitByKeys(main);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("gespeichert werden?"), std::string::npos) << result.output;
  }
  {
    SCOPED_TRACE("the text search left open in front");
    writeSettings();
    writeScript("[bidderData]\nbutton=IDOK\n[vat]\nbutton=IDOK\n[saveBid]\nbutton=IDNO\n");
    auto run = start({file("tender.x83")});
    const unsigned long main = mainWindow("^tender.x83 - Tendrix$");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("'bidderData'")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    s_session->Click(110, 400, 1);
    settle();
    s_session->Key("F3");
    const unsigned long search = s_session->WaitForWindow("^Textsuche$", 10000);
    ASSERT_NE(search, 0u);
    settle();
    quitByKeys(search);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 1) << result.output;
  }
}

// Under a window manager, a changed bill closed by Alt+F4, Ctrl+Q or "Datei, Beenden": the save
// question comes above the main window, which stays mapped where it stands; "Abbrechen" leaves
// that one window as it was, the next close asks once more and "Nein" ends with 1.
TEST_F(TendrixRoad, TheSaveQuestionComesOverTheStandingWindow) {
  if (RunCommand({"sh", "-c", "command -v openbox"}).exitCode != 0) GTEST_SKIP() << "openbox missing";
  s_session->StartWindowManager();
  struct StopAfter {
    ~StopAfter() { s_session->StopWindowManager(); }
  } stopAfter;
  const struct {
    const char* name;
    std::vector<const char*> keys;
  } roads[] = {{"Alt+F4", {"alt+F4"}}, {"Ctrl+Q", {"ctrl+q"}}, {"Datei, Beenden", {"alt+d", "Up", "Return"}}};
  fs::copy_file(roadData("tender.x83"), file("tender.x83"), fs::copy_options::overwrite_existing);
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    writeSettings();
    // The first answer waits, so the window can be seen while it is asked.
    writeScript("[bidderData]\nbutton=IDOK\n[vat]\nbutton=IDOK\n[saveBid]\nbutton=IDCANCEL\ndelay=1500\n"
                "[saveBid]\nbutton=IDNO\n");
    auto run = start({file("tender.x83")});
    const unsigned long main = mainWindow("^tender.x83 - Tendrix$");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("'bidderData'")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    const XSession::Geometry before = s_session->WindowGeometry(main);
    const auto close = [&] {
      s_session->Click(before.x + 100, before.y + 390, 1);  // the tree's empty area below its rows
      settle();
      for (const char* key : road.keys) {
        RunCommand({"xdotool", "key", key});
        settle();
      }
    };
    close();
    const Box question = waitForBox(main);
    ASSERT_NE(question.id, 0u) << "no save question\n" << qem::testing::ReadFileOrEmpty(outputFile());
    EXPECT_EQ(mainWindow("^tender.x83 - Tendrix$"), main) << "the main window went before its question";
    EXPECT_TRUE(s_session->StackedAbove(question.id, main));
    ASSERT_TRUE(waitForOutput("-> IDCANCEL")) << qem::testing::ReadFileOrEmpty(outputFile());
    settle();
    ASSERT_NE(run.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "Abbrechen ended it";
    EXPECT_EQ(mainWindow("^tender.x83 - Tendrix$"), main);
    const XSession::Geometry after = s_session->WindowGeometry(main);
    EXPECT_EQ(std::tie(after.x, after.y, after.width, after.height),
              std::tie(before.x, before.y, before.width, before.height));
    waitForQuiet(main);
    close();
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    std::size_t asked = 0;
    for (auto at = result.output.find("gespeichert werden?"); at != std::string::npos;
         at = result.output.find("gespeichert werden?", at + 1))
      ++asked;
    EXPECT_EQ(asked, 2u) << result.output;
    EXPECT_EQ(result.output.find("FAILED"), std::string::npos) << result.output;
  }
}

TEST_F(TendrixRoad, BadExchangeFilesLeaveTheWindowEmpty) {
  fs::copy_file(roadData("tender.x83"), file("tender.x83"));
  const std::string cases[] = {
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE GaebTool [<!ENTITY e \"x\">]>\n"
      "<GaebTool><D83 path=\"" + file("tender.x83") + "\"/><D84 path=\"&e;\"/></GaebTool>\n",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<GaebTool><D83 path=\"" + file("tender.x83") + "\"></GaebTool>\n",
  };
  for (const std::string& text : cases) {
    writeSettings();
    qem::testing::WriteWholeFile(file("exchange.xml"), text);
    auto run = start({"-tenmark", file("exchange.xml")});
    const unsigned long main = mainWindow("^Tendrix$");
    ASSERT_NE(main, 0u);
    waitForQuiet(main);
    EXPECT_EQ(s_session->WindowName(main), "Tendrix") << "nothing opened";
    s_session->CloseWindow(main);
    EXPECT_EQ(finished(run).exitCode, kExitFailed);
    EXPECT_EQ(qem::testing::ReadWholeFile(file("exchange.xml")), text);
  }
}

// The language the signing application chose for tendrix (HKLM, "en" or "de"); "" removes it.
void storeTendrixLanguage(const std::string& code) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\pelmoware\\ten-mark", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (code.empty())
    RegDeleteValueA(key, "language");
  else
    RegSetValueExA(key, "language", 0, REG_SZ, reinterpret_cast<const BYTE*>(code.c_str()),
                   static_cast<DWORD>(code.size() + 1));
  RegCloseKey(key);
}

// A file that is no GAEB file, a broken GAEB XML file, and files the reader cannot take whole
// (Latin-1 read as UTF-8, 200,000 nested levels, a GAEB root of another vocabulary), opened as a
// person opens them: the protocol says why, the library's own lines included, in German unless
// English is chosen (the program's lines, their severity and place too, from its English
// catalogue, the library's by the choice); under the user's German locale and under CI's.
TEST_F(TendrixRoad, ABadFilesProtocolSpeaksTheLanguageChosen) {
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", file("locales"));
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 locale and localedef could not make one";
  const LocaleBack localeBack;
  std::string deep = "<?xml version=\"1.0\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\"><Award><BoQ>";
  for (int i = 0; i < 200000; ++i) deep += "<BoQBody>";
  for (int i = 0; i < 200000; ++i) deep += "</BoQBody>";
  deep += "</BoQ></Award></GAEB>\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* german;  // the library's reason, as each language says it
    const char* english;
  } kFiles[] = {
      {"angebot.d83", "no GAEB at all", "die Datei ist keine GAEB-Datei",
       "the file is no GAEB file"},
      {"angebot.x83",
       "<?xml version=\"1.0\"?>\n<GAEB "
       "xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.2\"><Award></Award </GAEB>",
       "End-Tag nicht geschlossen", "end tag not closed"},
      {"latin1.x83", qem::testing::ReadWholeFile(roadData("latin1-tender.x83")), "Byte 0xFC ist kein UTF-8",
       "byte 0xFC is no UTF-8"},
      {"tief.x83", deep, "'BoQBody' ist tiefer als 256 Ebenen verschachtelt",
       "'BoQBody' is nested deeper than 256 levels"},
      {"fremd.x83", qem::testing::ReadWholeFile(roadData("foreign-namespace.x83")),
       "kein GAEB-DA-XML-Namensraum", "no GAEB DA XML namespace"},
  };
  const struct {
    const char* language;  // "" none stored
    const char* locale;
    bool english;
  } kChoices[] = {
      {"", "C.UTF-8", false}, {"de", "de_DE.UTF-8", false}, {"en", "de_DE.UTF-8", true}};
  for (const auto& choice : kChoices) {
    storeTendrixLanguage(choice.language);
    qem::testing::UseLocaleForPrograms(choice.locale,
                                       std::string(choice.locale) == "C.UTF-8" ? "" : locales);
    for (const auto& bad : kFiles) {
      SCOPED_TRACE(std::string(bad.name) + " with \"" + choice.language + "\" under " +
                   choice.locale);
      writeSettings();
      qem::testing::WriteWholeFile(file(bad.name), bad.bytes);
      writeScript("[Protokoll]\nshow=textMessages\nbutton=pushOk\n");
      auto run = start({file(bad.name)});
      const unsigned long main = mainWindow();
      ASSERT_NE(main, 0u);
      ASSERT_TRUE(waitForOutput("textMessages shows"))
          << qem::testing::ReadFileOrEmpty(outputFile());
      waitForQuiet(main);
      s_session->CloseWindow(main);
      const CommandResult result = finished(run);
      const std::size_t from = result.output.find("textMessages shows \"");
      ASSERT_NE(from, std::string::npos) << result.output;
      const std::size_t at = from + std::string("textMessages shows \"").size();
      const std::string protocol = result.output.substr(at, result.output.find("\" -> ", at) - at);
      EXPECT_NE(protocol.find(choice.english ? bad.english : bad.german), std::string::npos)
          << protocol;
      EXPECT_EQ(protocol.find(choice.english ? bad.german : bad.english), std::string::npos)
          << protocol;
      // The severity and the place in the language chosen as well.
      EXPECT_NE(protocol.find(choice.english ? "GAEB_ERROR:" : "GAEB_FEHLER:"), std::string::npos) << protocol;
      for (const char* frame : choice.english ? std::initializer_list<const char*>{"GAEB_FEHLER:", "Zeile=", "Spalte="}
                                              : std::initializer_list<const char*>{"GAEB_ERROR:", "Line=", "Column="})
        EXPECT_EQ(protocol.find(frame), std::string::npos) << protocol;
      std::istringstream lines(protocol);
      for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (choice.english)
          EXPECT_EQ(qem::testing::GermanWordIn(line), "") << "a German line: " << line;
        else
          EXPECT_NE(qem::testing::GermanWordIn(line), "") << "an English line: " << line;
      }
    }
  }
  storeTendrixLanguage("");
}

// The signing application hands over a tender the reader refuses: the protocol says why, no
// bid is written and the exchange file carries no totals, so the signing application, which
// takes a new bid over only when it exists, imports nothing.
TEST_F(TendrixRoad, ExchangeRunWithATenderTheReaderRefusesWritesNothing) {
  std::string deep = "<?xml version=\"1.0\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">";
  for (int i = 0; i < 200000; ++i) deep += "<BoQBody>";
  for (int i = 0; i < 200000; ++i) deep += "</BoQBody>";
  deep += "</GAEB>\n";
  const std::pair<std::string, const char*> kTenders[] = {
      {qem::testing::ReadWholeFile(roadData("latin1-tender.x83")), "is no UTF-8"},
      {deep, "nested deeper than 256 levels"},
      {qem::testing::ReadWholeFile(roadData("foreign-namespace.x83")), "no GAEB DA XML namespace"},
  };
  storeTendrixLanguage("en");
  for (const auto& [bytes, reason] : kTenders) {
    SCOPED_TRACE(reason);
    qem::testing::WriteWholeFile(file("tender.x83"), bytes);
    fs::remove(file("bid.x84"));
    writeSettings();
    writeExchange(file("tender.x83"), file("bid.x84"), true, "");
    writeScript("[Protokoll]\nshow=textMessages\nbutton=pushOk\n");
    auto run = start({"-tenmark", file("exchange.xml")});
    const unsigned long main = mainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput("textMessages shows")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    s_session->CloseWindow(main);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 0) << "the results were written: " << result.output;
    EXPECT_NE(result.output.find(reason), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(file("bid.x84")));
    const auto back = readExchange();
    EXPECT_EQ(back->Find("D84")->AttributeText("Total"), "") << "no totals of a bill not read";
  }
  storeTendrixLanguage("");
}

// English chosen, a new bid as the signing application starts it: the opening boxes, the
// completeness check and the question on saving speak English (each box's caption, text and the
// button pressed, as the dialog script logs them), the window's name too; the File menu opens by its
// English mnemonic and ends the program by E&xit (German has neither); under the user's German
// locale and under CI's.
TEST_F(TendrixRoad, EnglishChosenTheWindowAndItsBoxesSpeakEnglish) {
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", file("locales"));
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 locale and localedef could not make one";
  const LocaleBack localeBack;
  storeTendrixLanguage("en");
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    qem::testing::UseLocaleForPrograms(locale, std::string(locale) == "C.UTF-8" ? "" : locales);
    fs::copy_file(roadData("tender.x83"), file("tender.x83"), fs::copy_options::overwrite_existing);
    fs::remove(file("bid.x84"));
    writeSettings();
    writeExchange(file("tender.x83"), file("bid.x84"), true, "");
    // The opening boxes (VAT, bidder data, the client's defaults) and the question on saving at
    // the end take the steps without a caption, in order.
    writeScript(
        "[Tendrix - Completeness check]\nshow=qt_msgbox_label\nbutton=IDOK\n"
        "[]\nbutton=IDOK\n[]\nbutton=IDOK\n[]\nbutton=IDYES\n[]\nbutton=IDNO\n");
    auto run = start({"-tenmark", file("exchange.xml")});
    const unsigned long main = mainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitForOutput(" -> ", 3)) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    EXPECT_EQ(s_session->WindowName(main), "bid.x84 - tender.x83 - Tendrix");
    RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main)});
    keys({"alt+F7"});
    EXPECT_TRUE(waitForOutput("Completeness check")) << qem::testing::ReadFileOrEmpty(outputFile());
    waitForQuiet(main);
    RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main)});
    keys({"alt+f"});
    screenshot(std::string("10-english-file-menu-") + locale);
    keys({"x"});
    if (run.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
      ADD_FAILURE() << "E&xit in the File menu did not end the program";
      s_session->CloseWindow(main);
    }
    const CommandResult result = finished(run);
    std::vector<std::string> answered;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
      if (line.find(" -> ") != std::string::npos) answered.push_back(line);
    // The three opening boxes, the check and the question on saving.
    EXPECT_EQ(answered.size(), 5u) << result.output;
    for (const std::string& line : answered)
      EXPECT_EQ(qem::testing::GermanWordIn(line), "") << line;
  }
  storeTendrixLanguage("");
}

}  // namespace

namespace {

// Pricing as a bidder: the bill opened by keys, the unit prices typed into the tree's cells row
// by row, the bidder complement filled in its editor, the VAT typed into the bill's form, the
// window closed and saving answered with "Ja".
TEST_F(TendrixRoad, PricingAsABidderInTheTreeAndTheForms) {
  std::future<CommandResult> run;
  const unsigned long main = startNewBid(run);
  ASSERT_NE(main, 0u);
  EXPECT_EQ(s_session->WindowName(main), "bid.x84 - tender.x83 - Tendrix");
  // The tree's empty area below its rows (the window at 10,10), then the root, Informationen,
  // the bill opened with everything below it and its first section.
  s_session->Click(110, 400, 1);
  settle();
  keys({"Home", "Down", "Down", "ctrl+Right", "Down"});
  // Return on the section: the entry opens in the unit price of its first item.
  keys({"Return"});
  type("3,20");
  keys({"Down"});
  type("12,50");
  keys({"Down"});
  type("18");
  keys({"Down", "Return"});  // past section 02's row: its first item
  type("28,40");
  keys({"Down"});
  type("15,75");
  keys({"Return", "Up", "Return"});  // the item with the bidder complement: its editor first
  const unsigned long editor = s_session->WaitForWindow("^Textergänzung$", 10000);
  ASSERT_NE(editor, 0u);
  settle();
  type("Muster-Stein Classic");
  const CommandResult shape = RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(editor)});
  std::smatch m;
  int ex = 0, ey = 0;
  if (std::regex_search(shape.output, m, std::regex("X=(-?\\d+)"))) ex = std::stoi(m[1]);
  if (std::regex_search(shape.output, m, std::regex("Y=(-?\\d+)"))) ey = std::stoi(m[1]);
  const QImage editing = screenshot("6-complement");
  // The body is white and editable, the text around it grey and read-only.
  EXPECT_EQ(editing.pixel(ex + 540, ey + 195) & 0xffffff, 0xffffffu);
  EXPECT_EQ(editing.pixel(ex + 540, ey + 100) & 0xffffff, 0xe5e5e5u);
  s_session->Click(ex + 393, ey + 313, 1);  // "Fertig"
  settle();
  // The entry went on to the next row; Escape drops it, Return on the last row goes to the
  // bill's discount, two more Returns to the VAT.
  keys({"Escape", "Return", "Return", "Return"});
  type("19");
  const QImage boq = screenshot("7-boq");
  // The form area (right of the tree): the editable fields white, the computed ones grey.
  int white = 0, grey = 0;
  for (int y = 60; y < std::min(boq.height(), 600); ++y)
    for (int x = 300; x < std::min(boq.width(), 900); ++x) {
      const QRgb p = boq.pixel(x, y) & 0xffffff;
      white += p == 0xffffffu;
      grey += p == 0xe5e5e5u;
    }
  EXPECT_GT(white, 120 * 15) << "the editable discount, time unit and VAT fields";
  EXPECT_GT(grey, 4 * 120 * 15) << "the computed fields";

  s_session->CloseWindow(main);
  const Box save = waitForBox(main);
  ASSERT_NE(save.id, 0u);
  pressReturn(save.id);
  const CommandResult result = finished(run);
  EXPECT_EQ(result.exitCode, 0) << result.output;

  const auto exchange = readExchange();
  const auto* d84 = exchange->Find("D84");
  ASSERT_NE(d84, nullptr);
  EXPECT_EQ(d84->AttributeText("ItemsOpen"), "0");
  EXPECT_EQ(exchange->Find("state")->AttributeText("ready"), "true");
  EXPECT_EQ(d84->AttributeText("Total"), "10283.75");
  EXPECT_EQ(d84->AttributeText("TotalGross"), "12237.66");
  EXPECT_EQ(RunCommand({"xmllint", "--noout", file("bid.x84")}).exitCode, 0);
  platform::gaeb::GXML_GAEB bid, reference;
  ASSERT_TRUE(bid.Read(file("bid.x84")));
  ASSERT_TRUE(reference.Read(roadData("bid.x84")));
  for (const char* id : {"I010010", "I010020", "I010030", "I020010", "I020020"}) {
    const auto* ours = bid.FindById(id);
    const auto* theirs = reference.FindById(id);
    ASSERT_TRUE(ours && theirs) << id;
    EXPECT_EQ(std::stod(ours->FirstChild("UP")->Text()), std::stod(theirs->FirstChild("UP")->Text())) << id;
  }
  const std::string saved = qem::testing::ReadWholeFile(file("bid.x84"));
  EXPECT_NE(saved.find("Muster-Stein Classic"), std::string::npos);
}

}  // namespace

namespace {

// The Date and Time elements of a written GAEB file (the moment of saving) blanked, so two saves
// of the same prices compare byte for byte.
std::string WithoutTimes(std::string text) {
  for (const char* name : {"Date", "Time"}) {
    const std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
      const std::size_t end = text.find(close, at);
      if (end == std::string::npos) break;
      text.replace(at + open.size(), end - at - open.size(), "");
    }
  }
  return text;
}

// Prices with cents typed as a German bidder types them ("12,34") in the user's German locale
// and in CI's: the same unit prices, item totals and bill total reach the bid and the exchange
// file, byte for byte.
TEST_F(TendrixRoad, PricesWithCentsAreKeptUnderTheGermanLocale) {
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", file("locales"));
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 locale and localedef could not make one";
  const LocaleBack localeBack;
  std::vector<std::string> bids;
  for (const char* name : {"de_DE.UTF-8", "C.UTF-8"}) {
    SCOPED_TRACE(name);
    qem::testing::UseLocaleForPrograms(name, locales);
    std::future<CommandResult> run;
    const unsigned long main = startNewBid(run);
    ASSERT_NE(main, 0u);
    s_session->Click(110, 400, 1);
    settle();
    // The first section's first item (250 m2), then its second (80 m3); Down takes each price.
    keys({"Home", "Down", "Down", "ctrl+Right", "Down", "Return"});
    type("12,34");
    keys({"Down"});
    type("56,78");
    keys({"Down", "Escape"});
    const QImage priced = screenshot(std::string("9-priced-") + name);
    // The priced rows before the close: the tree's dark text on the window, not a blank screen.
    int dark = 0;
    for (int y = 0; y < priced.height(); ++y)
      for (int x = 0; x < std::min(priced.width(), 300); ++x) dark += qGray(priced.pixel(x, y)) < 80;
    EXPECT_GT(dark, 500) << "the tree's rows";
    fs::create_directories(QEM_SCREENSHOT_DIR);
    priced.save(QString::fromStdString((fs::path(QEM_SCREENSHOT_DIR) / (std::string("tendrix_priced_") + name + ".png")).string()));
    s_session->CloseWindow(main);
    const Box save = waitForBox(main);
    ASSERT_NE(save.id, 0u);
    pressReturn(save.id);
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 0) << result.output;

    platform::gaeb::GXML_GAEB bid;
    ASSERT_TRUE(bid.Read(file("bid.x84")));
    for (const auto& [id, up, it] : {std::tuple{"I010010", "12.340", "3085.00"}, std::tuple{"I010020", "56.780", "4542.40"}}) {
      const auto* item = bid.FindById(id);
      ASSERT_NE(item, nullptr) << id;
      ASSERT_NE(item->FirstChild("UP"), nullptr) << id;
      ASSERT_NE(item->FirstChild("IT"), nullptr) << id;
      EXPECT_EQ(item->FirstChild("UP")->Text(), up) << id;
      EXPECT_EQ(item->FirstChild("IT")->Text(), it) << id;
    }
    const std::string saved = qem::testing::ReadWholeFile(file("bid.x84"));
    EXPECT_NE(saved.find("<Total>7627.40</Total>"), std::string::npos);
    const auto exchange = readExchange();
    const auto* d84 = exchange->Find("D84");
    ASSERT_NE(d84, nullptr);
    EXPECT_EQ(d84->AttributeText("Total"), "7627.40");
    bids.push_back(WithoutTimes(saved));
  }
  ASSERT_EQ(bids.size(), 2u);
  EXPECT_EQ(bids[0], bids[1]) << "the bid differs between the German locale and CI's";
}

}  // namespace

namespace {

// Export as a person does it: Ctrl+E, Return in the export dialog (DA83 in GAEB 90 is
// preselected), the target typed into the file dialog.
TEST_F(TendrixRoad, ExportThroughCtrlE) {
  fs::copy_file(roadData("tender.x83"), file("tender.x83"));
  writeSettings();
  auto run = start({file("tender.x83")});
  const unsigned long main = mainWindow("tender.x83 - Tendrix$");
  ASSERT_NE(main, 0u);
  // The opening's boxes (the bidder data taken over, the missing VAT) closed with Return.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto quietSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<unsigned long> boxes = boxesBesides(main);
    if (!boxes.empty()) {
      pressReturn(boxes.front());
      quietSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(1500)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main), "key", "ctrl+e"});
  const unsigned long dialog = s_session->WaitForWindow("^Export$", 10000);
  ASSERT_NE(dialog, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const CommandResult shape = RunCommand({"xdotool", "getwindowgeometry", "--shell", std::to_string(dialog)});
  Box area{dialog};
  std::smatch m;
  if (std::regex_search(shape.output, m, std::regex("X=(-?\\d+)"))) area.x = std::stoi(m[1]);
  if (std::regex_search(shape.output, m, std::regex("Y=(-?\\d+)"))) area.y = std::stoi(m[1]);
  area.width = 511;
  area.height = 343;
  EXPECT_GT(pixelsOf(screenshot("8-export"), area).dark, 300) << "the seven choices and the heading";
  pressReturn(dialog);
  const unsigned long files = s_session->WaitForWindow("GAEB90 D83 Angebotsaufforderung exportieren", 10000);
  ASSERT_NE(files, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(files), "key", "ctrl+a"});
  RunCommand({"xdotool", "type", "--delay", "10", file("exported.d83")});
  RunCommand({"xdotool", "key", "Return"});
  for (int i = 0; i < 100 && !fs::exists(file("exported.d83")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(file("exported.d83")));
  waitForQuiet(main);
  EXPECT_EQ(platform::gaeb::DetectFileKind(file("exported.d83")), "GAEB90");
  // The export left the bid's path alone: closing offers the tender's sibling; "Nein".
  s_session->CloseWindow(main);
  const Box save = waitForBox(main);
  ASSERT_NE(save.id, 0u);
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(save.id), "key", "Tab", "key", "Return"});
  const CommandResult result = finished(run);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_FALSE(fs::exists(file("tender.X84")));
}

}  // namespace
