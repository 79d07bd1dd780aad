// Class sockets: how a process offers its CLSCTX_LOCAL_SERVER classes to the session.
//
// A class served by a running process has the socket com-{CLSID}.sock in the runtime folder
// (a folder of mode 0700; the socket 0600), and the peer's user is checked on both ends of each
// connection. A socket whose process has ended is removed by the next process that meets it.
// Changes take the lock file com-classes.lock, so that two processes never both remove a
// stale socket and bind their own.
#pragma once

#include <memory>
#include <string>

#include "platform/automation/internal/socket_io.h"
#include "platform/automation/internal/unique_fd.h"
#include "platform/os/types.h"

namespace platform::automation {

class ApartmentContext;

std::string ClassSocketPath(const CLSID& clsid);

// Offers the class (counted per registration). CO_E_OBJISREG when another running process
// serves it; the socket's failure otherwise.
HRESULT PublishLocalClass(const CLSID& clsid);
// One registration less; the last one removes the socket.
void WithdrawLocalClass(const CLSID& clsid);
// Removes the socket while registrations stay (a single-use class object has served).
void HideLocalClass(const CLSID& clsid);
// Removes every socket of the process and refuses further activations (the server is ending).
void SuspendLocalClasses();

// A server whose start may wait for the user (a PIN prompt while it starts) says so before:
// the notice com-{CLSID}.starting (0600, the process's id) tells the client that started it to
// wait for the class as long as the process runs. Publishing the class removes it.
HRESULT AnnounceLocalClassStarting(const CLSID& clsid);
// Whether the class's start notice was written by this user's process pid.
bool LocalClassStartingIn(const CLSID& clsid, DWORD pid);

// The apartment that serves activations of the class; null when the class is not offered.
std::shared_ptr<ApartmentContext> LocalClassApartment(const CLSID& clsid);

// Client side: connects to the running server of the class. A socket nobody listens on is
// removed, so it is not met again.
ConnectResult ConnectToClass(const CLSID& clsid, UniqueFd& out, DWORD* peerPid);

}  // namespace platform::automation
