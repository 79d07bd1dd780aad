// Interfaces besides IUnknown, IDispatch and IClassFactory that calls to other processes carry.
//
// Interfaces derived from IDispatch travel between processes: every call goes through
// IDispatch::Invoke, so the server side needs nothing but the interface's IDispatch slots.
// Both processes register the ids of the interfaces they pass. QueryInterface of a proxy for a
// registered id then answers, when the remote object has the interface:
// - without a typed proxy: an IDispatch whose Invoke and GetIDsOfNames go through that
//   interface, which is all a dispinterface needs (its members are reached through Invoke);
// - with one: the object makeProxy builds, which implements the interface's own slots.
// Unregistered interfaces answer E_NOINTERFACE (there is no marshaller for them).
//
// How typed slots map onto Invoke (what a typed proxy does, and what the object's Invoke must
// answer): slots 0-2 are IUnknown's and 3-6 IDispatch's; every further slot is one member with a
// DISPID. A method is called with DISPATCH_METHOD, a property getter with DISPATCH_PROPERTYGET,
// a setter with DISPATCH_PROPERTYPUT and the value as the named argument DISPID_PROPERTYPUT.
// [in] parameters are the arguments in their order, [in, out] and [out] pointers are VT_BYREF
// arguments, and the [out, retval] parameter comes back in pVarResult. The slot returns
// Invoke's HRESULT.
#pragma once

#include <atomic>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/export.h"

namespace platform {

// Builds the typed proxy: an object implementing the interface whose slots call remote (an
// IDispatch that reaches the remote object through the interface); *ppvTyped gets its
// interface pointer with one reference.
using MakeTypedProxy = HRESULT (*)(IDispatch* remote, void** ppvTyped);

// Declares iid an interface derived from IDispatch that proxies carry; a later call for the same
// id replaces makeProxy. E_INVALIDARG for IID_NULL, IID_IUnknown, IID_IDispatch and
// IID_IClassFactory (always carried).
QEM_PLATFORM_API HRESULT RegisterProxyInterface(REFIID iid,
                                                MakeTypedProxy makeProxy = nullptr) noexcept;

// A base for typed proxies: IUnknown and IDispatch go to the remote object (QueryInterface for
// I itself answers this object), and CallMember makes the Invoke a slot stands for.
template <class I>
class TypedProxy : public I {
 public:
  explicit TypedProxy(IDispatch* remote) : m_remote(remote) {}
  TypedProxy(const TypedProxy&) = delete;
  TypedProxy& operator=(const TypedProxy&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (riid == I::kIid) {
      *ppvObject = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    return m_remote->QueryInterface(riid, ppvObject);
  }
  ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;  // the ABI edge: typed proxies come from MakeComObject
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* pctinfo) override { return m_remote->GetTypeInfoCount(pctinfo); }
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return m_remote->GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override {
    return m_remote->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return m_remote->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                            puArgErr);
  }

 protected:
  virtual ~TypedProxy() = default;

  // Invokes the member with the arguments in call order (first argument first); the values are
  // read, not owned. A put passes its value as the named argument DISPID_PROPERTYPUT.
  HRESULT CallMember(DISPID id, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result) {
    std::vector<VARIANT> reversed(std::rbegin(args), std::rend(args));  // rgvarg is last first
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    return m_remote->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }

 private:
  std::atomic<ULONG> m_refs{1};
  ComPtr<IDispatch> m_remote;
};

}  // namespace platform
