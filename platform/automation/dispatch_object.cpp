// DispatchObject: member table, Invoke's argument handling and its exception guard.
#include "platform/automation/dispatch_object.h"

#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/same_guid.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/internal/text_helpers.h"
#include "platform/os/ascii_case.h"
#include "platform/os/text.h"
#include "platform/automation/variant.h"

namespace platform {
namespace {

using automation::BstrView;

// Thrown by DispArgs; Invoke answers code, and names the argument in puArgErr when it has one.
struct ArgumentFailure {
  HRESULT code;
  UINT index;
  bool namesArgument;
};

constexpr char16_t kUnknownError[] = u"unknown error";

void FillException(EXCEPINFO* info, const std::u16string& source, HRESULT code,
                   std::u16string_view description) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->bstrSource = SysAllocStringLen(source.data(), static_cast<UINT>(source.size()));
  info->bstrDescription =
      SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
  info->scode = code;
}

}  // namespace

DispatchError::DispatchError(HRESULT code, const std::string& description)
    : std::runtime_error(description), m_code(code) {}

bool DispArgs::IsMissing(UINT index) const noexcept {
  if (index >= m_count) return true;
  const VARIANT& arg = m_args[m_count - 1 - index];
  return arg.vt == VT_ERROR && arg.scode == DISP_E_PARAMNOTFOUND;
}

VARIANT& DispArgs::Raw(UINT index) const {
  if (index >= m_count) throw ArgumentFailure{DISP_E_BADPARAMCOUNT, index, false};
  return m_args[m_count - 1 - index];
}

void DispArgs::ConvertTo(UINT index, VARTYPE vt, VARIANT* out) const {
  VARIANT& arg = Raw(index);
  if (IsMissing(index)) throw ArgumentFailure{DISP_E_PARAMNOTOPTIONAL, index, true};
  const HRESULT hr = VariantChangeType(out, &arg, 0, vt);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) throw ArgumentFailure{hr, index, true};
}

LONG DispArgs::Long(UINT index) const {
  if (const VARIANT& arg = Raw(index); arg.vt == VT_I4) return arg.lVal;  // nothing to convert
  OwnedVariant v;
  ConvertTo(index, VT_I4, v.Ptr());
  return v->lVal;
}

LONGLONG DispArgs::LongLong(UINT index) const {
  if (const VARIANT& arg = Raw(index); arg.vt == VT_I8) return arg.llVal;  // nothing to convert
  OwnedVariant v;
  ConvertTo(index, VT_I8, v.Ptr());
  return v->llVal;
}

double DispArgs::Double(UINT index) const {
  if (const VARIANT& arg = Raw(index); arg.vt == VT_R8) return arg.dblVal;  // nothing to convert
  OwnedVariant v;
  ConvertTo(index, VT_R8, v.Ptr());
  return v->dblVal;
}

bool DispArgs::Bool(UINT index) const {
  OwnedVariant v;
  ConvertTo(index, VT_BOOL, v.Ptr());
  return v->boolVal != VARIANT_FALSE;
}

DATE DispArgs::Date(UINT index) const {
  OwnedVariant v;
  ConvertTo(index, VT_DATE, v.Ptr());
  return v->date;
}

std::u16string DispArgs::String(UINT index) const {
  OwnedVariant v;
  ConvertTo(index, VT_BSTR, v.Ptr());
  return std::u16string(BstrView(v->bstrVal));
}

std::vector<BYTE> DispArgs::Bytes(UINT index) const {
  OwnedVariant v;
  ConvertTo(index, VT_ARRAY | VT_UI1, v.Ptr());
  SAFEARRAY* psa = v->parray;
  if (!psa || psa->cDims != 1) throw ArgumentFailure{DISP_E_TYPEMISMATCH, index, true};
  const auto* data = static_cast<const BYTE*>(psa->pvData);
  return std::vector<BYTE>(data, data + psa->rgsabound[0].cElements);
}

ComPtr<IDispatch> DispArgs::Dispatch(UINT index) const {
  const VARIANT& arg = Raw(index);
  if (arg.vt == VT_NULL ||
      (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal && arg.pvarVal->vt == VT_NULL))
    return nullptr;
  OwnedVariant v;
  ConvertTo(index, VT_DISPATCH, v.Ptr());
  return ComPtr<IDispatch>::Adopt(v.Release().pdispVal);
}

DispatchObject::DispatchObject(std::string_view source) : m_source(Utf8ToUtf16(source)) {}

DispatchObject::~DispatchObject() = default;

