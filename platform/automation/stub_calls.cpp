// Requests of peers, run in the apartment of their object: the calls a proxy stands for.
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/internal/channel.h"
#include "platform/automation/internal/class_objects.h"
#include "platform/automation/internal/class_publication.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/proxy_registry.h"
#include "platform/automation/internal/same_guid.h"
#include "platform/automation/internal/stub.h"
#include "platform/automation/variant.h"

namespace platform::automation {
namespace {

// The argument error index before the call: unchanged afterwards means "not set".
constexpr UINT kNoArgError = UINT_MAX;

// VARIANTs cleared when the call is done, whatever it did to them. A few live in the list itself,
// so the usual call makes no allocation for its arguments.
// False for what VariantClear would only mark empty: a reference, nothing, or a number.
bool HoldsResources(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  return vt != VT_EMPTY && vt != VT_NULL && ScalarSize(vt) == 0;
}

class VariantList final {
 public:
  explicit VariantList(std::size_t count) {
    if (count > kInline) {
      m_heap = std::make_unique<VARIANT[]>(count);
      m_values = m_heap.get();
    }
    m_count = count;
    for (std::size_t i = 0; i < m_count; ++i) m_values[i].vt = VT_EMPTY;
  }
  ~VariantList() {
    // Numbers and references hold nothing to free: only the rest goes through VariantClear.
    for (std::size_t i = 0; i < m_count; ++i)
      if (HoldsResources(m_values[i].vt)) (void)VariantClear(&m_values[i]);
  }
  VariantList(const VariantList&) = delete;
  VariantList& operator=(const VariantList&) = delete;
  VARIANT& operator[](std::size_t i) { return m_values[i]; }
  VARIANT* Data() { return m_values; }

 private:
  static constexpr std::size_t kInline = 8;
  // Never moved: by-reference arguments point into it.
  VARIANT m_inline[kInline];
  std::unique_ptr<VARIANT[]> m_heap;
  VARIANT* m_values = m_inline;
  std::size_t m_count = 0;
};

void WriteObjectValue(WireWriter& out, Channel& channel, IUnknown* object, const IID& iid) {
  out.Put(static_cast<VARTYPE>(VT_UNKNOWN));
  channel.WriteObject(out, object, iid);
}

void WriteTextValue(WireWriter& out, BSTR text) {
  WriteText(out, text ? text : u"", text ? SysStringLen(text) : 0);
}

// Sends the answer; when its values cannot be written, the failure is the answer instead.
// write may still change reply (its count).
template <class Write>
void AnswerWith(IncomingCall& call, FrameHeader& reply, const Write& write) {
  WireWriter out;
  const HRESULT written = Guard([&] {
    write(out);
    return S_OK;
  });
  if (FAILED(written)) {
    call.channel->GiveBack(out.exports);
    call.Answer(written);
    return;
  }
  call.Answer(reply, out);
}

void GetClassObject(IncomingCall& call) {
  // Asked again on the apartment's thread: the last release may have run since the call was
  // routed, and a server that is ending hands out nothing more (the client starts a new one).
  if (!LocalClassApartment(call.head.iid)) {
    call.Answer(CO_E_SERVER_STOPPING);
    return;
  }
  bool singleUse = false;
  const ComPtr<IUnknown> object = TakeLocalClassObject(call.head.iid, &singleUse);
  if (!object) {
    call.Answer(CO_E_SERVER_STOPPING);
    return;
  }
  // A single-use class object served its one client: the next one starts another server.
  if (singleUse) HideLocalClass(call.head.iid);
  ComPtr<IUnknown> factory;
  const bool isFactory =
      SUCCEEDED(object->QueryInterface(IID_IClassFactory, factory.PutVoid())) && factory;
  FrameHeader reply;
  reply.count = 1;
  AnswerWith(call, reply, [&](WireWriter& out) {
    WriteObjectValue(out, *call.channel, isFactory ? factory.Get() : object.Get(),
                     isFactory ? IID_IClassFactory : IID_IUnknown);
  });
}

void QueryInterface(IncomingCall& call) {
  if (!IsCarriedInterface(call.head.iid)) {
    call.Answer(E_NOINTERFACE);
    return;
  }
  ComPtr<IUnknown> found;
  call.Answer(call.target->Interface(call.head.iid, found));
}

void Invoke(IncomingCall& call) {
  const FrameHeader& head = call.head;
  const IID via = SameGuid(head.iid, IID_NULL) ? IID_IDispatch : head.iid;
  ComPtr<IUnknown> found;
  HRESULT hr = IsDispatchInterface(via) ? call.target->Interface(via, found) : E_NOINTERFACE;
  if (FAILED(hr)) {
    call.Answer(hr);
    return;
  }
  auto* dispatch = static_cast<IDispatch*>(static_cast<void*>(found.Get()));
  auto& values = call.values;
  if (head.named > head.count || head.count != values.size()) {
    call.Answer(E_INVALIDARG);
    return;
  }
  const UINT argCount = head.count - head.named;
  bool byReference = false;
  for (UINT i = 0; i < argCount; ++i) byReference |= (values[i].vt & VT_BYREF) != 0;
  VariantList args(argCount);
  // What by-reference arguments refer to, at their arguments' places; none without any.
  VariantList cells(byReference ? argCount : 0);
  for (UINT i = 0; i < argCount && SUCCEEDED(hr); ++i) {
    WireValue& value = values[i];
    if (!(value.vt & VT_BYREF)) {
      hr = MakeVariant(std::move(value), &args[i]);
      continue;
    }
    const VARTYPE base = value.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
      hr = MakeVariant(std::move(value.Made().items.at(0)), &cells[i]);
      args[i].pvarVal = &cells[i];
    } else {
      value.vt = base;
      hr = MakeVariant(std::move(value), &cells[i]);
      args[i].byref = &cells[i].llVal;
    }
    args[i].vt = static_cast<VARTYPE>(VT_BYREF | base);
  }
  std::vector<DISPID> named;
  for (UINT i = argCount; i < head.count; ++i) named.push_back(LongOf(values[i], DISPID_UNKNOWN));
  if (FAILED(hr)) {
    call.Answer(hr);
    return;
  }
  DISPPARAMS params{args.Data(), named.data(), argCount, head.named};
  const bool wantsResult = head.options & kWantsResult;
  VariantList result(1);
  EXCEPINFO info{};
  UINT argError = kNoArgError;
  hr = dispatch->Invoke(head.dispid, IID_NULL, head.lcid, head.flags, &params,
                        wantsResult ? &result[0] : nullptr, &info, &argError);
  if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  struct InfoStrings {
    EXCEPINFO& info;
    ~InfoStrings() {
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
    }
  } infoStrings{info};

