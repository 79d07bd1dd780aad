// An identification bench's card identified with staged card modules: the run's folders (on
// /dev/shm when it exists, so that the comparison is of the card road and not of the disk's
// flushes), the modules copied beside qemRegCert and handed the host interface, one first
// identification that records the card's APDUs.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>

#include "bench/identification_bench.h"

namespace qem::bench {

struct StagedCard {
  const char* tag;                              // the run's folder is "qem-<tag>-bench-<pid>"
  std::initializer_list<const char*> staged;    // files copied from the stage
  // The simulated card, made once the folders and the reader are there; null: not usable.
  std::unique_ptr<qem::cardsim::CardEngine> (*makeEngine)(const std::filesystem::path& base);
  // Optional: more files written beside the modules before they load.
  void (*besideModules)(const std::filesystem::path& modules) = nullptr;
};

// Builds the world for card; false when the reader, the card or a module is not usable.
bool PrepareStagedCard(IdentificationWorld& world, const StagedCard& card);

// One identification; true when a card-application module claimed the card and registered its
// tokens.
bool IdentifyStagedOnce(IdentificationWorld& world);

}  // namespace qem::bench
