// The staged tray as the suite meets it on a desktop: a private Xvfb with a trayer panel, a
// private pcscd with the two vpcd readers of one line and the simulated card. A Quillbox.Job1
// job from a client process starts qemSEMx (a private installation of the staged kernel with
// the simulated card's modules), whose kernel creates Quillbox.TrayO, which starts the staged
// qemTray. The icons are found in screenshots of the panel, by the icon resources' pixels.
//
// The same card through the kernel with its tray in process, a menu entry with no host, and a
// headless job complete the roads. The test process is a child subreaper: the servers that COM
// starts below its client processes become its children when their parents end, so their exit
// codes can be read.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/base/tray_interface.h"
#include "kernel/base/tray_proxy.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pcsc/socket_stub.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kPanelTop = kHeight - qem::testing::XSession::kTrayHeight;

std::string Stage() { return std::getenv("QEM_STAGE_DIR"); }

bool OnPath(const std::string& tool) {
  return qem::testing::RunCommand({"sh", "-c", "command -v " + tool}).exitCode == 0;
}

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A process's environment (/proc), by variable.
std::map<std::string, std::string> EnvironmentOf(DWORD pid) {
  std::map<std::string, std::string> entries;
  std::istringstream text(ReadFile("/proc/" + std::to_string(pid) + "/environ"));
  for (std::string entry; std::getline(text, entry, '\0');)
    if (const auto eq = entry.find('='); eq != std::string::npos)
      entries[entry.substr(0, eq)] = entry.substr(eq + 1);
  return entries;
}

// The processes of the staged qemTray started for this test (its private QEM_ROOT in their
// environment): other test programs run trays of their own meanwhile.
std::vector<DWORD> OurTrays() {
  std::vector<DWORD> found;
  for (const auto& image : platform::ListProcessImages())
    if (image.path == Stage() + "/qemTray" &&
        EnvironmentOf(image.processId)["QEM_ROOT"] == std::getenv("QEM_ROOT"))
      found.push_back(image.processId);
  return found;
}

