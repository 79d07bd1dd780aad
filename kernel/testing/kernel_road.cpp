// The kernel's card road in this process (kernel_road.h).
#include "kernel/testing/kernel_road.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace kernel_test {

namespace fs = std::filesystem;

// Assembles the kernel's process-wide module lists, reader list and main window over one
// installation folder, and takes them apart again. InstallSoftToken fills the folder,
// StartKernelRoad loads from it, FindReader turns a reader name into a handle, and
// RunIdentification works on that handle. The state belongs to the process and not to a caller, so
// each StartKernelRoad needs a StopKernelRoad before the next one.
bool LoadStageGermanTexts() {
  static const bool german = [] {
    const std::string path = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    return CqemKernelLanguageDlls().LoadModule(path.c_str(), 1) == QEM_S_OK;
  }();
  return german;
}

void CopyModules(const fs::path& from, const std::string& folder,
                 std::initializer_list<const char*> names) {
  for (const char* name : names)
    fs::copy_file(from / name, fs::path(folder) / name, fs::copy_options::skip_existing);
}

void InstallSoftToken(const std::string& folder, std::string_view p12, fs::copy_options p12Copy) {
  // Creates the installation folder itself along with Data, so the copies below have a target.
  fs::create_directories(fs::path(folder) / "Data");
  CopyModules(std::getenv("QEM_STAGE_DIR"), folder, {"qem0pfx.so", "qem1pfx.so", "qem2pfx.so"});
  CopyModules(QEM_KERNEL_CARD_MODULES, folder, {"qemRegCert.so"});
  const fs::path file = fs::path(folder) / "Data" / "erika.p12";
  fs::copy_file(qem::testing::PkiFile(p12), file, p12Copy);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a module can read it.
  std::ofstream(fs::path(folder) / "qem0pfx.ini")
      << "[qem0pfx.dll]\nName=" << file.string() << "\nPIN=" << qem::testing::TestPin() << "\n";
}

void StartKernelRoad(const std::string& folder, const std::string& data) {
  CqemKernel().m_dwOsVersion = 500;
  // The window comes first because the reader list is loaded with its handle further down.
  ASSERT_TRUE(CqemKernelMainWindow().Create());
  ASSERT_EQ(CqemKernelTokenModules().LoadTokenModules(folder.c_str()), QEM_S_OK);
  ASSERT_EQ(CqemKernelCardOsModules().LoadCardOsModules(folder.c_str()), QEM_S_OK);
  ASSERT_EQ(CqemKernelCardAppModules().LoadCardAppModules(folder.c_str()), QEM_S_OK);
  // Runs after all three loads, since a list can hand the interface over only to modules it
  // already holds.
  for (CqemModuleList* list :
       {&CqemKernelTokenModules(), &CqemKernelCardOsModules(), &CqemKernelCardAppModules()})
    list->HandOver(CqemHostInterfaceToken(0xF0010001u));
  ASSERT_EQ(CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().StartWatching(), QEM_S_OK);
  fs::create_directories(data);
  CqemKernel().m_strCertBasePath.SetText(data.c_str());
}

void StopKernelRoad() {
  // Identifications and the watch stop before the lists they work on are emptied, and the modules
  // are deleted only after the reader entries and the card layer are gone.
  CqemKernelIdentifyTable().StopAll();
  CqemKernelTokenList().StopWatching();
  CqemKernelTokenList().Clear();
  CqemKernelCardLayer().Clear();
  CqemKernelCardAppModules().DeleteAll();
  CqemKernelCardOsModules().DeleteAll();
  CqemKernelTokenModules().DeleteAll();
  CqemKernelMainWindow().Destroy();
  CqemKernel().m_events.Clear();
}

std::shared_ptr<CqemTokenEntry> FindReader(const std::string& reader, LONG& index) {
  index = 0;
  // Handles count from 1: with two readers the loop asks for 1 and 2, which leaves 0 free to mean
  // not found.
  for (DWORD i = 1; i <= CqemKernelTokenList().GetCount(); ++i) {
    std::shared_ptr<CqemTokenEntry> entry;
    // A handle without an entry is skipped and does not end the search.
    if (CqemKernelTokenList().FindByHandle(i, entry) == QEM_S_OK && entry &&
        reader == entry->m_strReaderName.GetText()) {
      index = static_cast<LONG>(i);
      return entry;
    }
  }
  return nullptr;
}

std::unique_ptr<CqemIdentifyThread> RunIdentification(LONG index, const std::string& folder) {
  const std::string library = std::string(std::getenv("QEM_TEST_TMP")) + "/options/";
  fs::create_directories(library);
  qem::testing::WriteWholeFile(library + "qemOptions.reg",
                               "Windows Registry Editor Version 5.00\n\n");
  CqemOptionsPlaces places;
  places.libraryFolder.SetText(library.c_str());
  places.programFile.SetText((library + "qemSEMx").c_str());
  CqemOptionsClient client(places);
  EXPECT_TRUE(CqemSucceeded(client.ConnectWithMode(-1)));
  auto thread = std::make_unique<CqemIdentifyThread>();
  thread->m_lIndex = index;
  // The options and the folder must both be in place before Start. The folder is set after
  // ReadOptions, so the caller's value is the last one written.
  thread->ReadOptions(client);
  thread->m_strInstallFolder.SetText(folder.c_str());
  // These expectations do not return early, so the caller gets the thread object even after a
  // failure and has to look at its result.
  EXPECT_EQ(thread->Start(), 0u);
  EXPECT_EQ(thread->Stop(0), 0u);
  return thread;
}

}  // namespace kernel_test
