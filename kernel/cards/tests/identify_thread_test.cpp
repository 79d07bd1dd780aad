// The card identification thread on the simulated card: events in the kernel's ring, the card
// entry and its data, the module choices, qemRegCert's two calls and the closed session.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/config/options_client.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/tray_client.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/reader_fixture.h"
#include "platform/contract/card_ids.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "testing/files.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

std::string OptionSection(DWORD id, DWORD type, DWORD value) {
  char text[160];
  std::snprintf(text, sizeof text,
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x%08x]\n"
                "\"Type\"=dword:%08x\n\"Value\"=dword:%08x\n\n",
                static_cast<unsigned>(id), static_cast<unsigned>(type),
                static_cast<unsigned>(value));
  return text;
}

// Whether another process gets the mutex within the time (it gives it back at once).
bool OtherProcessTakes(const std::string& name, DWORD milliseconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD wait = WaitForSingleObject(mutex, milliseconds);
    // Abandoned would mean the kernel's thread ended holding it: not freed.
    _exit(wait == WAIT_OBJECT_0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Identification : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    LoadModules();
    LoadReaders();
    for (DWORD i = 1; i <= 2; ++i) {
      std::shared_ptr<CqemTokenEntry> entry;
      ASSERT_EQ(CqemKernelTokenList().FindByHandle(i, entry), QEM_S_OK);
      ASSERT_EQ(m_readers[i - 1], entry->m_strReaderName.GetText()) << "listed in order";
      m_entries[i - 1] = entry;
    }
    m_data = std::string(std::getenv("QEM_TEST_TMP")) + "/data/";
    fs::create_directories(m_data);
    CqemKernel().m_strCertBasePath.SetText(m_data.c_str());
    CqemKernel().m_events.Clear();
  }

  void TearDown() override {
    m_thread.reset();
    for (auto& entry : m_entries) entry.reset();
    ReaderFixture::TearDown();
  }

  // Identifies the card of reader index on a thread of its own; the thread's result.
  DWORD Identify(LONG index, const std::string& options = {},
                 const std::string& installFolder = (std::string(QEM_CARD_MODULES) + "/").c_str()) {
    const std::string library = std::string(std::getenv("QEM_TEST_TMP")) + "/options/";
    fs::create_directories(library);
    qem::testing::WriteWholeFile(library + "qemOptions.reg",
                                 "Windows Registry Editor Version 5.00\n\n" + options);
    CqemOptionsPlaces places;
    places.libraryFolder.SetText(library.c_str());
    places.programFile.SetText((library + "qemSEMx").c_str());
    CqemOptionsClient client(places);
    EXPECT_TRUE(CqemSucceeded(client.ConnectWithMode(-1)));
    m_thread = std::make_unique<CqemIdentifyThread>();
    m_thread->m_lIndex = index;
    m_thread->ReadOptions(client);
    m_thread->m_strInstallFolder.SetText(installFolder.c_str());
    EXPECT_EQ(m_thread->Start(), 0u);
    EXPECT_EQ(m_thread->Stop(0), 0u);
    return m_thread->GetResult();
  }

  // The events of the ring, as "code:event".
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    CqemEventRing::Event event;
    while (CqemKernel().m_events.Pop(event) == QEM_S_OK) {
      char text[32];
      std::snprintf(text, sizeof text, "%X:%X", static_cast<unsigned>(event.dwCode),
                    static_cast<unsigned>(event.dwLParam));
      events.push_back(text);
    }
    return events;
  }

  size_t Count(const char* command) const {
    size_t n = 0;
    for (const auto& record : m_engine.Log()) n += record.command == command;
    return n;
  }

  std::shared_ptr<CqemTokenEntry> m_entries[2];
  std::string m_data;
  std::unique_ptr<CqemIdentifyThread> m_thread;
};

// A kernel started anew begins with another stamp, so a caller's kept listing never outlives
// the kernel that stamped it, even at the same count of changes.
TEST(CardChangeStamp, EachStartHasItsOwnStampAndEveryChangeMovesIt) {
  CqemCardChangeStamp first, second;
  EXPECT_NE(first.Text(), second.Text());
  const std::string before = first.Text();
  EXPECT_EQ(before.substr(before.find(':')), ":0");
  first.Raise();
  EXPECT_NE(first.Text(), before);
  EXPECT_EQ(first.Text().substr(0, first.Text().find(':')), before.substr(0, before.find(':')));
}

