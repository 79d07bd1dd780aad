// The staged gaebconv with a display: its message dialog on a private X server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Started without arguments the program has a complaint to show, so the dialog opens; RunCommand
// returns only after it is closed, which is why the call runs on a second thread.
TEST(GaebconvDialog, ShownWithTheUsageUntilClosed) {
  const fs::path dir = qem::testing::FreshTempPath("dialog");
  fs::create_directories(dir);
  qem::testing::XSession x;
  auto run = std::async(std::launch::async, [&] {
    // An inherited QT_QPA_PLATFORM could send Qt to another platform, and the window would never
    // appear on this X server.
    return qem::testing::RunCommand({"env", "-u", "QT_QPA_PLATFORM", QEM_GAEBCONV_PROGRAM});
  });
  const unsigned long window = x.WaitForWindow("^Gaebconv$");
  ASSERT_NE(window, 0u);
  x.Screenshot((dir / "dialog.png").string());
  EXPECT_GT(fs::file_size(dir / "dialog.png"), 1000u);
  x.Key("Return");  // "OK"
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto result = run.get();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.find("GAEBCONV"), std::string::npos) << "the lines went to the dialog only";
}

}  // namespace
