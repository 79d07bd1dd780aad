// The main window's "Bidding wizard..." command as the program installs it.
#pragma once

class QWidget;

namespace tenmark::wizard {

// The wizard over the main window (parent) on the window's own services, run modally and
// destroyed; the window's command shows what it throws.
void runBiddingWizard(QWidget* parent);

}  // namespace tenmark::wizard
