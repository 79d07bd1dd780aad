// The staged kernel library in a private installation with the soft token: qem0pfx opens
// erika.p12 with the PIN of its settings file, the kernel identifies "Soft-Slot" with qem1pfx
// and offers it to qem2pfx, whose registration the card layer stores as certificate files
// under "SmartCards".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/tests/kernel_test_support.h"
#include "platform/automation/apartment.h"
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
    kernel->Uninitialize(0, 0);
  }
  CoUninitialize();
}

}  // namespace
