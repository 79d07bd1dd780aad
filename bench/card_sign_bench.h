// The driver of the card sign benches: one card's sign job through its card-OS module, the
// kernel's token interface and token entry, qem0pcsc, pcscd, vpcd and the card simulator, beside
// the module's APDUs sent with SCardTransmit to the same vpcd reader, in one run. The
// simulator's own time for the commands is measured in process and taken off both before they
// are compared.
//
// Needs root (the private pcscd runs in a mount namespace). The sign job should cost, beyond
// the simulator's time, at most 1.3 times the direct calls; the ratio is printed at the end.
#pragma once

#include <string>
#include <vector>

#include "testing/cardsim/card_engine.h"

namespace qem::bench {

// What one card's bench gives the driver.
struct CardSignBench {
  const char* program;                   // named in the failure line
  const char* folderPrefix;              // of its folder under the temporary folder
  qem::cardsim::CardProfile (*profile)();  // the simulated card
  // The staged card-OS module first, then the settings files it reads beside it.
  std::vector<const char*> moduleFiles;
  const char* signMode;  // item QEMJOB_NP_SIGN_MODE of the sign job; null: the module's default
  // The commands the module sends for SignedDigestInfo(), the last one answering the signature.
  std::vector<std::string> commands;
};

// The SHA-256 DigestInfo of 32 bytes 0xAB that every sign job signs.
const std::string& SignedDigestInfo();

// Runs the card's benches and prints the comparison; the program's exit code.
int RunCardSignBench(const CardSignBench& card, int argc, char** argv);

}  // namespace qem::bench
