// The reader tests' daemon, card, window and modules.
#include "kernel/testing/reader_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/base/log.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/kernel_test_support.h"
#include "testing/pki/test_pki.h"

namespace kernel_test {
namespace {

namespace fs = std::filesystem;

// Gives each reader test a private smart-card daemon with simulated cards, and points the kernel's
// shared log, window and lists at files of that test. SetUp stops short of loading modules or
// readers; the test calls LoadModules and LoadReaders itself and then pumps messages until the
// expected event arrives. The three log getters read their whole file anew on each call. TearDown
// empties the kernel's lists before the cards and the daemon go away.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

void PumpOnce() {
  PumpMessages();
  // PumpUntil counts 20 ms for each call, so its default limit of 10000 means 500 rounds. The two
  // numbers must change together.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void ReaderFixture::SetUp() {
  static const bool german = [] {
    const std::string path = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    return CqemKernelLanguageDlls().LoadModule(path.c_str(), 1) == QEM_S_OK;
  }();
  // The load is tried once per process, so a failure here repeats for each later test of the
  // fixture.
  ASSERT_TRUE(german);
  const fs::path base = std::getenv("QEM_TEST_TMP");
  m_logFile = (base / "kernel.log").string();
  m_tokenLog = (base / "token.log").string();
  m_cardModuleLog = (base / "card_modules.log").string();
  // The log names are the same for each test, so leftovers would mix with new lines. Removing a
  // file that does not exist is no error.
  for (const std::string& file : {m_logFile, m_tokenLog, m_cardModuleLog}) fs::remove(file);
  setenv("QEM_TOKEN_LOG", m_tokenLog.c_str(), 1);
  setenv("QEM_CARD_MODULE_LOG", m_cardModuleLog.c_str(), 1);
  CqemKernelLog().SetFileName(m_logFile.c_str());

  // A pair is needed because the second card uses the port after the first.
  m_port = qem::testing::FreePortPair();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemSim", m_port)});
  for (int slot = 0; slot < 2; ++slot)
    m_readers[slot] = qem::testing::VpcdReaderName("QemSim", slot);
  m_first = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port);
  m_second = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port + 1);
  // Only the first card is inserted; the second is left for a test to insert.
  m_first->Insert();
  // The insertion reaches the daemon with a delay, so the test waits until the reader reports the
  // card, and shows the daemon's output if it does not.
  ASSERT_TRUE(qem::testing::WaitForCard(m_readers[0], true)) << m_daemon->Output();
  // setenv copies the string, so the temporary may end with this statement.
  setenv(
      "QEM_SIM_ATR",
      [this] {
        std::string hex;
        // Each byte becomes two upper-case digits without a separator, so 0x0A gives 0A; the third
        // character of the buffer holds the terminator.
        for (unsigned char byte : m_engine.Atr()) {
          char pair[3];
          std::snprintf(pair, sizeof pair, "%02X", byte);
          hex += pair;
        }
        return hex;
      }()
          .c_str(),
      1);

  // A fresh folder for each test: a module of an earlier test may still be mapped, and copying
  // over its file would change the code under it.
  static int set = 0;
  // The first test gets modules-1/, the second modules-2/. The closing separator belongs to
  // m_folder, which is handed to the loaders as it is.
  m_folder = (base / ("modules-" + std::to_string(++set))).string() + "/";
  fs::create_directories(m_folder);
  for (const char* name : {"qem0test.so", "qem0tesu.so"})
    fs::copy_file(fs::path(QEM_KERNEL_FIXTURES) / name, fs::path(m_folder) / name,
                  fs::copy_options::overwrite_existing);
  for (const char* name : {"qem1sim.so", "qem2sim.so"})
    fs::copy_file(fs::path(QEM_CARD_MODULES) / name, fs::path(m_folder) / name,
                  fs::copy_options::overwrite_existing);
  CqemKernel().m_dwOsVersion = 500;
  ASSERT_TRUE(CqemKernelMainWindow().Create());
}

// Also runs when SetUp or the test stopped halfway, so it does not depend on how far either came.
// Threads and the watch stop first, then the entries go, then the modules, then the window.
void ReaderFixture::TearDown() {
  CqemKernelIdentifyTable().StopAll();  // a card event may have started one
  CqemKernelTokenList().StopWatching();
  CqemKernelTokenList().Clear();
  CqemKernelCardLayer().Clear();
  CqemKernelCardAppModules().DeleteAll();
  CqemKernelCardOsModules().DeleteAll();
  CqemKernelTokenModules().DeleteAll();
  CqemKernelMainWindow().Destroy();
  CqemKernel().m_events.Clear();
  CqemKernelLog().SetFileName(nullptr);
  // The cards go before the daemon they are attached to, once the kernel's reader list is empty.
  m_first.reset();
  m_second.reset();
  m_daemon.reset();
}

void ReaderFixture::LoadModules() {
  ASSERT_EQ(CqemKernelTokenModules().LoadTokenModules(m_folder.c_str()), QEM_S_OK);
  ASSERT_EQ(CqemKernelCardOsModules().LoadCardOsModules(m_folder.c_str()), QEM_S_OK);
  ASSERT_EQ(CqemKernelCardAppModules().LoadCardAppModules(m_folder.c_str()), QEM_S_OK);
  // The folder also holds two card modules, so a count of 2 shows that both token modules, and
  // nothing else, were taken.
  ASSERT_EQ(CqemKernelTokenModules().GetCount(), 2u);
}

// Needs the window from SetUp. It starts no watch, so a test that expects reader events has to
// start it.
void ReaderFixture::LoadReaders() {
  ASSERT_EQ(CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()), QEM_S_OK);
}

std::string ReaderFixture::KernelLog() const { return ReadAll(m_logFile); }
std::string ReaderFixture::TokenLog() const { return ReadAll(m_tokenLog); }
std::string ReaderFixture::CardModuleLog() const { return ReadAll(m_cardModuleLog); }

}  // namespace kernel_test
