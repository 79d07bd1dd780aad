// Activation of classes served by local servers: connect to the running server of the session,
// or start the registered program with -Embedding and wait until it offers the class.
#pragma once

#include "platform/os/types.h"

namespace platform::automation {

// The class object as riid (a proxy). REGDB_E_CLASSNOTREG when no server runs and no
// LocalServer32 is registered; CO_E_SERVER_EXEC_FAILURE when the program cannot start, ends, or
// has not offered the class within kServerStartLimit; E_ACCESSDENIED when the socket belongs
// to another user.
HRESULT GetLocalClassObject(const CLSID& clsid, REFIID riid, void** ppv);

}  // namespace platform::automation
