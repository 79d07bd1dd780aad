// Starting the signature environment again: the component starter of the installation folder,
// which the configurator does not wait for.
#pragma once

namespace kavr {

// Starts qemSEMr of installationFolder() there, without arguments; whether it started.
bool restartEnvironment();

}  // namespace kavr