TEST_F(Identification, IdentifiesTheCardOnceAndFindsItAgainInTheOtherReader) {
  const std::string stampBefore = CqemKernelCardChangeStamp().Text();
  EXPECT_EQ(Identify(1), QEM_S_OK) << KernelLog();
  const std::string stampIdentified = CqemKernelCardChangeStamp().Text();
  EXPECT_NE(stampIdentified, stampBefore) << "a new card moves the card-change stamp";
  EXPECT_EQ(Events(), (std::vector<std::string>{"8001:8081", "8001:8082"}));
  std::shared_ptr<CqemCardEntry> card;
  ASSERT_EQ(CqemKernelCardLayer().FindByName("89490000000000000123", card), QEM_S_OK);
  EXPECT_EQ(m_entries[0]->m_pCard, card.get());
  EXPECT_EQ(card->m_pTokenEntry, m_entries[0]);
  ASSERT_TRUE(card->m_pCardOsModule);
  EXPECT_STREQ(card->m_pCardOsModule->m_strFileName.GetText(), "qem1sim.so") << "chosen by ATR";
  ASSERT_TRUE(card->m_pCardAppModule);
  EXPECT_STREQ(card->m_pCardAppModule->m_strFileName.GetText(), "qem2sim.so");
  EXPECT_STREQ(card->m_strApplicationText.GetText(), "SimApp");
  EXPECT_EQ(card->m_dwCacheWord, 0u) << "certificates are read from the card";
  EXPECT_EQ(card->m_dwFlags, 3u) << "SigG with a certificate, PKCS#15";
  EXPECT_EQ(card->m_sigg.m_certificates.GetCount(), 1u);
  EXPECT_EQ(card->m_p15.m_certificates.GetCount(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(card->m_strSerialData.GetData()), 2),
            "\x5A\x0A")
      << "EF 2F02";
  EXPECT_STREQ(card->m_strDataFolder.GetText(), m_data.c_str());
  EXPECT_EQ(card->m_strSessionId.GetLength(), 20u);
  EXPECT_EQ(m_entries[0]->m_lSessionState, kQemSessionPoweredOff) << "powered off";
  EXPECT_FALSE(m_entries[0]->m_pReaderLock);
  EXPECT_EQ(CqemRunningIdentifications(), 0);
  MSG notice;
  EXPECT_FALSE(PeekMessageA(&notice, nullptr, 0x8001, 0x8001, PM_REMOVE))
      << "without notice to the kernel window";

  char registration[2][80];
  std::snprintf(registration[0], sizeof registration[0], "qemRegCert set 800010C0 00000005");
  std::snprintf(registration[1], sizeof registration[1], "qemRegCert set F0020004 %08X",
                static_cast<unsigned>(card->Token()));
  const std::string modules = CardModuleLog();
  EXPECT_NE(modules.find(registration[0]), std::string::npos) << modules;
  EXPECT_NE(modules.find(registration[1]), std::string::npos);

  // Moved to the second reader: the same entry, its PINs reset, a new session id, no reading.
  card->m_pins.Add(std::make_unique<CqemPinEntry>());
  card->m_pins.GetAt(0)->m_bVerifiedFor[0] = 1;
  const CqemString firstSession = card->m_strSessionId;
  m_first->Remove();
  m_second->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_readers[1], true));
  m_engine.ClearLog();
  EXPECT_EQ(Identify(2), QEM_S_OK);
  EXPECT_EQ(Events(), (std::vector<std::string>{"8002:8081", "8002:8082"}));
  std::shared_ptr<CqemCardEntry> again;
  ASSERT_EQ(CqemKernelCardLayer().FindByName("89490000000000000123", again), QEM_S_OK);
  EXPECT_EQ(again, card) << "the entry is kept";
  EXPECT_NE(CqemKernelCardChangeStamp().Text(), stampIdentified) << "so does a known card";
  EXPECT_EQ(card->m_pTokenEntry, m_entries[1]);
  EXPECT_EQ(m_entries[1]->m_pCard, card.get());
  EXPECT_EQ(card->m_pins.GetAt(0)->m_bVerifiedFor[0], 0) << "PINs reset";
  EXPECT_EQ(card->m_strSessionId.GetLength(), 20u);
  EXPECT_EQ(card->m_strSessionId.IsEqual(firstSession), 0u) << "a new session id";
  EXPECT_EQ(Count("ReadBinary"), 0u) << "the card's data are read once";
  EXPECT_EQ(Count("Select"), 0u);
}

