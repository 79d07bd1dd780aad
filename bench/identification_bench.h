// What the identification benches share: the world of one simulated card in a vpcd reader behind
// a private pcscd, the kernel's test token module on that reader, the replay of the recorded
// APDUs with SCardTransmit and the bench's main.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/simulated_card.h"
#include "core/config/module.h"
#include "kernel/cards/token_list.h"

namespace qem::bench {

struct IdentificationWorld : SimulatedCard {
  std::string modules;  // the staged benches' module folder
  CqemModule tokenModule;
  std::shared_ptr<CqemTokenEntry> entry;
  std::vector<std::string> apdus;  // one identification's commands
};

IdentificationWorld& TheIdentificationWorld();

// Loads the kernel's test token module, opens its job on the world's reader and makes the
// kernel's token list that reader's entry (behind an empty first one); false when the module
// does not load.
bool AttachTestToken(IdentificationWorld& world);

// One run of the kernel's identification routine on the world's token with the card modules of
// folder (ending in '/'); the routine's status.
DWORD IdentifyWith(IdentificationWorld& world, const std::string& folder);

// The recorded APDUs sent again on the world's reader, one connection per pass.
void BM_ReplayWithSCardTransmit(benchmark::State& state);

// The bench's main: prepare builds the world (false: the failure text goes to stderr, exit 1),
// then every benchmark runs with the comparisons printed, and the world is taken down.
int RunIdentificationBench(int argc, char** argv, bool (*prepare)(IdentificationWorld&),
                           const char* failureText);

}  // namespace qem::bench
