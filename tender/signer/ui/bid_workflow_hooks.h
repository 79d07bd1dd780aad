// The bid workflow's signing and integrity check as the main window calls them. The workflow
// builds on the user interface, so the program that links both registers them at start.
#pragma once

struct ALock;
class QObject;
class QWidget;
class RootItems;

namespace tenmark {

// Signs a document group (0 award, 1 receipt, 2 contract documents); true when it signed.
using SignFunction = bool (*)(ALock* operation, QWidget* parent, ::RootItems& roots, int group, bool flag);
// Runs the integrity check, posting its progress to the window; its result.
using IntegrityFunction = bool (*)(ALock* operation, QObject* progressWindow);
// Runs the bidding wizard modally over the window; a failure leaves as an exception.
using WizardFunction = void (*)(QWidget* parent);

struct BidWorkflowHooks {
  SignFunction documentSign = nullptr;
  SignFunction coverSheetSign = nullptr;
  IntegrityFunction integrityCheck = nullptr;
  WizardFunction biddingWizard = nullptr;
};

BidWorkflowHooks& bidWorkflowHooks();

}  // namespace tenmark