TEST_F(Identification, UnknownAtrLeavesTheSessionAndReportsNotIdentified) {
  setenv("QEM_SIM_ATR", "3B00", 1);
  EXPECT_EQ(Identify(1), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(Events(), (std::vector<std::string>{"8001:8081", "8001:8083"}));
  EXPECT_EQ(m_entries[0]->m_dwIdentifyFlags, 0x200u);
  EXPECT_EQ(m_entries[0]->m_lSessionState, kQemSessionShared) << "Release(0): no power-off";
  EXPECT_EQ(m_entries[0]->m_dwLockCount, 0u);
  EXPECT_NE(KernelLog().find(" kein SCOSModule gefunden 1"), std::string::npos) << KernelLog();
  std::shared_ptr<CqemCardEntry> card;
  EXPECT_EQ(CqemKernelCardLayer().FindByName("89490000000000000123", card), 0u);
}

TEST_F(Identification, EmptyCardNameNeverInheritsAnotherCard) {
  auto other = std::shared_ptr<CqemCardEntry>(std::make_unique<CqemCardEntry>());
  other->m_pins.Add(std::make_unique<CqemPinEntry>());
  ASSERT_EQ(CqemKernelCardLayer().AddCard(other), QEM_S_OK);  // its name is empty as well
  setenv("QEM_SIM_CARD_NAME", "", 1);
  EXPECT_EQ(Identify(1), QEM_S_OK);
  unsetenv("QEM_SIM_CARD_NAME");
  ASSERT_TRUE(m_entries[0]->m_pCard);
  EXPECT_NE(m_entries[0]->m_pCard, other.get()) << "a new entry, not the nameless one";
  EXPECT_EQ(m_entries[0]->m_pCard->m_pins.GetCount(), 0u);
  EXPECT_FALSE(other->m_pTokenEntry);
}

TEST_F(Identification, OptionsGiveFlagsAndDelayTheConnect) {
  const std::string options = OptionSection(0x10, 0xb, 0) + OptionSection(0x20, 0xb, 1) +
                              OptionSection(0x21, 3, 1) + OptionSection(0x22, 0xb, 1) +
                              OptionSection(0x1100F, 3, 500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Identify(1, options), QEM_S_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(m_thread->m_dwRegistrationFlags, 0x4u);
  EXPECT_EQ(m_thread->m_dwDelay, 500u);
  EXPECT_NE(CardModuleLog().find("qemRegCert set 800010C0 00000004"), std::string::npos)
      << CardModuleLog();
}

TEST_F(Identification, WithoutRegistrationModuleTheReaderIsFreedForOthers) {
  const std::string empty = std::string(std::getenv("QEM_TEST_TMP")) + "/no_regcert/";
  fs::create_directories(empty);
  EXPECT_EQ(Identify(1, {}, empty), QEM_E_EXCEPTION);
  EXPECT_EQ(Events(), (std::vector<std::string>{"8001:8081", "8001:8083"}));
  EXPECT_FALSE(m_entries[0]->m_pReaderLock);
  EXPECT_EQ(m_entries[0]->m_dwLockCount, 0u);
  EXPECT_EQ(m_entries[0]->m_lSessionState, kQemSessionPoweredOff);
  EXPECT_TRUE(OtherProcessTakes("SEM_Mutex_" + m_readers[0], 500))
      << "another process takes the reader's mutex at once";
}

TEST_F(Identification, AnInsertionThroughTheKernelWindowRunsTheThreadAndShowsItsEnd) {
  // The kernel's folder (this program's) holds no qemRegCert: the card ends as not identified.
  const std::string log = std::string(std::getenv("QEM_TEST_TMP")) + "/insert-tray.log";
  fs::remove(log);
  setenv("QEM_TRAY_LOG", log.c_str(), 1);
  setenv("QEM_KERNEL_PAUSE_MS", "0", 1);
  auto tray = std::make_unique<CqemTrayClient>(1, (std::string(QEM_TEST_TRAY) + "/complete/").c_str());
  ASSERT_EQ(tray->Connect(), QEM_S_OK);
  CqemSetKernelTray(std::move(tray));
  auto calls = [&log] {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(CqemKernelMainWindow().OnReaderEvent(1, 0, 0x8080), 0);
  const bool ended = PumpUntil([&] {
    const auto lines = calls();
    return !lines.empty() && lines.back() == "qemHideInformation";
  });
  const std::vector<std::string> lines = calls();
  CqemKernelIdentifyTable().StopAll();
  CqemSetKernelTray(nullptr);
  ASSERT_TRUE(ended) << KernelLog();
  const std::string reader = "qemCardIdentify " + m_readers[0] + "|1";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "qemTrayLib loaded", "qemStartSEMRotation", reader,
                       "qemShowInformation 4908", "qemStartSEMRotation", reader,
                       "qemStopSEMRotation", "qemCardUnknown " + m_readers[0] + "|1",
                       "qemShowInformation 4910", "qemHideInformation"}));
  EXPECT_NE(KernelLog().find("Karte gesteckt 1"), std::string::npos);
  EXPECT_NE(KernelLog().find("Karte wurde nicht identifiziert 1"), std::string::npos);
  EXPECT_EQ(m_entries[0]->m_dwLockCount, 0u) << "the thread freed the reader";
}

