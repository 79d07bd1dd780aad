// Ending the running signature environment: the card library gives up its terminals, then the
// SDK connector beside the program is loaded for one run of the kernel's exit job and released.
#pragma once

#include <cstdint>
#include <string>

namespace kavr {

using ReleaseTerminals = std::int32_t (*)();

// The last status received: the bind's, the job opening's or the run's (0xE100F004 when the
// kernel runs on because one of its windows is open). Never throws and shows nothing: the
// callers tell the user what terminationProblem says.
int terminateEnvironment();

// The same with the connector file and the terminals' release given (for tests and the bench).
int terminateEnvironment(const std::string& connectorPath, ReleaseTerminals releaseTerminals);

// What the user is told when the end did not succeed (empty for a status that says success): the
// kernel's open window (0xE100F004, to every caller, a new one included), no kernel host that
// took the job (0xE100FFF2: none registered, or none came up in time, as while a starting host
// waits in one of its windows), or the status in hex.
std::string terminationProblem(int status);

// qemCnn in the folder that holds the running program.
std::string programConnectorPath();

}  // namespace kavr
