// The registry entries of a desktop local server: its AppID, its two ProgIDs and class, its type
// library, written by -RegServer and removed by -UnregServer.
#pragma once

#include "platform/os/types.h"

namespace qem::desktop {

struct ServerRegistration {
  const char* classId;    // "{...}", the class entry's key
  const char* progId;     // the version-independent ProgID; "<progId>.1" is the versioned one
  const char* typeLibId;  // "{...}", the text of typeLib
  GUID typeLib;
  const char* typeLibDescription;  // "<name> 1.0 Typbibliothek"
  const char* appId;               // "{...}"
  const char* appName;             // the AppID's name; "<appName>.exe" is the program's entry
  const char* className;           // the class entry's value
  const char* progIdName;          // the ProgID entries' value
};

enum class RegistrationFailure {
  Stop,  // the first failing step ends registration
  GoOn,  // every step is tried
};

// Writes the AppID, the ProgIDs and class (LocalServer32 = this program), then the type library
// key (its path this program). Answers S_OK or the first failure.
[[nodiscard]] HRESULT RegisterServer(const ServerRegistration& server, RegistrationFailure onFailure);

// Removes what RegisterServer writes; every step is tried. Answers S_OK or the first failure.
[[nodiscard]] HRESULT UnregisterServer(const ServerRegistration& server);

}  // namespace qem::desktop
