// The wizard's services on the main window: the operation record that keeps the window's own
// commands and timer paused while the wizard and its workers run.
#include "tender/signer/exe/tenmark/bid_wizard/window_wizard_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/tests/ui_test_app.h"

namespace {

std::string RecordedName(const MainWindow& window) {
  QApplication::processEvents();
  const ALock* current = window.currentOperation();
  return current ? current->name : "(none)";
}

void FromWorker(tenmark::wizard::WindowWizardServices& services, const char* name) {
  std::thread worker([&] { services.setOperation(name); });
  worker.join();
}

TEST(WindowWizardServicesTest, WorkersRecordTheirStepAndGiveTheWizardsRecordBack) {
  UiTestApp();
  MainWindow window;
  tenmark::wizard::WindowWizardServices services(window);
  services.setOperation("BiddingWizard");
  EXPECT_EQ(RecordedName(window), "BiddingWizard");
  EXPECT_FALSE(window.operationTimer().isActive()) << "the window's timer waits";
  FromWorker(services, "encrypt");
  EXPECT_EQ(RecordedName(window), "encrypt");
  FromWorker(services, nullptr);
  EXPECT_EQ(RecordedName(window), "BiddingWizard") << "a worker's end is not the wizard's";
  EXPECT_FALSE(window.operationTimer().isActive());

  // A worker's change still queued when the wizard ends applies what holds then: nothing.
  FromWorker(services, "summary");
  services.setOperation(nullptr);
  EXPECT_EQ(RecordedName(window), "(none)");
  EXPECT_TRUE(window.operationTimer().isActive());
}

}  // namespace
