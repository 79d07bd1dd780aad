// Proxy: an object of a peer process, called through IDispatch and IClassFactory.
//
// QueryInterface answers IUnknown at once, and IDispatch, IClassFactory and the registered
// dispatch interfaces (proxy_interfaces.h) once the remote object has said it has them (asked
// once, then remembered); other interfaces have no marshaller: E_NOINTERFACE.
// Calls need an apartment on the calling thread (CO_E_NOTINITIALIZED); AddRef and Release
// work from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/automation/interfaces.h"

namespace platform::automation {

class Channel;

// QueryInterface for this id answers the Proxy itself: the way to tell our proxies apart.
inline constexpr IID kIidRemoteProxy = {
    0x6D1A4C3E, 0x2F0B, 0x4A57, {0x9E, 0x21, 0x5C, 0x7B, 0x08, 0xD3, 0x44, 0x19}};

class Proxy final : public IDispatch, public IClassFactory {
 public:
  Proxy(std::shared_ptr<Channel> channel, ULONGLONG id);
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Type information is not provided: 0 and E_NOTIMPL, without asking the peer.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // CLASS_E_NOAGGREGATION for an outer object; E_NOINTERFACE for an interface without marshaller.
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

  // Invoke and GetIDsOfNames through the dispatch interface via (IID_IDispatch or a registered
  // one).
  HRESULT InvokeVia(const IID& via, DISPID dispIdMember, LCID lcid, WORD wFlags,
                    DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                    UINT* puArgErr) noexcept;
  HRESULT GetIDsOfNamesVia(const IID& via, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                           DISPID* rgDispId) noexcept;
  // Invoke through via without waiting: the request goes out with no call id, so the peer runs
  // it and answers nothing. By-value arguments only (E_INVALIDARG for VT_BYREF); S_OK once
  // the request is written, RPC_E_DISCONNECTED when the connection is broken.
  HRESULT PostVia(const IID& via, DISPID dispIdMember, WORD wFlags, const DISPPARAMS& params) noexcept;

  ULONGLONG Id() const { return m_id; }
  const Channel* Owner() const { return m_channel.get(); }
  // The sender said the object has this interface.
  void MarkSupported(const IID& iid);
  // A reference for the connection's table; false when the last one is already going.
  bool TryAddRef();

  ULONG remoteRefs = 1;  // references held on the peer's stub; guarded by the connection's lock

 private:
  ~Proxy() = default;
  HRESULT Supports(const IID& iid);
  HRESULT Ready() const;

  std::atomic<ULONG> m_refs{1};
  const std::shared_ptr<Channel> m_channel;
  const ULONGLONG m_id;
  std::mutex m_mutex;
  std::vector<IID> m_supported;
  std::vector<IID> m_unsupported;
};

}  // namespace platform::automation