std::vector<DWORD> ImagesAt(const std::string& path) {
  std::vector<DWORD> found;
  for (const auto& image : platform::ListProcessImages())
    if (image.path == path) found.push_back(image.processId);
  return found;
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = Clock::now();
  while (!condition()) {
    if (MsSince(start) > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The exit code of a child (or of a server that became one through the subreaper), -1 when it
// still runs after ms.
int ExitCodeOf(DWORD pid, int ms) {
  int status = 0;
  const auto start = Clock::now();
  for (;;) {
    const pid_t done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (done == static_cast<pid_t>(pid))
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -2;  // not (yet) this process's child
    if (MsSince(start) > ms) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// waitForFinished answers false for a process that has finished already.
bool Ended(QProcess& process, int ms) {
  return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

// ---- icons in the panel

// One icon resource drawn at the panel's icon size.
struct IconPattern {
  UINT id;
  QImage image;  // ARGB32
};

QImage Resource(UINT id) {
  const fs::path source = QEM_SOURCE_DIR;
  const fs::path file = id < 200
                            ? source / "platform/suite/design/icons" / (std::to_string(id) + ".xpm")
                            : source / "desktop/tray_lib/icons" / (std::to_string(id) + ".xpm");
  return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

// Whether the screenshot shows the pattern at (x, y): at least 97% of its opaque pixels
// (nearly) the same. A place stops being compared at its first misses beyond that.
bool Shows(const QImage& shot, const QImage& pattern, int x, int y) {
  static std::map<qint64, int> opaqueCounts;
  auto [it, added] = opaqueCounts.try_emplace(pattern.cacheKey(), 0);
  if (added)
    for (int py = 0; py < pattern.height(); ++py)
      for (int px = 0; px < pattern.width(); ++px)
        it->second += qAlpha(pattern.pixel(px, py)) == 255;
  const int allowed = it->second * 3 / 100;
  int misses = 0;
  for (int py = 0; py < pattern.height(); ++py) {
    const auto* p = reinterpret_cast<const QRgb*>(pattern.constScanLine(py));
    const auto* s = reinterpret_cast<const QRgb*>(shot.constScanLine(y + py)) + x;
    for (int px = 0; px < pattern.width(); ++px) {
      if (qAlpha(p[px]) != 255) continue;
      const int d = std::abs(qRed(p[px]) - qRed(s[px])) + std::abs(qGreen(p[px]) - qGreen(s[px])) +
                    std::abs(qBlue(p[px]) - qBlue(s[px]));
      if (d > 30 && ++misses > allowed) return false;
    }
  }
  return it->second > 0;
}

class Panel {
 public:
  // The icons to tell apart. The kernel's icons (110-113) and the readers' (201-205) come from
  // different modules and may be drawn at different sizes: each family's size is learnt from
  // the first of its icons the panel shows.
  explicit Panel(std::vector<UINT> ids) {
    for (UINT id : ids) m_families[id / 100].ids.push_back(id);
  }

  // The panel strip now.
  static QImage Shot() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, 0, kPanelTop, kWidth, qem::testing::XSession::kTrayHeight)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // Icon id -> the x positions (centres) where it shows, from one screenshot.
  std::map<UINT, std::vector<int>> Find(const QImage& shot) {
    std::map<UINT, std::vector<int>> found;
    for (auto& [key, family] : m_families) {
      if (family.patterns.empty()) Learn(shot, family);
      for (const IconPattern& pattern : family.patterns) {
        const int w = pattern.image.width(), h = pattern.image.height();
        for (int x = 0; x + w <= shot.width(); ++x)
          for (int y = 0; y + h <= shot.height(); ++y)
            if (Shows(shot, pattern.image, x, y)) {
              found[pattern.id].push_back(x + w / 2);
              x += w - 1;
              break;
            }
      }
    }
    return found;
  }
  std::map<UINT, std::vector<int>> Find() { return Find(Shot()); }

  // "110 201 201": the icons of one screenshot, by id.
  static std::string Describe(const std::map<UINT, std::vector<int>>& found) {
    std::string text;
    for (const auto& [id, places] : found)
      for (std::size_t i = 0; i < places.size(); ++i)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
  }
  std::string Describe() { return Describe(Find()); }

  // The strip as a file in the test's folder (kept with QEM_KEEP_TEST_TMP), for a failure's
  // message.
  static std::string Keep(const std::string& name) {
    const std::string path = std::string(std::getenv("QEM_TEST_TMP")) + "/" + name + ".png";
    Shot().save(QString::fromStdString(path));
    return path;
  }

 private:
  struct Family {
    std::vector<UINT> ids;
    std::vector<IconPattern> patterns;
  };

  // As the tray draws a notification icon: its QIcon's pixmap at the icon's size.
  static QImage Drawn(UINT id, int size) {
    return QIcon(QPixmap::fromImage(Resource(id)))
        .pixmap(size, size)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
  }

  // The size at which one of the family's icons shows in the strip; nothing while none does.
  static void Learn(const QImage& shot, Family& family) {
    for (int size = qem::testing::XSession::kTrayHeight; size >= 12; --size)
      for (UINT id : family.ids) {
        const QImage image = Drawn(id, size);
        for (int x = 0; x + size <= shot.width(); ++x)
          for (int y = 0; y + size <= shot.height(); ++y)
            if (Shows(shot, image, x, y)) {
              for (UINT each : family.ids) family.patterns.push_back({each, Drawn(each, size)});
              return;
            }
      }
  }

  std::map<UINT, Family> m_families;
};

// Pixels of the information window's frame colour above the panel's right end.
int InformationPixels() {
  const QImage area = QGuiApplication::primaryScreen()
                          ->grabWindow(0, kWidth - 320, kPanelTop - 200, 320, 200)
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) count += area.pixel(x, y) == qRgb(0x41, 0xAF, 0x48);
  return count;
}

// The visible bitmap menu's place (xdotool): left, top, width, height; all 0 when none shows.
struct MenuPlace {
  int x = 0, y = 0, width = 0, height = 0;
};

MenuPlace Menu() {
  const auto found = qem::testing::RunCommand(
      {"xdotool", "search", "--onlyvisible", "--name", "BitmapMenu", "getwindowgeometry"});
  MenuPlace place;
  const auto at = found.output.find("Position: ");
  const auto size = found.output.find("Geometry: ");
  if (found.exitCode != 0 || at == std::string::npos || size == std::string::npos) return {};
  std::sscanf(found.output.c_str() + at + 10, "%d,%d", &place.x, &place.y);
  std::sscanf(found.output.c_str() + size + 10, "%dx%d", &place.width, &place.height);
  return place;
}

std::pair<int, int> MenuSize() {
  const MenuPlace place = Menu();
  return {place.width, place.height};
}

// Entries and separators of a menu of that height: a text line is L pixels, a separator 8, the
// frame 6. Checks the two menus of one icon together: {4 entries, 2 separators} and
// {5 entries, 3 separators} give heights 22 + 4L and 30 + 5L for one L.
bool FixedAndOneAdded(int fixedHeight, int addedHeight, std::string* why) {
  const int line = (fixedHeight - 22) / 4;
  std::ostringstream text;
  text << "heights " << fixedHeight << " and " << addedHeight << ", line " << line;
  *why = text.str();
  return line >= 12 && 22 + 4 * line == fixedHeight && 30 + 5 * line == addedHeight;
}

// One card's way through the tray: the readers' icons present, identifying, identified (removed
// it is the first again); the kernel's icon turns through its four frames meanwhile.
constexpr char kCardSequence[] = "201 201, 201 202, 201 203; kernel 110 turning";

// ---- the world of one test

struct Desktop {
  std::unique_ptr<qem::testing::XSession> session;
  std::unique_ptr<QGuiApplication> app;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

// The application goes before the X server it talks to, both before the statics do.
class DesktopEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override {
    TheDesktop().app.reset();
    TheDesktop().session.reset();
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

class TrayRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "import", "pcscd", "unshare"})
      if (!OnPath(tool))
        GTEST_SKIP() << tool
                     << " is not installed (scripts/bootstrap installs it): no desktop road";
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    Desktop& desktop = TheDesktop();
    if (!desktop.session) {
      desktop.session = std::make_unique<qem::testing::XSession>(kWidth, kHeight);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      static int argc = 1;
      static char name[] = "tray_road_tests";
      static char* argv[] = {name, nullptr};
      desktop.app = std::make_unique<QGuiApplication>(argc, argv);
    }
    desktop.session->StartTray();
    // The servers take the platform from DISPLAY, as on a user's desktop.
    unsetenv("QT_QPA_PLATFORM");

    m_port = qem::testing::FreePortPair();
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port);
    std::string atr;
    for (unsigned char byte : m_engine.Atr()) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", byte);
      atr += pair;
    }
    setenv("QEM_SIM_ATR", atr.c_str(), 1);  // the simulated card-OS module's card
    Install();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(qem::tray::RegisterTrayInterface(), S_OK);
  }

  void TearDown() override {
    if (TheDesktop().session) {
      for (DWORD pid : ImagesAt(m_dir + "qemSEMx")) platform::EndProcess(pid, 2000);
      for (DWORD pid : OurTrays()) platform::EndProcess(pid, 2000);
      while (waitpid(-1, nullptr, WNOHANG) > 0) {}
      CoUninitialize();
      TheDesktop().session->StopTray();
    }
    m_card.reset();
    m_daemon.reset();
  }

  // The staged kernel host, job server, kernel and language module, the PC/SC token module and
  // the simulated card's modules; a file standing for the card assistant (the kernel then adds
  // its entry to an identified card's menu). Registered by the host's and the tray's own
  // -RegServer in this test's registry.
  void Install() {
    m_dir = std::string(std::getenv("QEM_TEST_TMP")) + "/installation/";
    fs::create_directories(m_dir);
    const std::vector<std::pair<std::string, std::string>> files = {
        {QEM_HOST_PATH, "qemSEMx"},
        {QEM_JOBSERVER_PATH, "qemJob.so"},
        {QEM_KERNEL_PATH, "qemSEMk.so"},
        {Stage() + "/deuSEMk.so", "deuSEMk.so"},
        {Stage() + "/qem0pcsc.so", "qem0pcsc.so"},
        {Stage() + "/qemTrayLib.so", "qemTrayLib.so"},
        {Stage() + "/qemDsgn.so", "qemDsgn.so"},
        {std::string(QEM_CARD_MODULES) + "/qem1sim.so", "qem1sim.so"},
        {std::string(QEM_CARD_MODULES) + "/qem2sim.so", "qem2sim.so"},
        {std::string(QEM_CARD_MODULES) + "/qemRegCert.so", "qemRegCert.so"},
    };
    for (const auto& [from, to] : files)
      fs::copy_file(from, m_dir + to, fs::copy_options::overwrite_existing);
    std::ofstream(m_dir + "qemSCA") << "#!/bin/sh\n";
    setenv("LD_LIBRARY_PATH", Stage().c_str(), 1);
    setenv("QEM_KERNEL_PAUSE_MS", "1500", 1);
    // The tray's grace time is what the roads look at, not the servers' pause after it.
    setenv("QEM_SERVER_PAUSE_MS", "100", 1);
    setenv("QEM_CARD_MODULE_LOG", (m_dir + "card_modules.log").c_str(), 1);
    const std::string script = std::string(std::getenv("QEM_TEST_TMP")) + "/answers.txt";
    std::ofstream(script) << "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n";
    setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
    ASSERT_EQ(qem::testing::RunCommand({m_dir + "qemSEMx", "-RegServer"}).exitCode, 0);
    ASSERT_EQ(qem::testing::RunCommand({Stage() + "/qemTray", "-RegServer"}).exitCode, 0);
    platform::RegistryReset();
  }

  // A client process that runs one Quillbox.Job1 job; it ends when the job has.
  QProcess* StartJob(const char* jobId) {
    auto* client = new QProcess;
    m_clients.emplace_back(client);
    client->start(QString::fromUtf8(QEM_JOB_CLIENT_PATH),
                  {QString::fromStdString(m_dir + "jobs.txt"), QString::fromUtf8(jobId)});
    return client;
  }

  // Waits until the panel shows exactly these icons ("110 201 201"); the last seen on failure.
  bool PanelShows(Panel& panel, const std::string& icons, int ms, std::string* seen) {
    return WaitFor([&] { return (*seen = panel.Describe()) == icons; }, ms);
  }

  // Clicks the first icon id shows; false when none does.
  bool ClickIcon(Panel& panel, UINT id, int button) {
    const auto found = panel.Find();
    const auto it = found.find(id);
    if (it == found.end()) return false;
    Session().Click(it->second.front(), kPanelTop + qem::testing::XSession::kTrayHeight / 2,
                    button);
    return true;
  }

  // Opens the menu of the first icon id shows and answers its height (0: none showed).
  int MenuHeightOf(Panel& panel, UINT id) {
    if (!ClickIcon(panel, id, 1)) return 0;
    std::pair<int, int> size;
    // A menu still growing into place is measured once it stands.
    WaitFor([&] { return (size = MenuSize()).second > 0; }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return MenuSize().second;
  }

  // Starts host and tray by a job and waits for the kernel icon and both readers' icons.
  void StartByJob(Panel& panel) {
    QProcess* client = StartJob("0x7777");
    std::string seen;
    ASSERT_TRUE(PanelShows(panel, "110 201 201", 30000, &seen))
        << seen << ", " << Panel::Keep("start");
    ASSERT_TRUE(Ended(*client, 20000));
    m_hosts = ImagesAt(m_dir + "qemSEMx");
    m_trays = OurTrays();
    ASSERT_EQ(m_hosts.size(), 1u);
    ASSERT_EQ(m_trays.size(), 1u);
  }

  // Inserts the card and follows the panel until the card shows as identified: the distinct
  // pictures of the two readers' icons in order, and the kernel icon's frames meanwhile (it
  // turns while the kernel is busy identifying). Pictures without all three icons are icons
  // being redrawn.
  std::string InsertAndIdentify(Panel& panel) {
    std::vector<std::string> readers{"201 201"};
    std::set<std::string> frames;
    std::string seen;
    m_card->Insert();
    const bool identified = WaitFor(
        [&] {
          seen = panel.Describe();
          if (std::count(seen.begin(), seen.end(), ' ') != 2) return false;
          frames.insert(seen.substr(0, 3));
          if (readers.back() != seen.substr(4)) readers.push_back(seen.substr(4));
          return seen == "110 201 203";
        },
        15000);
    std::string order;
    for (const auto& state : readers) order += (order.empty() ? "" : ", ") + state;
    // The busy rotation runs while the card is identified; a fast identification shows only
    // some of its frames, so a turn is any frame after 110.
    const bool turned = frames.count("111") || frames.count("112") || frames.count("113");
    if (frames.count("110") && turned) {
      order += "; kernel 110 turning";
    } else {
      order += "; kernel";
      for (const auto& frame : frames) order += " " + frame;
    }
    if (!identified) order += "; ... " + seen;
    // The kernel is done with the card once it has hidden its information again.
    if (!WaitFor([] { return InformationPixels() == 0; }, 10000)) order += "; information stays";
    return order;
  }

  static qem::testing::XSession& Session() { return *TheDesktop().session; }

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  qem::cardsim::CardEngine m_engine{qem::cardsim::BaseProfile(qem::testing::PkiDir())};
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_dir;
  std::vector<std::unique_ptr<QProcess>> m_clients;
  std::vector<DWORD> m_hosts, m_trays;
};

TEST_F(TrayRoad, AJobStartsHostAndTrayAndTheCardDrivesTheReaderIcons) {
  Panel panel({110, 111, 112, 113, 201, 202, 203, 204});
  QProcess* client = StartJob("0x7777");

  // The kernel's start-up: icon 110 docks, its information slides in and out again.
  bool informed = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        informed = informed || InformationPixels() > 200;
        return panel.Find().count(110) == 1 && informed;
      },
      30000))
      << "seen: " << panel.Describe() << ", information shown: " << informed << ", "
      << Panel::Keep("start");
  ASSERT_TRUE(Ended(*client, 20000));
  EXPECT_NE(ReadFile(m_dir + "jobs.txt").find("job 7777 result e100fff0"), std::string::npos)
      << ReadFile(m_dir + "jobs.txt");
  const auto hosts = ImagesAt(m_dir + "qemSEMx");
  const auto trays = OurTrays();
  ASSERT_EQ(hosts.size(), 1u) << "the job started the host";
  ASSERT_EQ(trays.size(), 1u) << "the kernel's Quillbox.TrayO started the staged qemTray";
  EXPECT_TRUE(WaitFor([] { return InformationPixels() == 0; }, 10000)) << "it slides out";

  // Each vpcd reader shows 201; the card shows 202 while it is identified, then 203.
  std::string seen;
  ASSERT_TRUE(PanelShows(panel, "110 201 201", 15000, &seen)) << seen;
  ASSERT_EQ(InsertAndIdentify(panel), kCardSequence);

  // The identified card's menu: the card assistant's entry and its separator beside the four
  // fixed entries; after removal the four alone.
  const int added = MenuHeightOf(panel, 203);
  Session().Key("Escape");
  ASSERT_TRUE(WaitFor([] { return MenuSize().second == 0; }, 5000));
  m_card->Remove();
  ASSERT_TRUE(PanelShows(panel, "110 201 201", 15000, &seen)) << seen;
  const int fixed = MenuHeightOf(panel, 201);
  std::string why;
  EXPECT_TRUE(FixedAndOneAdded(fixed, added, &why)) << why;

  // Its exit entry ends the host with 0, and the tray about five seconds later.
  const auto exitChosen = Clock::now();
  Session().Key("b");
  EXPECT_EQ(ExitCodeOf(hosts[0], 20000), 0);
  EXPECT_EQ(ExitCodeOf(trays[0], 15000), 0);
  const long took = MsSince(exitChosen);
  EXPECT_GE(took, 4500);
  EXPECT_LT(took, 12000);
  EXPECT_EQ(panel.Describe(), "") << "no icon is left";
}