  FrameHeader reply;
  reply.result = hr;
  if (argError != kNoArgError) {
    reply.options |= kHasArgError;
    reply.dispid = static_cast<LONG>(argError);
  }
  AnswerWith(call, reply, [&](WireWriter& out) {
    DWORD count = 0;
    if (wantsResult) {
      WriteValue(out, result[0], *call.channel);
      ++count;
    }
    for (UINT i = 0; i < argCount; ++i) {
      if (!(args[i].vt & VT_BYREF)) continue;
      WriteValue(out, cells[i], *call.channel);  // a cell holds a value of the referred type
      ++count;
    }
    if (hr == DISP_E_EXCEPTION) {
      WriteLong(out, info.wCode);
      WriteTextValue(out, info.bstrSource);
      WriteTextValue(out, info.bstrDescription);
      WriteTextValue(out, info.bstrHelpFile);
      WriteLong(out, static_cast<LONG>(info.dwHelpContext));
      WriteLong(out, info.scode);
      count += 6;
    }
    reply.count = count;
  });
}

void GetIDsOfNames(IncomingCall& call) {
  const IID via = call.head.iid == IID_NULL ? IID_IDispatch : call.head.iid;
  ComPtr<IUnknown> found;
  HRESULT hr = IsDispatchInterface(via) ? call.target->Interface(via, found) : E_NOINTERFACE;
  if (FAILED(hr)) {
    call.Answer(hr);
    return;
  }
  auto* dispatch = static_cast<IDispatch*>(static_cast<void*>(found.Get()));
  std::vector<std::u16string> names;
  for (WireValue& value : call.values) {
    if (value.vt != VT_BSTR) {
      call.Answer(E_INVALIDARG);
      return;
    }
    const std::vector<BYTE>& bytes = value.Made().bytes;  // none for a null text
    std::u16string name(bytes.size() / sizeof(OLECHAR), u'\0');
    if (!name.empty()) std::memcpy(name.data(), bytes.data(), name.size() * sizeof(OLECHAR));
    names.push_back(std::move(name));
  }
  std::vector<LPOLESTR> pointers;
  for (auto& name : names) pointers.push_back(name.data());
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  hr = dispatch->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                               call.head.lcid, ids.data());
  FrameHeader reply;
  reply.result = hr;
  reply.count = static_cast<DWORD>(ids.size());
  AnswerWith(call, reply, [&](WireWriter& out) {
    for (const DISPID id : ids) WriteLong(out, id);
  });
}

void CreateInstance(IncomingCall& call) {
  const IID& riid = call.head.iid;
  ComPtr<IUnknown> found;
  HRESULT hr =
      IsCarriedInterface(riid) ? call.target->Interface(IID_IClassFactory, found) : E_NOINTERFACE;
  if (FAILED(hr)) {
    call.Answer(hr);
    return;
  }
  auto* factory = static_cast<IClassFactory*>(static_cast<void*>(found.Get()));
  void* raw = nullptr;
  hr = factory->CreateInstance(nullptr, riid, &raw);
  const ComPtr<IUnknown> created = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(raw));
  if (FAILED(hr) || !created) {
    call.Answer(FAILED(hr) ? hr : E_UNEXPECTED);
    return;
  }
  FrameHeader reply;
  reply.count = 1;
  AnswerWith(call, reply,
             [&](WireWriter& out) { WriteObjectValue(out, *call.channel, created.Get(), riid); });
}

void LockServer(IncomingCall& call) {
  ComPtr<IUnknown> found;
  const HRESULT hr = call.target->Interface(IID_IClassFactory, found);
  if (FAILED(hr)) {
    call.Answer(hr);
    return;
  }
  call.Answer(static_cast<IClassFactory*>(static_cast<void*>(found.Get()))
                  ->LockServer(call.head.flags != 0));
}

}  // namespace

void ExecuteCall(IncomingCall& call) noexcept {
  const HRESULT hr = Guard([&] {
    switch (static_cast<FrameKind>(call.head.kind)) {
      case FrameKind::GetClassObject:
        GetClassObject(call);
        break;
      case FrameKind::QueryInterface:
        QueryInterface(call);
        break;
      case FrameKind::Invoke:
        Invoke(call);
        break;
      case FrameKind::GetIDsOfNames:
        GetIDsOfNames(call);
        break;
      case FrameKind::CreateInstance:
        CreateInstance(call);
        break;
      case FrameKind::LockServer:
        LockServer(call);
        break;
      default:
        call.Answer(E_NOTIMPL);
        break;
    }
    return S_OK;
  });
  if (FAILED(hr) && !call.answered) call.Answer(hr);
}

}  // namespace platform::automation
