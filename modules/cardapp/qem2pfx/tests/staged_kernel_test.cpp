// The staged kernel library in a private installation with the soft token: qem0pfx opens
// erika.p12 with the PIN of its settings file, the kernel identifies "Soft-Slot" with qem1pfx
// and offers it to qem2pfx, whose registration the card layer stores as certificate files
// under "SmartCards".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;

// Every ".cer" below a "SmartCards" folder under base.
std::vector<fs::path> CardCertificates(const fs::path& base) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() == ".cer" && p.parent_path().parent_path().filename() == "SmartCards")
      found.push_back(p);
  }
  return found;
}

TEST(SoftTokenInTheKernel, Qem2pfxRegistersErikasCertificate) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  RegisterJobServer();
  const fs::path base = std::getenv("QEM_TEST_TMP");
  UseRecordingTray((base / "tray.log").string());
  // The kernel's data folder (the personal documents) inside the test's folder.
  fs::create_directories(base / "Documents");
  setenv("XDG_DOCUMENTS_DIR", (base / "Documents").c_str(), 1);
  AnswerPcscSocket();

  const fs::path folder = base / "install";
  fs::create_directories(folder / "Data");
  const fs::path stage = std::getenv("QEM_STAGE_DIR");
  for (const char* name :
       {"qemSEMk.so", "deuSEMk.so", "qem0pfx.so", "qem1pfx.so", "qem2pfx.so"})
    fs::copy_file(stage / name, folder / name, fs::copy_options::skip_existing);
  fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", folder / "qemRegCert.so",
                fs::copy_options::skip_existing);
  const fs::path p12 = folder / "Data" / "erika.p12";
  fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerP12), p12,
                fs::copy_options::skip_existing);
  std::ofstream(folder / "qem0pfx.ini")
      << "[qem0pfx.dll]\nName=" << p12.string() << "\nPIN=" << qem::testing::TestPin() << "\n";

  {
    KernelLibrary kernel((folder / "qemSEMk.so").string());
    ASSERT_TRUE(kernel.IsBound());
    LONG result = kUntouched;
    ASSERT_EQ(kernel->Initialize(0, &result), 0u);
    ASSERT_EQ(result, kOk);

    const std::string der =
        qem::testing::ReadFileOrEmpty(qem::testing::PkiFile(qem::testing::kSignerCertDer));
    bool registered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!registered && std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      for (const fs::path& file : CardCertificates(base))
        registered = registered || qem::testing::ReadFileOrEmpty(file) == der;
      if (!registered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      tree += it->path().string() + "\n";
    EXPECT_TRUE(registered) << "erika's certificate stored for the soft token's card\n" << tree;

    // The kernel's card report of the soft token's reader: what qem2pfx registered. The PIN
    // comes after the certificate file, so the report is asked again until it names it.
    auto report = [&] {
      auto job = NewJob1(0x3201);
      VARIANT reader = Text(u"Soft-Slot");
      LONG set = 0;
      job->SetData(I4(0x80001110), reader, 0, &set);
      VariantClear(&reader);
      result = kUntouched;
      EXPECT_EQ(kernel->DoJob(0, AsJobVariant(job.Get()), kHostCall, &result), 0u);
      EXPECT_EQ(result, kOk);
      return job;
    };
    auto job = report();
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
    while (item(0x80001440) != "globale PIN" && std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      job = report();
    }
    EXPECT_EQ(item(0x80001440), "globale PIN");
    EXPECT_EQ(item(0x80001410), "PIN;");
    EXPECT_EQ(item(0x800014E0), "32");
    EXPECT_EQ(item(0x80001330), "2") << "erika's key signs";
    // The container: the soft token's ATR ("PFX"), its identifier text and the key digest.
    const std::string container = item(0x80001310);
    EXPECT_EQ(container.rfind("504658", 0), 0u) << container;
    EXPECT_EQ(std::count(container.begin(), container.end(), ';'), 2) << container;
    EXPECT_EQ(item(0x80005010), "3") << "erika and the two CA certificates";
    kernel->Uninitialize(0, 0);
  }
  CoUninitialize();
}

}  // namespace