// The watch thread reports insertions and removals at once, the identification's events wait in
// the ring for a reader timer: a removal must not be undone by the events of the identification
// of the card removed, whether it comes before or after they arrive.
TEST_F(Identification, CardsPulledDuringOrAfterTheirIdentificationLeaveTheReaderEmptyAndIdle) {
  const std::string log = std::string(std::getenv("QEM_TEST_TMP")) + "/cycles-tray.log";
  fs::remove(log);
  setenv("QEM_TRAY_LOG", log.c_str(), 1);
  setenv("QEM_KERNEL_PAUSE_MS", "0", 1);
  auto tray = std::make_unique<CqemTrayClient>(1, (std::string(QEM_TEST_TRAY) + "/complete/").c_str());
  ASSERT_EQ(tray->Connect(), QEM_S_OK);
  CqemSetKernelTray(std::move(tray));
  // The last reader icon of reader 1 and the last rotation call.
  auto last = [&log](const std::vector<std::string>& kinds) {
    std::string found;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      for (const auto& kind : kinds)
        if (line.rfind(kind, 0) == 0 && (kind.find("Rotation") != std::string::npos ||
                                         (line.size() > 2 && line.substr(line.size() - 2) == "|1")))
          found = kind;
    return found;
  };
  const std::vector<std::string> icons{"qemCardAbsent ",  "qemCardIdentify ", "qemCardIdentified ",
                                       "qemCardUnknown ", "qemCardPresent ",  "qemCardActive "};
  const std::vector<std::string> rotation{"qemStartSEMRotation", "qemStopSEMRotation"};
  auto calls = [&log] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The watch reports changes only: the card of the set-up goes first.
  ASSERT_EQ(CqemKernelTokenList().StartWatching(), QEM_S_OK);
  PumpUntil([] { return false; }, 300);
  m_first->Remove();
  ASSERT_TRUE(PumpUntil([&] { return last(icons) == "qemCardAbsent "; })) << calls();
  m_first->Insert();
  for (int cycle = 0; cycle < 4; ++cycle) {
    ASSERT_TRUE(PumpUntil([&] { return last(icons) == "qemCardIdentify "; }))
        << cycle << calls() << KernelLog() << TokenLog();
    // Pulled while the ended identification's events still wait, or once they were shown.
    ASSERT_TRUE(PumpUntil([] { return CqemRunningIdentifications() == 0; })) << cycle;
    if (cycle % 2 == 0) {
      ASSERT_TRUE(PumpUntil([&] { return last(icons) == "qemCardUnknown "; })) << cycle;
    }
    m_first->Remove();
    ASSERT_TRUE(PumpUntil([&] { return last(icons) == "qemCardAbsent "; })) << cycle;
    if (cycle < 3) {
      m_first->Insert();
      ASSERT_TRUE(qem::testing::WaitForCard(m_readers[0], true)) << cycle;
    }
  }
  // Every event of the ring drained (one per reader timer tick, on this thread's pump).
  PumpUntil([] { return CqemKernel().m_events.GetCount() == 0; }, 15000);
  CqemKernelTokenList().StopWatching();
  CqemKernelIdentifyTable().StopAll();
  CqemSetKernelTray(nullptr);
  EXPECT_EQ(last(icons), "qemCardAbsent ") << KernelLog();
  EXPECT_EQ(last(rotation), "qemStopSEMRotation");
  EXPECT_EQ(m_entries[0]->m_pCard, nullptr);
  EXPECT_EQ(CqemKernelMainWindow().DisplayState(1), 0u);
  EXPECT_EQ(CqemKernel().m_events.GetCount(), 0u);
}

TEST_F(Identification, TableKeepsTwentySlotsAndReplacesAThread) {
  CqemIdentifyTable table;
  EXPECT_FALSE(table.StartIn(20, std::make_unique<CqemIdentifyThread>())) << "no slot 20";
  EXPECT_FALSE(table.StartIn(-1, std::make_unique<CqemIdentifyThread>()));
  auto thread = std::make_unique<CqemIdentifyThread>();
  thread->m_lIndex = 7;  // no entry: 0x8083
  EXPECT_TRUE(table.StartIn(7, std::move(thread)));
  auto second = std::make_unique<CqemIdentifyThread>();
  second->m_lIndex = 7;
  EXPECT_TRUE(table.StartIn(7, std::move(second))) << "the first one is waited for and replaced";
  table.StopAll();
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"8007:8081", "8007:8083", "8007:8081", "8007:8083"}));
  EXPECT_NE(KernelLog().find(">>>>CqemIdentifyThread::scalar deleting destructor<<<<"),
            std::string::npos);
}

}  // namespace
