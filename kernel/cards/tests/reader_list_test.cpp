// The PC/SC binding and the service check against the private pcscd, and the reader list the
// kernel builds from Calais\Readers, the PC/SC listing and the token modules' own readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/winscard_binding.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/smartcard_service.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/reader_fixture.h"
#include "platform/contract/card_ids.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "testing/files.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

std::set<std::string> ListedReaders(CqemWinscard& pcsc, DWORD& status) {
  QemScardContext context = 0;
  status = pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &context);
  if (status != 0) return {};
  char buffer[1024];
  DWORD length = sizeof buffer;
  status = pcsc.ListReaders(context, "SCard$DefaultReaders\0", buffer, &length);
  EXPECT_EQ(pcsc.ReleaseContext(context), 0u);
  std::set<std::string> names;
  for (DWORD at = 0; status == 0 && at < length && buffer[at];) {
    names.insert(buffer + at);
    at += static_cast<DWORD>(std::strlen(buffer + at)) + 1;
  }
  return names;
}

void InstallReader(const std::string& name, const std::string& groups) {
  HKEY key = nullptr;
  const std::string path = "SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers\\" + name;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExA(key, "Groups", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(groups.data()),
                     static_cast<DWORD>(groups.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

// The readers installed by a test leave with it: later tests in the process list their own.
struct InstalledReaders {
  ~InstalledReaders() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers");
  }
};

using ReaderList = ReaderFixture;

TEST_F(ReaderList, BindingListsTheReadersAndRefusesAnIncompleteLibrary) {
  CqemWinscard pcsc;
  DWORD status = 1;
  EXPECT_EQ(ListedReaders(pcsc, status), (std::set<std::string>{m_readers[0], m_readers[1]}));
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(pcsc.HasCancelTransaction()) << "pcsc-lite has none, and the binding works";

  const std::string standIn = std::string(std::getenv("QEM_TEST_TMP")) + "/libstandin.so";
  qem::testing::ReplaceWithCopy(std::string(QEM_CARD_MODULES) + "/standin/winscard_nostatus.so",
                                standIn);
  CqemWinscard incomplete(standIn.c_str());
  EXPECT_EQ(incomplete.Load(), QEM_E_EXCEPTION) << "SCardGetStatusChange is required";
  EXPECT_FALSE(incomplete.IsLoaded());
  EXPECT_FALSE(IsMapped(standIn)) << "freed again";
  EXPECT_TRUE(ListedReaders(incomplete, status).empty());
  EXPECT_EQ(status, QEM_E_EXCEPTION);
  qem::testing::ReplaceWithCopy(std::string(QEM_CARD_MODULES) + "/standin/winscard_full.so",
                                standIn);
  EXPECT_EQ(ListedReaders(incomplete, status), std::set<std::string>{"Stand-in 00 00"})
      << "the next call tries again";
  EXPECT_TRUE(incomplete.HasCancelTransaction());
  EXPECT_EQ(incomplete.Unload(), QEM_S_OK);
  EXPECT_FALSE(IsMapped(standIn));
  fs::remove(standIn);
}

TEST_F(ReaderList, ServiceCheckSeesTheDaemonComeAndGo) {
  EXPECT_TRUE(CqemCheckSmartCardService());
  EXPECT_NE(KernelLog().find("ScardSvr: RUNNING"), std::string::npos) << KernelLog();
  EXPECT_EQ(KernelLog().find("SCardSvr stopped"), std::string::npos);
  m_daemon->Stop();
  EXPECT_FALSE(CqemCheckSmartCardService()) << "no daemon is started";
  EXPECT_NE(KernelLog().find("SCardSvr stopped, try to start the service"), std::string::npos);
  EXPECT_NE(KernelLog().find("ScardSvr: STOPPED"), std::string::npos);
}

TEST_F(ReaderList, ReadersAreOfferedOnceAndTheFirstModuleTakesThem) {
  const std::string group("SCard$DefaultReaders\0\0", 22);
  const InstalledReaders installed;
  InstallReader(m_readers[1], group);                                 // installed and listed
  InstallReader("Other Reader", std::string("SCard$Other\0\0", 13));  // neither
  LoadModules();
  LoadReaders();
  CqemTokenList& list = CqemKernelTokenList();
  ASSERT_EQ(list.GetCount(), 4u) << KernelLog();
  struct Expected {
    const char* name;
    const char* module;
    LONG capabilities;
  };
  const Expected kEntries[] = {
      {"Kein Kartenleser", nullptr, 0},
      {m_readers[1].c_str(), "qem0test.so", 1},  // installed first
      {m_readers[0].c_str(), "qem0test.so", 1},  // then the listed-only one
      {"QemSim Found", "qem0test.so", 4},        // the module's own
  };
  for (DWORD i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::shared_ptr<CqemTokenEntry> entry;
    ASSERT_EQ(list.FindByHandle(i, entry), QEM_S_OK);
    EXPECT_EQ(entry->m_lIndex, static_cast<LONG>(i));
    EXPECT_STREQ(entry->m_strDisplayName.GetText(), kEntries[i].name);
    EXPECT_STREQ(entry->m_strReaderName.GetText(), kEntries[i].name);
    EXPECT_NE(entry->m_dwHandleWord, 0u);
    EXPECT_EQ(entry->m_lCapabilities, kEntries[i].capabilities);
    if (!kEntries[i].module) {
      EXPECT_EQ(entry->m_uTimerId, 0u);
      continue;
    }
    EXPECT_EQ(entry->m_uTimerId, 0x8000u + i);
    EXPECT_EQ(entry->m_lTokenKind, kQemTokenKindReader);
    EXPECT_EQ(entry->m_pTokenModule, &CqemKernelTokenModules().GetAt(0)->m_module);
  }
  std::shared_ptr<CqemTokenEntry> found;
  ASSERT_EQ(list.FindByHandle(3, found), QEM_S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(found->m_strCapabilities.GetData()),
                        found->m_strCapabilities.GetLength()),
            "\x01\x02\x03")
      << "capability bytes are kept";

  const std::string tokens = TokenLog();
  EXPECT_NE(tokens.find("qem0test reader " + m_readers[1] + " 1"), std::string::npos) << tokens;
  EXPECT_NE(tokens.find("qem0test reader " + m_readers[0] + " 2"), std::string::npos);
  EXPECT_NE(tokens.find("qem0test reader QemSim Found 3"), std::string::npos);
  EXPECT_EQ(tokens.find("qem0tesu reader"), std::string::npos) << "no reader left for the second";
  const std::string log = KernelLog();
  EXPECT_NE(log.find("Installed reader " + m_readers[1]), std::string::npos) << log;
  EXPECT_EQ(log.find("Installed reader Other Reader"), std::string::npos);
  EXPECT_NE(log.find("Listed reader " + m_readers[0]), std::string::npos);
  EXPECT_NE(log.find("HANDLESCT lResult = 0x00000000"), std::string::npos)
      << "qem0tesu has no readers of its own";
  EXPECT_NE(log.find("QemSim Found"), std::string::npos);
  EXPECT_NE(log.find("Source ID3"), std::string::npos);
  EXPECT_NE(log.find("Internal Collection ID: 3"), std::string::npos);
}

TEST_F(ReaderList, WithoutTokenModulesOnlyThePlaceholderExists) {
  LoadReaders();
  ASSERT_EQ(CqemKernelTokenList().GetCount(), 1u);
  std::shared_ptr<CqemTokenEntry> placeholder;
  ASSERT_EQ(CqemKernelTokenList().FindByHandle(0, placeholder), QEM_S_OK);
  EXPECT_STREQ(placeholder->m_strDisplayName.GetText(), "Kein Kartenleser") << "text 5077";
  EXPECT_EQ(placeholder->m_lTokenKind, kQemTokenKindPlaceholder);
  const std::string log = KernelLog();
  EXPECT_EQ(log.find("SCT-Module werden abgefragt"), std::string::npos) << log;
  EXPECT_EQ(log.find("Listed reader"), std::string::npos) << "PC/SC is not asked";
}

TEST_F(ReaderList, WatchingStartsAndStopsOnMessagesFromAnotherProcess) {
  LoadModules();
  LoadReaders();
  const std::string post =
      std::string(QEM_POST_MESSAGE) + " '" + CqemKernelWindow::kClassName + "' ";
  ASSERT_EQ(std::system((post + "StartThreads").c_str()), 0);
  EXPECT_TRUE(PumpUntil([&] {
    return TokenLog().find("qem0test startwatch") != std::string::npos &&
           TokenLog().find("qem0tesu startwatch") != std::string::npos;
  })) << TokenLog();

  // The watch thread reports the card of the second reader as it comes and goes.
  std::shared_ptr<CqemTokenEntry> second;
  for (DWORD i = 1; i < CqemKernelTokenList().GetCount(); ++i) {
    std::shared_ptr<CqemTokenEntry> entry;
    ASSERT_EQ(CqemKernelTokenList().FindByHandle(i, entry), QEM_S_OK);
    if (m_readers[1] == entry->m_strReaderName.GetText()) second = entry;
  }
  ASSERT_TRUE(second);
  const UINT message = 0x8000u + static_cast<UINT>(second->m_lIndex);
  auto reported = [&](LPARAM event) {
    return PumpUntil([&] {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, message, message, PM_REMOVE))
        if (msg.lParam == event) return true;
      return false;
    });
  };
  // A card that comes before the watch's first look is no change.
  ASSERT_TRUE(PumpUntil([&] { return TokenLog().find("qem0test watching") != std::string::npos; }))
      << TokenLog();
  m_second->Insert();
  EXPECT_TRUE(reported(0x8080)) << "card inserted";
  m_second->Remove();
  EXPECT_TRUE(reported(0x808B)) << "card removed";

  ASSERT_EQ(std::system((post + "StopThreads").c_str()), 0);
  EXPECT_TRUE(PumpUntil([&] { return TokenLog().find("qem0test stopwatch") != std::string::npos; }))
      << TokenLog();
}

}  // namespace