DispatchObject::Member& DispatchObject::Declare(std::string_view name, DISPID id) {
  const std::u16string wide = Utf8ToUtf16(name);
  const std::u16string key = LowerAsciiText(wide);
  const auto named = m_byName.find(key);
  if (named != m_byName.end() && named->second != id)
    throw std::invalid_argument("member name declared with two DISPIDs");
  const auto existing = m_members.find(id);
  if (existing != m_members.end() && LowerAsciiText(existing->second.name) != key)
    throw std::invalid_argument("DISPID declared for two member names");
  m_byName[key] = id;
  Member& member = m_members[id];
  member.name = wide;
  return member;
}

void DispatchObject::AddMethod(std::string_view name, DISPID id, Handler method, UINT minArgs,
                               UINT maxArgs) {
  Member& member = Declare(name, id);
  member.method = std::move(method);
  member.minArgs = minArgs;
  member.maxArgs = maxArgs;
}

void DispatchObject::AddProperty(std::string_view name, DISPID id, Handler get, Handler put,
                                 UINT indexArgs) {
  Member& member = Declare(name, id);
  member.get = std::move(get);
  member.put = std::move(put);
  member.indexArgs = indexArgs;
}

HRESULT DispatchObject::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppvObject = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG DispatchObject::Release() {
  const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;  // the ABI edge: objects come from MakeComObject
  return left;
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                      DISPID* rgDispId) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
  return automation::Guard([&] {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    const auto found = rgszNames[0] ? m_byName.find(LowerAsciiText(rgszNames[0])) : m_byName.end();
    if (found == m_byName.end())
      hr = DISP_E_UNKNOWNNAME;
    else
      rgDispId[0] = found->second;
    // Named parameters are not supported: their names are unknown.
    if (cNames > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
  });
}

HRESULT DispatchObject::Call(const Handler& handler, DISPPARAMS& params, UINT positional,
                             VARIANT* result, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  // For a put, rgvarg[0] is the value and the index arguments follow it: reversed, the value
  // comes last, so DispArgs sees every argument in the caller's order.
  DispArgs args(params.rgvarg, positional);
  HRESULT hr = S_OK;
  try {
    hr = handler(args, result);
  } catch (const ArgumentFailure& failure) {
    if (failure.namesArgument && puArgErr) *puArgErr = positional - 1 - failure.index;
    hr = failure.code;
  } catch (const DispatchError& error) {
    FillException(pExcepInfo, m_source, error.Code(), Utf8ToUtf16(error.what()));
    hr = DISP_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    FillException(pExcepInfo, m_source, E_FAIL, Utf8ToUtf16(error.what()));
    hr = DISP_E_EXCEPTION;
  } catch (...) {
    platform::NoteCaught(__func__);
    FillException(pExcepInfo, m_source, E_UNEXPECTED, kUnknownError);
    hr = DISP_E_EXCEPTION;
  }
  if (FAILED(hr)) (void)VariantClear(result);
  return hr;
}

HRESULT DispatchObject::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                               DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                               UINT* puArgErr) {
  if (!automation::SameGuid(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!pDispParams || (pDispParams->cArgs && !pDispParams->rgvarg) ||
      pDispParams->cNamedArgs > pDispParams->cArgs ||
      (pDispParams->cNamedArgs && !pDispParams->rgdispidNamedArgs))
    return E_INVALIDARG;
  const auto found = m_members.find(dispIdMember);
  if (found == m_members.end()) return DISP_E_MEMBERNOTFOUND;
  const Member& member = found->second;
  DISPPARAMS& params = *pDispParams;
  const UINT count = params.cArgs;

  if (pVarResult) VariantInit(pVarResult);
  OwnedVariant scratch;
  VARIANT* result = pVarResult ? pVarResult : scratch.Ptr();

  if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!member.put) return DISP_E_MEMBERNOTFOUND;
    // The value may be named DISPID_PROPERTYPUT, as automation callers do; no other name.
    if (params.cNamedArgs > 1 ||
        (params.cNamedArgs == 1 && params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
      return DISP_E_NONAMEDARGS;
    if (count != member.indexArgs + 1) return DISP_E_BADPARAMCOUNT;
    OwnedVariant ignored;
    return Call(member.put, params, count, ignored.Ptr(), pExcepInfo, puArgErr);
  }
  if (params.cNamedArgs) return DISP_E_NONAMEDARGS;
  if ((wFlags & DISPATCH_METHOD) && member.method) {
    if (count < member.minArgs || count > member.maxArgs) return DISP_E_BADPARAMCOUNT;
    return Call(member.method, params, count, result, pExcepInfo, puArgErr);
  }
  if ((wFlags & DISPATCH_PROPERTYGET) && member.get) {
    if (count != member.indexArgs) return DISP_E_BADPARAMCOUNT;
    return Call(member.get, params, count, result, pExcepInfo, puArgErr);
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace platform
