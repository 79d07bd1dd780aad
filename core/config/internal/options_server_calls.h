// The options client's calls into the options object, one function per method.
#pragma once

#include "core/config/options_interface.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

namespace qem::options {

// A VARIANT the caller owns; cleared when it goes.
class OwnedValue final {
 public:
  OwnedValue() noexcept;
  ~OwnedValue();
  OwnedValue(const OwnedValue&) = delete;
  OwnedValue& operator=(const OwnedValue&) = delete;

  VARIANT* Ptr() noexcept { return &m_value; }
  VARIANT& Get() noexcept { return m_value; }
  void Clear() noexcept;

 private:
  VARIANT m_value;
};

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
