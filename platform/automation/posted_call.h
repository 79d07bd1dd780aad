// PostMember: a member of an object of another process called without waiting for its answer,
// for calls whose answer nobody reads (a tray's busy icon, its information window). The
// request is written to the object's connection and the caller goes on; the peer runs it in
// the object's apartment in the order its requests arrived, so a later call on the same
// connection finds it done.
#pragma once

#include <initializer_list>

#include "platform/automation/interfaces.h"
#include "platform/os/export.h"

namespace platform {

// Posts the method call id (DISPATCH_METHOD, arguments in call order, by value) through the
// dispatch interface via of object. S_OK once the request is written; E_NOINTERFACE when
// object is not an object of another process (the caller calls it directly then);
// E_INVALIDARG for a VT_BYREF argument; RPC_E_DISCONNECTED when its connection is broken;
// CO_E_NOTINITIALIZED without an apartment on the calling thread.
QEM_PLATFORM_API HRESULT PostMember(IUnknown* object, REFIID via, DISPID id,
                                    std::initializer_list<VARIANT> args) noexcept;

}  // namespace platform
