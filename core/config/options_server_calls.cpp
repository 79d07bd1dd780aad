// The options client's automation calls: arguments by DISPID, outputs by reference.
#include "core/config/internal/options_server_calls.h"

#include <initializer_list>

#include "platform/automation/class_registry.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/automation/variant.h"

namespace qem::options {
namespace {

// The variant only points at target, which must stay alive until Invoke returns; clearing the
// variant would not free it.
VARIANT ByRef(LONG* target) noexcept {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_I4;
  v.plVal = target;
  return v;
}

// The object fills in a whole VARIANT here, so the answer's type is its choice and the caller has
// to check it.
VARIANT ByRef(VARIANT* target) noexcept {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// Invokes a method with the arguments in the caller's order (Invoke takes them reversed).
// None of them is owned here: values are plain numbers or the caller's, outputs by reference.
HRESULT Invoke(IDispatch* server, DISPID member, std::initializer_list<VARIANT> args) noexcept {
  if (!server) return E_POINTER;
  // Four is what GetOptionUsage needs, the longest argument list here.
  constexpr std::size_t kMaxArgs = 4;
  if (args.size() > kMaxArgs) return E_INVALIDARG;
  VARIANT reversed[kMaxArgs];
  std::size_t i = args.size();
  // For GetOption's three arguments i starts at 3: the id lands in slot 2, the value in slot 1 and
  // the result in slot 0.
  for (const VARIANT& arg : args) reversed[--i] = arg;
  DISPPARAMS params{reversed, nullptr, static_cast<UINT>(args.size()), 0};
  // No return value or exception details are requested; a method's outcome arrives through its
  // last by-reference argument.
  return server->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

}  // namespace

// out is emptied before the index check, so a failed call never leaves the previous object in it.
HRESULT CreateServer(int index, platform::ComPtr<IDispatch>& out) noexcept {
  out = nullptr;
  if (index < 0 || index >= kServerClassCount) return E_INVALIDARG;
  // The options object may be a local server: its interfaces must travel between processes.
  static const bool registered = [] {
    // Runs once per process, for all the classes whichever index comes first. The results are
    // dropped because an object in the same apartment works without a proxy.
    for (const ServerClass& known : kServerClasses) (void)platform::RegisterProxyInterface(known.iid);
    return true;
  }();
  (void)registered;
  const ServerClass& server = kServerClasses[index];
  // The pointer for server.iid is stored as an IDispatch pointer, so each listed interface must
  // derive from IDispatch.
  return CoCreateInstance(server.clsid, nullptr, kServerContext, server.iid, out.PutVoid());
}

// The answer is collected in locals first, so a failed call leaves value and result untouched. The
// caller must pass an initialised variant, since its old content is cleared on success.
HRESULT CallGetOption(IDispatch* server, DWORD id, VARIANT& value, LONG& result) noexcept {
  platform::OwnedVariant answer;
  LONG answered = 0;
  // The id travels as a signed VT_I4: kAdministrator, 0xFFFFFFFF, arrives as -1.
  const HRESULT hr = Invoke(
      server, kGetOption, {platform::NumberVariant(static_cast<LONG>(id)), ByRef(answer.Ptr()), ByRef(&answered)});
  if (FAILED(hr)) return hr;
  // The old content has to go first, as the plain assignment below would overwrite a held BSTR
  // without freeing it.
  if (VariantClear(&value) != S_OK) VariantInit(&value);
  value = answer.Release();  // ownership moves to the caller's variant
  result = answered;
  return hr;
}

// The argument array gets a shallow copy of value, so a BSTR in it stays the caller's to free. A
// successful HRESULT only means the call got through; a refused value shows in result.
HRESULT CallSetOption(IDispatch* server, DWORD id, const VARIANT& value, LONG& result) noexcept {
  LONG answered = 0;
  const HRESULT hr =
      Invoke(server, kSetOption, {platform::NumberVariant(static_cast<LONG>(id)), value, ByRef(&answered)});
  if (SUCCEEDED(hr)) result = answered;
  return hr;
}

HRESULT CallLoadOptions(IDispatch* server, LONG& result) noexcept {
  LONG answered = 0;
  const HRESULT hr = Invoke(server, kLoadOptions, {ByRef(&answered)});
  if (SUCCEEDED(hr)) result = answered;
  return hr;
}

HRESULT CallSaveOptions(IDispatch* server, LONG& result) noexcept {
  LONG answered = 0;
  const HRESULT hr = Invoke(server, kSaveOptions, {ByRef(&answered)});
  if (SUCCEEDED(hr)) result = answered;
  return hr;
}

// All three outputs change together, and only when the call succeeds.
HRESULT CallGetOptionUsage(IDispatch* server, DWORD id, LONG& admin, LONG& user,
                           LONG& result) noexcept {
  LONG adminFlags = 0;
  LONG userFlags = 0;
  LONG answered = 0;
  const HRESULT hr = Invoke(
      server, kGetOptionUsage,
      {platform::NumberVariant(static_cast<LONG>(id)), ByRef(&adminFlags), ByRef(&userFlags), ByRef(&answered)});
  if (FAILED(hr)) return hr;
  admin = adminFlags;
  user = userFlags;
  result = answered;
  return hr;
}

}  // namespace qem::options