// This platform runs down a dead client's references at once (Windows does after minutes): the
// killed kernel's object goes, and with it the tray for every object of the server.
TEST_F(TrayRoad, AKilledHostTakesAllIconsAtOnceAndTheTrayEndsAfterItsLastClient) {
  Panel panel({110, 111, 112, 113, 201, 202, 203, 204});
  StartByJob(panel);
  if (HasFatalFailure()) return;
  // The test's own object reaches the running server.
  IqemTraySvr* held = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QuillboxTrayO, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemTraySvr,
                             reinterpret_cast<void**>(&held)),
            S_OK);
  EXPECT_EQ(OurTrays(), m_trays) << "no second qemTray";

  ASSERT_EQ(kill(static_cast<pid_t>(m_hosts[0]), SIGKILL), 0);
  EXPECT_EQ(ExitCodeOf(m_hosts[0], 5000), 128 + SIGKILL);
  std::string seen;
  EXPECT_TRUE(PanelShows(panel, "", 2000, &seen)) << "every icon goes at once: " << seen;
  EXPECT_EQ(ExitCodeOf(m_trays[0], 6500), -1) << "the test still holds an object";
  EXPECT_EQ(held->qemStartTrayApplication(0), S_OK);
  EXPECT_TRUE(PanelShows(panel, "", 500, &seen)) << "a stopped tray starts no more: " << seen;
  held->Release();
  const auto released = Clock::now();
  EXPECT_EQ(ExitCodeOf(m_trays[0], 12000), 0);
  EXPECT_GE(MsSince(released), 4500);
}

