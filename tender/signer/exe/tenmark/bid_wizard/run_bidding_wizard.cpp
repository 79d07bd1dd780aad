// The wizard's run from the main window's command.
#include "tender/signer/exe/tenmark/bid_wizard/run_bidding_wizard.h"

#include <memory>
#include <stdexcept>

#include "tender/signer/exe/tenmark/bid_wizard/window_wizard_services.h"
#include "tender/signer/exe/tenmark/wizard/bidding_wizard.h"
#include "tender/signer/ui/main_window.h"

namespace tenmark::wizard {

void runBiddingWizard(QWidget* parent) {
  MainWindow* window = MainWindow::instance();
  if (!window) throw std::logic_error("the bidding wizard needs the main window");
  WindowWizardServices services(*window);
  // Destroyed before the services it holds a reference to.
  auto wizard = std::make_unique<BiddingWizard>(services, parent ? parent : window);
  wizard->exec();
}

}  // namespace tenmark::wizard
