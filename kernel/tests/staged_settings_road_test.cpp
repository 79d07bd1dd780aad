// The settings sheet over the staged road as a person uses it: the tray's options command opens
// it, a folder is typed on the "Verzeichnisse" page and OK pressed (the dialog script stands in
// for the person); the kernel and its servers end, start again, and the option is still the
// typed folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "connector/tests/staged_road.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/files.h"

namespace {

constexpr UINT kCommandOptions = 0x1700;
constexpr DWORD kOptionAttributeCertificateFolder = 0x33;
constexpr char kSettingsKernelWindowClass[] = "qemSEMk_wclassVarentek Quillbox 2.8";

// The option once the road's options server holds `wanted`, or what it held when time ran out.
std::optional<std::string> WaitForTextOption(qem::testing::StagedRoad& road, DWORD id,
                                             const std::string& wanted) {
  std::optional<std::string> text;
  for (int i = 0; i < 200; ++i) {
    text = road.TextOption(id);
    if (text == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return text;
}

TEST(KernelSettingsRoad, AFolderTypedOnTheSheetIsKeptWhenTheKernelStartsAgain) {
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  const std::string runDir = (qem::testing::TestTempDir() / "settings-road").string();
  const std::string folder = runDir + "/attribute-certificates/";
  {
    // The sheet's step: edit 246 (option 0x33 on the folders page) gets the folder, then OK.
    qem::testing::StagedRoad road(stage, runDir, {}, {}, "[]\n246=" + folder + "\nbutton=IDOK\n");
    ASSERT_FALSE(road.SoftTokenContainer().empty());
    EXPECT_EQ(road.TextOption(kOptionAttributeCertificateFolder), std::string())
        << "the installation's default: the documents folder, shown by the page";
    HWND kernel = FindWindowA(kSettingsKernelWindowClass, nullptr);
    ASSERT_NE(kernel, nullptr);
    ASSERT_TRUE(PostMessageA(kernel, WM_COMMAND, kCommandOptions, 0));
    EXPECT_EQ(WaitForTextOption(road, kOptionAttributeCertificateFolder, folder), folder)
        << "OK applied the folders page";
    EXPECT_TRUE(road.Shutdown());
  }
  // The same user (the road's profile folders) with fresh servers and a fresh kernel.
  qem::testing::StagedRoad again(stage, runDir);
  ASSERT_FALSE(again.SoftTokenContainer().empty());
  EXPECT_EQ(again.TextOption(kOptionAttributeCertificateFolder), folder);
}

}  // namespace