// Kernel hosts killed at random moments of their start, ten times over: every tray they
// started ends by itself (also one whose host died before it got its object), and the next
// job's host leaves one tray running, the one it uses.
TEST_F(TrayRoad, AfterTenKilledHostsTheNextJobLeavesOneTray) {
  Panel panel({110, 111, 112, 113, 201, 202, 203, 204});
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QProcess* client = StartJob("0x7777");
    ASSERT_TRUE(WaitFor([&] { return !ImagesAt(m_dir + "qemSEMx").empty(); }, 20000));
    Sleep(static_cast<DWORD>(random() % 1500));
    for (const DWORD host : ImagesAt(m_dir + "qemSEMx")) kill(static_cast<pid_t>(host), SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return ImagesAt(m_dir + "qemSEMx").empty(); }, 5000));
    EXPECT_TRUE(Ended(*client, 20000));
  }
  QProcess* client = StartJob("0x7777");
  std::string seen;
  ASSERT_TRUE(PanelShows(panel, "110 201 201", 30000, &seen)) << seen;
  ASSERT_TRUE(Ended(*client, 20000));
  EXPECT_EQ(ImagesAt(m_dir + "qemSEMx").size(), 1u);
  std::vector<DWORD> trays;
  EXPECT_TRUE(WaitFor([&] { return (trays = OurTrays()).size() == 1; }, 25000)) << trays.size() << " trays";
}

