// The staged kernel library in a private installation beside a private pcscd: its own start-up
// loads qem0pcsc, qem1spk35 and qem2dbnk, watches the vpcd reader and identifies the notaries'
// card put into it; qem2dbnk's registration is read back through the kernel's card report and
// the certificate file it stores under "SmartCards".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;

// Expected twice: as the card name in the report and as the name of the card's folder under
// SmartCards.
constexpr const char* kCardId = "8949000000123456789";

TEST(NotaryCardInTheKernel, Qem2dbnkRegistersTheCardThroughTheKernelsStartUp) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  RegisterJobServer();
  const fs::path base = std::getenv("QEM_TEST_TMP");
  UseRecordingTray((base / "tray.log").string());
  fs::create_directories(base / "Documents");
  // Must be set before the kernel is loaded; it puts the certificate files under base, which is
  // searched at the end.
  setenv("XDG_DOCUMENTS_DIR", (base / "Documents").c_str(), 1);

  const int port = qem::testing::FreePortPair();
  // The daemon, the engine and the card are locals and so end in reverse order: the card first,
  // then the engine it works on, then the daemon with the reader.
  qem::testing::PcscDaemon daemon({qem::testing::VpcdLine("QemSim", port)});
  const std::string reader = qem::testing::VpcdReaderName("QemSim", 0);
  qem::cardsim::CardEngine engine(qem::cardsim::NotaryProfile(qem::testing::PkiDir()));
  qem::cardsim::VpcdCard card(engine, port);
  card.Insert();
  // The kernel is started only when pcscd reports the card, so its start-up meets a card that is
  // already present.
  ASSERT_TRUE(qem::testing::WaitForCard(reader, true)) << daemon.Output();

  const fs::path folder = base / "install";
  fs::create_directories(folder);
  const fs::path stage = std::getenv("QEM_STAGE_DIR");
  for (const char* name :
       {"qemSEMk.so", "deuSEMk.so", "qem0pcsc.so", "qem1spk35.so", "qem2dbnk.so"})
    fs::copy_file(stage / name, folder / name, fs::copy_options::skip_existing);
  fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", folder / "qemRegCert.so",
                fs::copy_options::skip_existing);
  // qem2dbnk's option 0x14 in file mode: 0, everything registered.
  std::ofstream(folder / "qemOptions.reg")
      << "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n\"Value\"=dword:"
         "00000001\n";

  {
    // The inner block makes sure the library is released before the card is removed and COM is
    // shut down.
    KernelLibrary kernel((folder / "qemSEMk.so").string());
    ASSERT_TRUE(kernel.IsBound());
    LONG result = kUntouched;
    ASSERT_EQ(kernel->Initialize(0, &result), 0u);
    ASSERT_EQ(result, kOk);

    // The card report of the reader, asked until it names the second PIN (registered last).
    auto report = [&] {
      // Each report is a fresh job addressed by the reader's name, so nothing from an earlier,
      // incomplete answer can remain in it.
      auto job = NewJob1(0x3201);
      const std::u16string wide(reader.begin(), reader.end());
      VARIANT name = Text(wide.c_str());
      LONG set = 0;
      job->SetData(I4(0x80001110), name, 0, &set);
      VariantClear(&name);
      result = kUntouched;
      // Only the call itself is checked. The job's result is left alone, because the wait below
      // goes by the items and may ask before the card is identified.
      EXPECT_EQ(kernel->DoJob(0, AsJobVariant(job.Get()), kHostCall, &result), 0u);
      return job;
    };
    auto job = report();
    // Captures job by reference, so after each new report it reads the newest one. "-" stands for
    // an item that is missing or of another type.
    const auto item = [&](DWORD id) {
      VARIANT value = Empty();
      LONG status = 0;
      job->GetData(I4(static_cast<LONG>(id)), 0, &value, &status);
      std::string out = "-";
      if (value.vt == VT_BSTR) {
        const std::u16string text = TextOf(value);
        out.assign(text.begin(), text.end());
      } else if (value.vt == VT_I4) {
        out = std::to_string(value.lVal);
      }
      VariantClear(&value);
      return out;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Messages are pumped between the requests because the kernel works through this thread's
    // message queue. When the 20 seconds run out the loop just ends, and the checks below show
    // which values are missing.
    while (item(0x80001411) != "PIN.CH;" && std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      job = report();
    }
    EXPECT_EQ(item(0x80001230), kCardId);
    EXPECT_EQ(item(0x80001280), "Signaturkarte der Bundesnotarkammer");
    // 2 signature keys + 1 encryption key + 4 certificates = 7.
    EXPECT_EQ(item(0x80005010), "7") << "two signature keys, the encryption key, four certificates";
    EXPECT_EQ(item(0x80001330), "2");
    EXPECT_EQ(item(0x80001340), "PIN.CH.DS;");
    EXPECT_EQ(item(0x80001410), "PIN.CH.DS;");
    // The second PIN's item number is the first one's plus one: 0x80001410, then 0x80001411.
    EXPECT_EQ(item(0x80001411), "PIN.CH;");
    EXPECT_EQ(item(0x800014E0), "7");

    // The kernel's certificate file of the first signature key.
    const std::string der =
        qem::testing::ReadFileOrEmpty(qem::testing::PkiFile(qem::testing::kCardCertDer));
    bool stored = false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      // The file is named after the SELECT command of its certificate, here for C001, inside a
      // folder named after the card.
      if (p.filename() == "00A4020C02C001.cer" && p.parent_path().filename() == kCardId &&
          p.parent_path().parent_path().filename() == "SmartCards")
        stored = stored || qem::testing::ReadFileOrEmpty(p) == der;
    }
    EXPECT_TRUE(stored) << "SmartCards/" << kCardId << "/00A4020C02C001.cer";
    // The kernel is shut down while its library is still loaded and the card still in the reader.
    kernel->Uninitialize(0, 0);
  }
  card.Remove();
  CoUninitialize();
}

}  // namespace
