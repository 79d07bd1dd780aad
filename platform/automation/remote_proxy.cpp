// Proxies: the calls of IDispatch and IClassFactory made as requests to the peer's stub.
#include "platform/automation/internal/remote_proxy.h"

#include <algorithm>
#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/automation/internal/apartment_state.h"
#include "platform/automation/internal/channel.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/proxy_registry.h"
#include "platform/automation/variant.h"

namespace platform::automation {
namespace {

// The bytes a value of the type takes where a VT_BYREF argument points.
std::size_t DataSize(VARTYPE base) {
  if (const std::size_t size = ScalarSize(base)) return size;
  return sizeof(void*);  // BSTR, interfaces, arrays
}

// Frees what the VT_BYREF argument refers to, as the VARIANT of that type would be cleared.
void FreeReferred(VARTYPE base, void* data) {
  VARIANT old;
  VariantInit(&old);
  std::memcpy(&old.llVal, data, DataSize(base));
  old.vt = base;
  (void)VariantClear(&old);
}

// Writes an [in, out] value that came back into the caller's argument, freeing the old one,
// as the caller would find it had the object been in its own process.
HRESULT StoreByRef(VARIANT& arg, WireValue&& value) {
  const VARTYPE base = arg.vt & ~VT_BYREF;
  if (base != VT_VARIANT && value.vt != base) return E_UNEXPECTED;
  VARIANT made;
  const HRESULT hr = MakeVariant(std::move(value), &made);
  if (FAILED(hr)) return hr;
  if (base == VT_VARIANT) {
    (void)VariantClear(arg.pvarVal);
    *arg.pvarVal = made;
    return S_OK;
  }
  FreeReferred(base, arg.byref);
  std::memcpy(arg.byref, &made.llVal, DataSize(base));
  return S_OK;
}

BSTR TextOf(WireValue&& value) {
  if (value.vt != VT_BSTR) return nullptr;
  VARIANT made;
  if (FAILED(MakeVariant(std::move(value), &made))) return nullptr;
  return made.bstrVal;
}

// A registered dispatch interface of a proxy: Invoke and GetIDsOfNames go through its id.
class Facet final : public IDispatch {
 public:
  Facet(Proxy* proxy, const IID& iid) : m_proxy(static_cast<IDispatch*>(proxy)), m_iid(iid) {}
  Facet(const Facet&) = delete;
  Facet& operator=(const Facet&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (riid == m_iid) {
      *ppvObject = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return m_proxy->QueryInterface(riid, ppvObject);
  }
  ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;  // the ABI edge: made in Proxy::QueryInterface
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* pctinfo) override { return m_proxy->GetTypeInfoCount(pctinfo); }
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return m_proxy->GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override {
    return static_cast<Proxy*>(m_proxy.Get())
        ->GetIDsOfNamesVia(m_iid, rgszNames, cNames, lcid, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return static_cast<Proxy*>(m_proxy.Get())
        ->InvokeVia(m_iid, dispIdMember, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                    puArgErr);
  }

 private:
  ~Facet() = default;

  std::atomic<ULONG> m_refs{1};
  ComPtr<IDispatch> m_proxy;
  const IID m_iid;
};

// The request of an Invoke, waited for or posted: the arguments (objects given to the channel's
// table, taken back when one cannot be written), the named ids, and the frame's header.
FrameHeader InvokeRequest(Channel& channel, ULONGLONG objectId, const IID& via, DISPID dispIdMember,
                          LCID lcid, WORD wFlags, const DISPPARAMS& params, WireWriter& request) {
  try {
    for (UINT i = 0; i < params.cArgs; ++i) WriteValue(request, params.rgvarg[i], channel);
  } catch (...) {
    channel.GiveBack(request.exports);
    throw;
  }
  for (UINT i = 0; i < params.cNamedArgs; ++i) WriteLong(request, params.rgdispidNamedArgs[i]);
  FrameHeader head;
  head.kind = static_cast<WORD>(FrameKind::Invoke);
  head.objectId = objectId;
  head.iid = via;
  head.dispid = dispIdMember;
  head.lcid = lcid;
  head.flags = wFlags;
  head.count = params.cArgs + params.cNamedArgs;
  head.named = params.cNamedArgs;
  return head;
}

}  // namespace

Proxy::Proxy(std::shared_ptr<Channel> channel, ULONGLONG id)
    : m_channel(std::move(channel)), m_id(id) {}

HRESULT Proxy::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (riid == IID_IUnknown || riid == kIidRemoteProxy) {
    *ppvObject = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  if (!IsCarriedInterface(riid)) return E_NOINTERFACE;
  return Guard([&] {
    const HRESULT hr = Supports(riid);
    if (FAILED(hr)) return hr;
    if (riid == IID_IDispatch) {
      *ppvObject = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    if (riid == IID_IClassFactory) {
      *ppvObject = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    const ComPtr<IDispatch> facet = ComPtr<IDispatch>::Adopt(new Facet(this, riid));
    if (const MakeTypedProxy makeProxy = TypedProxyMaker(riid))
      return makeProxy(facet.Get(), ppvObject);
    return facet.CopyTo(reinterpret_cast<IDispatch**>(ppvObject));
  });
}

ULONG Proxy::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG Proxy::Release() {
  const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    m_channel->ProxyGone(this);
    delete this;  // the ABI edge: made by Channel::ReadObject
  }
  return left;
}

bool Proxy::TryAddRef() {
  ULONG refs = m_refs.load();
  while (refs != 0)
    if (m_refs.compare_exchange_weak(refs, refs + 1)) return true;
  return false;
}

void Proxy::MarkSupported(const IID& iid) {
  std::lock_guard lock(m_mutex);
  if (std::find(m_supported.begin(), m_supported.end(), iid) == m_supported.end())
    m_supported.push_back(iid);
}

HRESULT Proxy::Ready() const {
  if (CurrentApartment().kind == Apartment::Kind::None) return CO_E_NOTINITIALIZED;
  return m_channel->Broken() ? RPC_E_DISCONNECTED : S_OK;
}

HRESULT Proxy::Supports(const IID& iid) {
  {
    std::lock_guard lock(m_mutex);
    if (std::find(m_supported.begin(), m_supported.end(), iid) != m_supported.end()) return S_OK;
    if (std::find(m_unsupported.begin(), m_unsupported.end(), iid) != m_unsupported.end())
      return E_NOINTERFACE;
  }
  HRESULT hr = Ready();
  if (FAILED(hr)) return hr;
  FrameHeader head;
  head.kind = static_cast<WORD>(FrameKind::QueryInterface);
  head.objectId = m_id;
  head.iid = iid;
  WireWriter request;
  PendingCall call;
  hr = m_channel->Call(head, request, call, Channel::Holder::Proxy);
  if (FAILED(hr)) return hr;
  hr = call.reply.result;
  // An object's interfaces do not change: the answer is kept, unless the call itself failed.
  std::lock_guard lock(m_mutex);
  if (SUCCEEDED(hr))
    m_supported.push_back(iid);
  else if (hr == E_NOINTERFACE)
    m_unsupported.push_back(iid);
  return hr;
}

HRESULT Proxy::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_INVALIDARG;
  *pctinfo = 0;
  return S_OK;
}

HRESULT Proxy::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT Proxy::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                             DISPID* rgDispId) {
  return GetIDsOfNamesVia(IID_IDispatch, rgszNames, cNames, lcid, rgDispId);
}

HRESULT Proxy::Invoke(DISPID dispIdMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  return InvokeVia(IID_IDispatch, dispIdMember, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                   puArgErr);
}

HRESULT Proxy::GetIDsOfNamesVia(const IID& via, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                DISPID* rgDispId) noexcept {
  if (cNames && (!rgszNames || !rgDispId)) return E_INVALIDARG;
  HRESULT hr = Ready();
  if (FAILED(hr)) return hr;
  return Guard([&] {
    WireWriter request;
    for (UINT i = 0; i < cNames; ++i) {
      const OLECHAR* name = rgszNames[i] ? rgszNames[i] : u"";
      WriteText(request, name, std::char_traits<OLECHAR>::length(name));
    }
    FrameHeader head;
    head.kind = static_cast<WORD>(FrameKind::GetIDsOfNames);
    head.objectId = m_id;
    head.iid = via;
    head.lcid = lcid;
    head.count = cNames;
    PendingCall call;
    const HRESULT sent = m_channel->Call(head, request, call, Channel::Holder::Proxy);
    if (FAILED(sent)) return sent;
    for (UINT i = 0; i < cNames; ++i)
      rgDispId[i] =
          i < call.values.size() ? LongOf(call.values[i], DISPID_UNKNOWN) : DISPID_UNKNOWN;
    return call.reply.result;
  });
}

HRESULT Proxy::InvokeVia(const IID& via, DISPID dispIdMember, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) noexcept {
  if (!pDispParams || (pDispParams->cArgs && !pDispParams->rgvarg) ||
      (pDispParams->cNamedArgs && !pDispParams->rgdispidNamedArgs) ||
      pDispParams->cNamedArgs > pDispParams->cArgs)
    return E_INVALIDARG;
  HRESULT hr = Ready();
  if (FAILED(hr)) return hr;
  const DISPPARAMS& params = *pDispParams;
  return Guard([&] {
    WireWriter request;
    FrameHeader head = InvokeRequest(*m_channel, m_id, via, dispIdMember, lcid, wFlags, params, request);
    head.options = pVarResult ? kWantsResult : 0;
    PendingCall call;
    const HRESULT sent = m_channel->Call(head, request, call, Channel::Holder::Proxy);
    if (FAILED(sent)) return sent;

    // The answer: the result when asked for, each by-reference argument's value, then EXCEPINFO
    // for DISP_E_EXCEPTION. An answer without values (the call never ran) leaves them alone.
    const HRESULT result = call.reply.result;
    auto& values = call.values;
    std::size_t next = 0;
    if (pVarResult) {
      VariantInit(pVarResult);
      if (next < values.size()) {
        const HRESULT made = MakeVariant(std::move(values[next++]), pVarResult);
        if (FAILED(made)) return made;
      }
    }
    for (UINT i = 0; i < params.cArgs && next < values.size(); ++i)
      if (params.rgvarg[i].vt & VT_BYREF)
        ThrowIfFailed(StoreByRef(params.rgvarg[i], std::move(values[next++])));
    if (result == DISP_E_EXCEPTION && pExcepInfo && values.size() - next >= 6) {
      std::memset(pExcepInfo, 0, sizeof *pExcepInfo);
      pExcepInfo->wCode = static_cast<WORD>(LongOf(values[next], 0));
      pExcepInfo->bstrSource = TextOf(std::move(values[next + 1]));
      pExcepInfo->bstrDescription = TextOf(std::move(values[next + 2]));
      pExcepInfo->bstrHelpFile = TextOf(std::move(values[next + 3]));
      pExcepInfo->dwHelpContext = static_cast<DWORD>(LongOf(values[next + 4], 0));
      pExcepInfo->scode = LongOf(values[next + 5], 0);
    }
    if ((call.reply.options & kHasArgError) && puArgErr)
      *puArgErr = static_cast<UINT>(call.reply.dispid);
    return result;
  });
}

HRESULT Proxy::PostVia(const IID& via, DISPID dispIdMember, WORD wFlags, const DISPPARAMS& params) noexcept {
  if ((params.cArgs && !params.rgvarg) || params.cNamedArgs > params.cArgs ||
      (params.cNamedArgs && !params.rgdispidNamedArgs))
    return E_INVALIDARG;
  for (UINT i = 0; i < params.cArgs; ++i)
    if (params.rgvarg[i].vt & VT_BYREF) return E_INVALIDARG;  // nothing would come back into it
  HRESULT hr = Ready();
  if (FAILED(hr)) return hr;
  if (via != IID_IDispatch && FAILED(hr = Supports(via))) return hr;
  return Guard([&] {
    WireWriter request;
    const FrameHeader head = InvokeRequest(*m_channel, m_id, via, dispIdMember, 0, wFlags, params, request);
    // callId stays 0: the peer's answer is not sent (IncomingCall::Answer).
    return m_channel->Send(head, request) ? S_OK : RPC_E_DISCONNECTED;
  });
}

HRESULT Proxy::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if (!IsCarriedInterface(riid)) return E_NOINTERFACE;
  HRESULT hr = Ready();
  if (FAILED(hr)) return hr;
  return Guard([&] {
    FrameHeader head;
    head.kind = static_cast<WORD>(FrameKind::CreateInstance);
    head.objectId = m_id;
    head.iid = riid;
    WireWriter request;
    PendingCall call;
    HRESULT result = m_channel->Call(head, request, call, Channel::Holder::Proxy);
    if (FAILED(result)) return result;
    result = call.reply.result;
    if (FAILED(result)) return result;
    if (call.values.empty() || call.values[0].vt != VT_UNKNOWN) return E_UNEXPECTED;
    VARIANT object;
    result = MakeVariant(std::move(call.values[0]), &object);
    if (FAILED(result)) return result;
    const ComPtr<IUnknown> created = ComPtr<IUnknown>::Adopt(object.punkVal);
    if (!created) return E_UNEXPECTED;
    return created->QueryInterface(riid, ppvObject);
  });
}

HRESULT Proxy::LockServer(BOOL fLock) {
  HRESULT hr = Ready();
  if (FAILED(hr)) return hr;
  return Guard([&] {
    FrameHeader head;
    head.kind = static_cast<WORD>(FrameKind::LockServer);
    head.objectId = m_id;
    head.flags = fLock ? 1 : 0;
    WireWriter request;
    PendingCall call;
    const HRESULT sent = m_channel->Call(head, request, call, Channel::Holder::Proxy);
    return FAILED(sent) ? sent : call.reply.result;
  });
}

}  // namespace platform::automation
