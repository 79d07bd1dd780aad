// The life of a local server: the references other processes hold on its objects.
//
// A local server is a program that registers class objects for CLSCTX_LOCAL_SERVER
// (class_registry.h) and runs a message loop. Clients start it with "-Embedding" when no running
// server of the session has the class. Each object of the process that a client holds counts
// once here, whatever the client's own reference count; the count also drops when a client
// process ends. A server typically ends when the count drops to 0 (the idle handler posts
// WM_QUIT), or when its program decides.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// Objects of this process that other processes hold, plus the CoAddRefServerProcess count.
QEM_PLATFORM_API ULONG LocalServerLockCount() noexcept;

// Called each time LocalServerLockCount drops to 0, on the thread that released the last
// reference: for objects of a single-threaded apartment, that apartment's thread (so
// PostQuitMessage ends its loop); for the multithreaded apartment, a worker thread. Before the
// call, the process's class registrations stop serving new activations (as
// CoSuspendClassObjects), so a client asking meanwhile starts a new server rather than reach one
// that is ending. A handler is for servers that end when idle; null removes it.
using LocalServerIdleHandler = void (*)();
QEM_PLATFORM_API void SetLocalServerIdleHandler(LocalServerIdleHandler handler) noexcept;
// A server started for a client that never connects (killed while it started the server)
// would wait for a last release forever. Called once the class objects are registered: when
// LocalServerLockCount is 0 graceMs later, the idle handler runs as when a last client goes, on
// the calling thread from its message loop. After a client that came and went it so runs a
// second time: a handler that ends the loop after a grace takes that.
QEM_PLATFORM_API void StartLocalServerGrace(UINT graceMs) noexcept;
// With keepServing, the registrations go on serving when the count drops to 0: for a server
// that stays a while after its last client (a grace time), so that a client asking meanwhile
// reaches it rather than a second server. Off by default.
QEM_PLATFORM_API void SetLocalServerServesWhenIdle(bool keepServing) noexcept;
// A server program whose start may wait for the user (a PIN prompt before it registers its
// class objects) announces it first: the client that started it then waits for the class as
// long as the program runs, instead of ending it after the start limit. Registering the class
// ends the announcement.
QEM_PLATFORM_API HRESULT AnnounceLocalServerStarting(REFCLSID clsid) noexcept;

}  // namespace platform

// Counts a reference the server program holds for itself (an object alive, a document open);
// returns the new count.
QEM_PLATFORM_API ULONG CoAddRefServerProcess() noexcept;
// Releases one; at 0 the class registrations stop serving new activations, and the idle
// handler runs when one is set. Returns the new count (0 stays 0).
QEM_PLATFORM_API ULONG CoReleaseServerProcess() noexcept;
