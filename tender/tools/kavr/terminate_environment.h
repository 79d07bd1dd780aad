// Ending the running signature environment: the card library gives up its terminals, then the
// SDK connector beside the program is loaded for one run of the kernel's exit job and released.
#pragma once

#include <cstdint>
#include <string>

namespace kavr {

using ReleaseTerminals = std::int32_t (*)();

// The last status received: the bind's, the job opening's or the run's; the callers ignore it.
// Never throws and shows nothing.
int terminateEnvironment();

// The same with the connector file and the terminals' release given (for tests and the bench).
int terminateEnvironment(const std::string& connectorPath, ReleaseTerminals releaseTerminals);

// qemCnn in the folder that holds the running program.
std::string programConnectorPath();

}  // namespace kavr
