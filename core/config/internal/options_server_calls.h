// The options client's calls into the options object, one function per method.
#pragma once

#include "core/config/options_interface.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

namespace qem::options {

// Creates server class `index` of kServerClasses in the client's contexts. The HRESULT of
// CoCreateInstance; *out stays null on failure.
HRESULT CreateServer(int index, platform::ComPtr<IDispatch>& out) noexcept;

// The methods; each returns the HRESULT of Invoke and fills the outputs only on success.
HRESULT CallGetOption(IDispatch* server, DWORD id, VARIANT& value, LONG& result) noexcept;
HRESULT CallSetOption(IDispatch* server, DWORD id, const VARIANT& value, LONG& result) noexcept;
HRESULT CallLoadOptions(IDispatch* server, LONG& result) noexcept;
HRESULT CallSaveOptions(IDispatch* server, LONG& result) noexcept;
HRESULT CallGetOptionUsage(IDispatch* server, DWORD id, LONG& admin, LONG& user,
                           LONG& result) noexcept;

}  // namespace qem::options
