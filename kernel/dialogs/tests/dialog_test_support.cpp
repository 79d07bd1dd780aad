// The dialog tests' surroundings.
#include "kernel/dialogs/tests/dialog_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/certstore/cert_store.h"
#include "testing/files.h"

// Gives the dialog tests their language texts, an emptied certificate store and an options client
// that reads from a file. SetUp does the Qt set-up first and then loads the German module;
// TearDown deletes what is in the "My" store before the Qt tear-down. FileOptions builds a
// registry script in memory, writes it to a folder and opens a client over that folder.
// LoadGermanTexts and ChosenLanguage work on the one language set of the kernel, so a language
// chosen in one place counts for the whole process.
void LoadGermanTexts() {
  // The initializer of a static local runs once, so later SetUp calls skip LoadModule. A failed
  // load is reported in the first test and not tried again.
  static const bool loaded = [] {
    const std::string module = std::string(std::getenv("QEM_STAGE_DIR")) + "/deuSEMk.so";
    EXPECT_EQ(CqemKernelLanguageDlls().LoadModule(module.c_str(), 1), 0x21000001u) << module;
    return true;
  }();
  static_cast<void>(loaded);
}

void DialogTest::SetUp() {
  QtTest::SetUp();
  LoadGermanTexts();
}

void DialogTest::TearDown() {
  if (HCERTSTORE my = CertOpenSystemStoreA(0, "My")) {
    // CertEnumCertificatesInStore frees the context it is handed as the previous one, so a
    // duplicate is kept of each and deleting waits until the walk is over. The deletion also frees
    // the duplicate.
    std::vector<PCCERT_CONTEXT> held;
    for (PCCERT_CONTEXT context = nullptr;
         (context = CertEnumCertificatesInStore(my, context)) != nullptr;)
      held.push_back(CertDuplicateCertificateContext(context));
    for (PCCERT_CONTEXT context : held) EXPECT_TRUE(CertDeleteCertificateFromStore(context));
    CertCloseStore(my, 0);
  }
  QtTest::TearDown();
}

std::unique_ptr<CqemOptionsClient> FileOptions(
    const std::vector<std::pair<unsigned, std::string>>& values, const std::string& name) {
  const std::string folder = qem::testing::TempPath(name + "/");
  std::filesystem::create_directories(folder);
  std::string script =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options]\n\"Admin\"=dword:00000004\n"
      "\"User\"=dword:00000008\n\n";
  const auto section = [](unsigned id) {
    char text[80];
    std::snprintf(text, sizeof text, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x%08X]\n",
                  id);
    return std::string(text);
  };
  for (const auto& [id, value] : values) {
    // "dword:00000001" gets type 3; text without that prefix gets type 8 and is copied as it is,
    // so a string value must bring its own quotes.
    const bool text = value.rfind("dword:", 0) != 0;
    script += section(id) + (text ? "\"Type\"=dword:00000008\n" : "\"Type\"=dword:00000003\n") +
              "\"Value\"=" + value + "\n\n";
  }
  script += section(0x80000000u) + "\"Value\"=dword:00000001\n\n";
  qem::testing::WriteWholeFile(folder + "qemOptions.reg", script);
  CqemOptionsPlaces places;
  places.libraryFolder.SetText(folder.c_str());
  places.programFile.SetText((folder + "program").c_str());
  return std::make_unique<CqemOptionsClient>(places);
}

QString German(unsigned number) { return CqemDialogText(number); }

ChosenLanguage::ChosenLanguage(const char* code) {
  const std::string english = std::string(std::getenv("QEM_STAGE_DIR")) + "/engSEMk.so";
  EXPECT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().LoadModule(english.c_str(), 2))) << english;
  EXPECT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage(code))) << code;
}

ChosenLanguage::~ChosenLanguage() {
  static_cast<void>(CqemKernelLanguageDlls().SelectLanguage("deu"));
}