// The test process stands for the kernel (a window of the kernel's class) beside a qemTray it
// started itself; no kernel host runs in its session, so any menu entry ends the tray.
LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::map<HWND, std::vector<WPARAM>>& Commands() {
  static std::map<HWND, std::vector<WPARAM>> commands;
  return commands;
}
LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) Commands()[window].push_back(wParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND WindowOfClass(const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Recorder;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
  return CreateWindowExA(0, name, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

void PumpWindows() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST_F(TrayRoad, WithoutAHostAMenuEntryEndsTheTrayWithExitCodeOneAndAnotherClassIsNoKernel) {
  Panel panel({110, 111, 112, 113});
  // Started by hand; COM's own start would lead nowhere, so an early create is tried again
  // rather than starting a second server.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                          "CLSID\\{78633191-EC19-404f-B009-AAF6A6BB5DE3}\\LocalServer32", 0,
                          KEY_WRITE, &key),
            ERROR_SUCCESS);
  const char nowhere[] = "/nonexistent/qemTray";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere), sizeof nowhere);
  RegCloseKey(key);
  platform::RegistryReset();
  DWORD pid = 0;
  HANDLE process = platform::SpawnProcess({Stage() + "/qemTray", "-Embedding"}, {}, &pid);
  ASSERT_TRUE(process);
  IqemTraySvr* tray = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        return CoCreateInstance(CLSID_QuillboxTrayO, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemTraySvr,
                                reinterpret_cast<void**>(&tray)) == S_OK;
      },
      10000));

  const HWND kernel = WindowOfClass("qemSEMk_wclassVarentek Quillbox 2.8");
  const HWND other = WindowOfClass("TrayRoadOther");
  const auto number = [](HWND w) { return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(w)); };
  EXPECT_EQ(tray->qemSetSEMWindow(number(kernel)), S_OK);
  EXPECT_EQ(tray->qemSetSEMWindow(number(other)), S_OK);  // not the kernel's class: no change
  EXPECT_EQ(tray->qemStartTrayApplication(0), S_OK);
  EXPECT_EQ(tray->qemStopSEMRotation(), S_OK);
  std::string seen;
  ASSERT_TRUE(PanelShows(panel, "110", 15000, &seen)) << seen;

  // The first entry of the kernel menu (five entries and a separator), by the pointer.
  ASSERT_TRUE(ClickIcon(panel, 110, 1));
  MenuPlace menu;
  ASSERT_TRUE(WaitFor([&] { return (menu = Menu()).height > 0; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  menu = Menu();
  const int line = (menu.height - 14) / 5;
  ASSERT_EQ(14 + 5 * line, menu.height) << "five entries and a separator";
  Session().MoveTo(menu.x + menu.width / 2, menu.y + 3 + line / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto chosen = Clock::now();
  Session().Click(menu.x + menu.width / 2, menu.y + 3 + line / 2, 1);
  EXPECT_TRUE(WaitFor(
      [&] {
        PumpWindows();
        return !Commands()[kernel].empty();
      },
      5000));
  ASSERT_EQ(Commands()[kernel].size(), 1u);
  EXPECT_EQ(Commands()[kernel][0], 0x1600u) << "the first entry, 4786";
  EXPECT_TRUE(Commands()[other].empty());

  // The entry signalled the break: the tray ends after its grace time with 1, the test still
  // holding its object, and its icon goes with it.
  EXPECT_EQ(WaitForSingleObject(process, 15000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 1u);
  EXPECT_GE(MsSince(chosen), 4500);
  EXPECT_EQ(panel.Describe(), "");
  tray->Release();  // its server is gone: this frees the proxy
  DestroyWindow(kernel);
  DestroyWindow(other);
}

TEST_F(TrayRoad, TheKernelWithItsTrayInProcessShowsTheSameCardSequence) {
  Panel panel({110, 111, 112, 113, 201, 202, 203, 204});
  QProcess host;
  host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  host.start(QString::fromUtf8(QEM_KERNEL_TRAY_HOST),
             {QString::fromStdString(m_dir + "qemSEMk.so")});
  std::string seen;
  ASSERT_TRUE(PanelShows(panel, "110 201 201", 30000, &seen))
      << seen << ", " << Panel::Keep("start");
  ASSERT_TRUE(host.canReadLine() || host.waitForReadyRead(5000));
  EXPECT_EQ(host.readLine().trimmed().toStdString(), "started 21000001");
  EXPECT_TRUE(OurTrays().empty()) << "no tray server";
  EXPECT_EQ(InsertAndIdentify(panel), kCardSequence);
  m_card->Remove();
  EXPECT_TRUE(PanelShows(panel, "110 201 201", 15000, &seen)) << seen;
  // The known card again: each removal leaves the reader empty and the kernel icon standing
  // (whole pictures only; a rotating icon would leave 110 within 2 seconds).
  for (int again = 0; again < 2; ++again) {
    const std::string order = InsertAndIdentify(panel);
    EXPECT_EQ(order.substr(0, order.find(';')), "201 201, 201 202, 201 203") << order;
    m_card->Remove();
    EXPECT_TRUE(PanelShows(panel, "110 201 201", 15000, &seen)) << again << ": " << seen;
    EXPECT_FALSE(WaitFor(
        [&] {
          seen = panel.Describe();
          return std::count(seen.begin(), seen.end(), ' ') == 2 && seen != "110 201 201";
        },
        4000))
        << again << ": " << seen;
  }
  host.closeWriteChannel();
  ASSERT_TRUE(Ended(host, 15000));
  EXPECT_EQ(host.exitCode(), 0);
  EXPECT_EQ(panel.Describe(), "");
}

// Without a display: the job runs with the real tray on the offscreen platform, which has
// inherited its environment from the job's client through the host.
class TrayHeadless : public TrayRoad {
 protected:
  void SetUp() override {
    m_display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    qem::testing::AnswerPcscSocket();
    Install();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    for (DWORD pid : ImagesAt(m_dir + "qemSEMx")) platform::EndProcess(pid, 2000);
    for (DWORD pid : OurTrays()) platform::EndProcess(pid, 2000);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
    CoUninitialize();
    if (!m_display.empty()) setenv("DISPLAY", m_display.c_str(), 1);
  }
  std::string m_display;
};

TEST_F(TrayHeadless, AJobRunsWithTheRealTrayWhichEndsAboutFiveSecondsAfterTheHost) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  setenv("XDG_DATA_HOME", (std::string(std::getenv("QEM_TEST_TMP")) + "/data").c_str(), 1);
  QProcess* client = StartJob("0x7777");
  ASSERT_TRUE(Ended(*client, 30000));
  EXPECT_NE(ReadFile(m_dir + "jobs.txt").find("job 7777 result e100fff0"), std::string::npos)
      << ReadFile(m_dir + "jobs.txt");
  const auto hosts = ImagesAt(m_dir + "qemSEMx");
  std::vector<DWORD> trays;
  ASSERT_TRUE(WaitFor([&] { return (trays = OurTrays()).size() == 1; }, 10000));
  ASSERT_EQ(hosts.size(), 1u);

  // What the tray inherited through two activations.
  const auto environment = EnvironmentOf(trays[0]);
  EXPECT_EQ(environment.count("DISPLAY"), 0u);
  for (const char* name :
       {"QEM_ROOT", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "QEM_DIALOG_SCRIPT"}) {
    const auto it = environment.find(name);
    ASSERT_NE(it, environment.end()) << name;
    EXPECT_EQ(it->second, std::getenv(name)) << name;
  }

  // A second job reaches the same host and tray.
  QProcess* again = StartJob("0x7778");
  ASSERT_TRUE(Ended(*again, 30000));
  EXPECT_NE(ReadFile(m_dir + "jobs.txt").find("job 7778 result e100fff0"), std::string::npos);
  EXPECT_EQ(ImagesAt(m_dir + "qemSEMx"), hosts);
  EXPECT_EQ(OurTrays(), trays);

  PostMessageA(FindWindowA("qemSEMx_wclassVarentek Quillbox 2.8", nullptr), WM_QUIT, 0, 0);
  EXPECT_EQ(ExitCodeOf(hosts[0], 20000), 0);
  const auto hostEnded = Clock::now();
  EXPECT_EQ(ExitCodeOf(trays[0], 15000), 0);
  EXPECT_GE(MsSince(hostEnded), 4000);
  EXPECT_LT(MsSince(hostEnded), 9000);
}

}  // namespace
