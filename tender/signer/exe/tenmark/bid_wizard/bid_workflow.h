// The bid workflow as the program hands it to the main window: signing, the cover sheet, the
// integrity check and the bidding wizard.
#pragma once

class QWidget;

namespace tenmark::wizard {

// The wizard over the main window (parent) on the window's own services, run modally and
// destroyed; the window's command shows what it throws.
void runBiddingWizard(QWidget* parent);

// Puts the four into the window's hooks (bid_workflow_hooks.h).
void installBidWorkflow();

}  // namespace tenmark::wizard
