// The busy display of the connector bridge's card steps: the bridge (in the card library, which
// shows nothing itself) calls the hook installed here, which opens a BusyScope with the text
// translated in the context "tmrk" and the wait cursor, on the GUI thread only.
#pragma once

#include "tender/libs/card/pkavr_signer.h"

namespace gui_util {

// The hook as installed (for the tests); its calls off the GUI thread do nothing.
pelmo::card::BusyHook connectorBusyHook();
void installConnectorBusyHook();
// Ends a busy display the bridge left open and removes the hook.
void removeConnectorBusyHook();

}  // namespace gui_util
