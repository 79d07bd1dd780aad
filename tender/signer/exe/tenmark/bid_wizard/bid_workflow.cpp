// The bid workflow's entries in the main window's hooks.
#include "tender/signer/exe/tenmark/bid_wizard/bid_workflow.h"

#include <memory>
#include <stdexcept>

#include "tender/signer/bid/integrity_check.h"
#include "tender/signer/bid/mantelbogen.h"
#include "tender/signer/bid/sign_dialog.h"
#include "tender/signer/exe/tenmark/bid_wizard/gaeb_result_query.h"
#include "tender/signer/exe/tenmark/bid_wizard/window_wizard_services.h"
#include "tender/signer/exe/tenmark/wizard/bidding_wizard.h"
#include "tender/signer/ui/bid_workflow_hooks.h"
#include "tender/signer/ui/main_window.h"

namespace tenmark::wizard {

void runBiddingWizard(QWidget* parent) {
  MainWindow* window = MainWindow::of(parent);
  if (!window) throw std::logic_error("the bidding wizard needs the main window");
  WindowWizardServices services(*window);
  // Destroyed before the services it holds a reference to.
  auto wizard = std::make_unique<BiddingWizard>(services, parent ? parent : window);
  wizard->exec();
}

void installBidWorkflow() {
  BidWorkflowHooks& hooks = bidWorkflowHooks();
  hooks.documentSign = &SignDialog::sign;
  hooks.coverSheetSign = &Mantelbogen::sign;
  hooks.integrityCheck = [](ALock* operation, QObject* progressWindow) {
    return IntegrityCheckStruct(operation, progressWindow).run();
  };
  hooks.biddingWizard = &runBiddingWizard;
  // Without it every bill counts as unfinished and the integrity check never passes a bid.
  IntegrityCheckStruct::gaebResultQuery() = &storedGaebResult;
}

}  // namespace tenmark::wizard
