// The job object: numbered properties under a lock, the job id as one of them, DoJob to the kernel.
#include "platform/suite/jobserver/job_object.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/fault.h"
#include "platform/os/library.h"
#include "platform/suite/jobserver/kernel_road.h"
#include "platform/suite/jobserver/semx_interface.h"

namespace platform {
namespace {

// The suite's status codes as the LONG that *plResult carries.
constexpr LONG Result(DWORD status) noexcept { return static_cast<LONG>(status); }

// The 32-bit number of an id; false for anything but an integer.
bool IdOf(const VARIANT& v, DWORD& id) noexcept {
  switch (v.vt) {
    case VT_I2:
      id = static_cast<DWORD>(static_cast<LONG>(v.iVal));
      return true;
    case VT_UI2:
      id = v.uiVal;
      return true;
    case VT_I4:
    case VT_INT:
      id = static_cast<DWORD>(v.lVal);
      return true;
    case VT_UI4:
    case VT_UINT:
      id = v.ulVal;
      return true;
    default:
      return false;
  }
}

// The LONG behind a by-reference [out] argument; DISP_E_TYPEMISMATCH for anything else.
LONG* LongOut(DispArgs& args, UINT index) {
  VARIANT& raw = args.Raw(index);
  if (raw.vt != (VT_BYREF | VT_I4) || !raw.plVal) throw DispatchError(DISP_E_TYPEMISMATCH, "long*");
  return raw.plVal;
}

// Whether the copy property carries a value itself: plain values and texts and arrays within
// the limit; objects (which travel as interfaces of their own) and references are asked alone.
bool CopiesWhole(const VARIANT& v) noexcept {
  if (v.vt & VT_BYREF) return false;
  if (v.vt & VT_ARRAY) {
    if (!v.parray || (v.vt & VT_TYPEMASK) == VT_VARIANT || (v.vt & VT_TYPEMASK) == VT_DISPATCH ||
        (v.vt & VT_TYPEMASK) == VT_UNKNOWN || (v.vt & VT_TYPEMASK) == VT_BSTR)
      return false;
    std::uint64_t elements = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(v.parray); ++d) {
      LONG lower = 0, upper = -1;
      if (FAILED(SafeArrayGetLBound(v.parray, d, &lower)) || FAILED(SafeArrayGetUBound(v.parray, d, &upper)))
        return false;
      elements *= static_cast<std::uint64_t>(upper >= lower ? upper - lower + 1 : 0);
    }
    return elements * SafeArrayGetElemsize(v.parray) <= kJobItemCopyValueLimit;
  }
  switch (v.vt) {
    case VT_EMPTY:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_VARIANT:
      return false;
    case VT_BSTR:
      return SysStringByteLen(v.bstrVal) <= kJobItemCopyValueLimit;
    default:
      return true;
  }
}

VARIANT* VariantOut(DispArgs& args, UINT index) {
  VARIANT& raw = args.Raw(index);
  if (raw.vt != (VT_BYREF | VT_VARIANT) || !raw.pvarVal)
    throw DispatchError(DISP_E_TYPEMISMATCH, "VARIANT*");
  return raw.pvarVal;
}

// An [in] VARIANT as the slot receives it: by value, a by-reference one read through.
VARIANT In(DispArgs& args, UINT index) {
  VARIANT& raw = args.Raw(index);
  if (raw.vt == (VT_BYREF | VT_VARIANT) && raw.pvarVal) return *raw.pvarVal;
  return raw;
}

// The plug-in modules' GetData export, as the caller module offers it.
using GetDataProc = DWORD (*)(LONG lJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue,
                              LONG* plResult);

// True when a BSTR holds exactly the bytes of the other one.
bool SameText(BSTR a, BSTR b) noexcept {
  const UINT length = SysStringByteLen(a);
  return length == SysStringByteLen(b) && (length == 0 || std::memcmp(a, b, length) == 0);
}

}  // namespace

// A caller that set neither item is not checked (the kernel host's own callers, pdfsealer).
// Once one is set, both must be there and the module must answer the challenge text: a half-set
// pair or an unknown module fails instead of skipping the check.
bool JobObject::CallerCheckPasses() {
  BSTR challenge = nullptr;
  DWORD module = 0;
  {
    std::lock_guard lock(m_lock);
    const auto text = m_properties.find(QEMJOB_NP_CALLER_CHALLENGE);
    const auto handle = m_properties.find(QEMJOB_NP_CALLER_MODULE);
    if (text == m_properties.end() && handle == m_properties.end()) return true;
    if (text == m_properties.end() || handle == m_properties.end()) return false;
    if (text->second.vt != VT_BSTR || !IdOf(handle->second, module) || module == 0) return false;
    challenge = SysAllocStringByteLen(reinterpret_cast<const char*>(text->second.bstrVal),
                                      SysStringByteLen(text->second.bstrVal));
    if (!challenge) return false;
  }
  // The module is called without the lock: it may be any code of the caller's.
  const HMODULE caller = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(module));
  const auto getData = reinterpret_cast<GetDataProc>(GetProcAddress(caller, "GetData"));
  bool passes = false;
  if (getData) {
    VARIANT answer;
    VariantInit(&answer);
    LONG result = 0;
    getData(0, platform::NumberVariant(QEMJOB_NP_CALLER_CHALLENGE), 0, &answer, &result);
    passes = CqemSucceeded(result) && answer.vt == VT_BSTR && SameText(answer.bstrVal, challenge);
    VariantClear(&answer);
  }
  SysFreeString(challenge);
  return passes;
}

// The dispatch side answers the six IqemJob members by DISPID, so a job object in another
// process (the kernel host's kernel calling back) is reached through Invoke alone.
JobObject::JobObject() : DispatchObject(kQuillboxJob1ProgId) {
  using namespace platform::jobs;
  AddMethod("SetJob", kJobSetJob, [this](DispArgs& a, VARIANT*) {
    return SetJob(In(a, 0), a.Long(1), LongOut(a, 2));
  }, 3, 3);
  AddMethod("SetData", kJobSetData, [this](DispArgs& a, VARIANT*) {
    return SetData(In(a, 0), In(a, 1), a.Long(2), LongOut(a, 3));
  }, 4, 4);
  AddMethod("DoJob", kJobDoJob, [this](DispArgs& a, VARIANT*) {
    return DoJob(In(a, 0), a.Long(1), LongOut(a, 2));
  }, 3, 3);
  AddMethod("GetData", kJobGetData, [this](DispArgs& a, VARIANT*) {
    return GetData(In(a, 0), a.Long(1), VariantOut(a, 2), LongOut(a, 3));
  }, 4, 4);
  AddMethod("CloseJob", kJobCloseJob, [this](DispArgs& a, VARIANT*) {
    return CloseJob(a.Long(0), LongOut(a, 1));
  }, 2, 2);
  AddMethod("ClearData", kJobClearData, [this](DispArgs& a, VARIANT*) {
    return ClearData(In(a, 0), a.Long(1), LongOut(a, 2));
  }, 3, 3);
}

JobObject::~JobObject() { DropProperties(false); }

void JobObject::DropProperties(bool keepJob) noexcept {
  for (auto it = m_properties.begin(); it != m_properties.end();) {
    // The caller's challenge stays with the job: clearing it would make the caller unchecked.
    if (keepJob && (it->first == kJobIdProperty || it->first == QEMJOB_NP_CALLER_CHALLENGE ||
                    it->first == QEMJOB_NP_CALLER_MODULE)) {
      ++it;
      continue;
    }
    VariantClear(&it->second);
    it = m_properties.erase(it);
  }
}

HRESULT JobObject::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject && riid == IID_IqemJob) {
    *ppvObject = static_cast<IqemJob*>(this);
    AddRef();
    return S_OK;
  }
  return DispatchObject::QueryInterface(riid, ppvObject);
}

HRESULT JobObject::SetJob(VARIANT vJobId, LONG, LONG* plResult) {
  if (!plResult) return E_POINTER;
  DWORD id = 0;
  if (!IdOf(vJobId, id)) {
    *plResult = Result(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  std::lock_guard lock(m_lock);
  if (m_bOpen) {
    *plResult = Result(QEM_E_NOT_INITIALIZED);
    return S_OK;
  }
  try {
    VARIANT& slot = m_properties[kJobIdProperty];
    VariantClear(&slot);
    slot.vt = VT_UI4;
    slot.ulVal = id;
  } catch (...) {
    platform::NoteCaught(__func__);
    *plResult = Result(QEM_E_MEMORY);
    return S_OK;
  }
  m_bOpen = true;
  *plResult = Result(QEM_S_OK);
  return S_OK;
}

HRESULT JobObject::SetData(VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) {
  if (!plResult) return E_POINTER;
  DWORD id = 0;
  if (!IdOf(vDataId, id)) {
    *plResult = Result(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  if (id == kJobItemBatchProperty) {
    *plResult = Result(StoreBatch(vValue));
    return S_OK;
  }
  if (id == kJobItemCopyProperty) {
    *plResult = Result(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantCopyInd(&copy, &vValue))) {
    *plResult = Result(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  std::lock_guard lock(m_lock);
  try {
    VARIANT& slot = m_properties[id];
    VariantClear(&slot);
    slot = copy;
  } catch (...) {
    platform::NoteCaught(__func__);
    VariantClear(&copy);
    *plResult = Result(QEM_E_MEMORY);
    return S_OK;
  }
  *plResult = Result(QEM_S_OK);
  return S_OK;
}

DWORD JobObject::StoreBatch(const VARIANT& batch) {
  const VARIANT* value = batch.vt == (VT_BYREF | VT_VARIANT) && batch.pvarVal ? batch.pvarVal : &batch;
  if (value->vt != (VT_ARRAY | VT_VARIANT) || SafeArrayGetDim(value->parray) != 1)
    return QEM_E_INVALID_PARAMETER;
  SAFEARRAY* array = value->parray;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return QEM_E_INVALID_PARAMETER;
  const LONG count = upper - lower + 1;
  if (count < 0 || count % 2 != 0 || count / 2 > kJobItemBatchLimit) return QEM_E_INVALID_PARAMETER;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return QEM_E_INVALID_PARAMETER;
  const auto* elements = static_cast<const VARIANT*>(data);
  // Every pair is checked and copied before the first is stored: a bad pair stores none.
  std::vector<std::pair<DWORD, OwnedVariant>> staged;
  DWORD status = QEM_S_OK;
  try {
    staged.reserve(static_cast<std::size_t>(count / 2));
    for (LONG i = 0; i < count && status == QEM_S_OK; i += 2) {
      DWORD id = 0;
      const VARIANT& key = elements[i];
      const VARIANT& keyValue = key.vt == (VT_BYREF | VT_VARIANT) && key.pvarVal ? *key.pvarVal : key;
      OwnedVariant copy;
      if (!IdOf(keyValue, id) || id == kJobItemBatchProperty || id == kJobItemCopyProperty ||
          FAILED(VariantCopyInd(copy.Ptr(), const_cast<VARIANT*>(&elements[i + 1]))))
        status = QEM_E_INVALID_PARAMETER;
      else
        staged.emplace_back(id, std::move(copy));
    }
  } catch (...) {
    platform::NoteCaught(__func__);
    status = QEM_E_MEMORY;
  }
  static_cast<void>(SafeArrayUnaccessData(array));
  if (status != QEM_S_OK) return status;
  std::lock_guard lock(m_lock);
  // The slots are made first, so that storing cannot fail half-way; new ones go again when
  // making one fails.
  std::vector<VARIANT*> slots;
  std::vector<DWORD> made;
  try {
    slots.reserve(staged.size());
    made.reserve(staged.size());
    for (auto& item : staged) {
      const auto [it, inserted] = m_properties.try_emplace(item.first);
      if (inserted) {
        VariantInit(&it->second);
        made.push_back(item.first);
      }
      slots.push_back(&it->second);
    }
  } catch (...) {
    platform::NoteCaught(__func__);
    for (const DWORD id : made) m_properties.erase(id);
    return QEM_E_MEMORY;
  }
  for (std::size_t i = 0; i < staged.size(); ++i) {
    VariantClear(slots[i]);
    *slots[i] = staged[i].second.Release();
  }
  return QEM_S_OK;
}

DWORD JobObject::CopyAll(VARIANT& out) {
  std::lock_guard lock(m_lock);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(m_properties.size() * 2));
  if (!array) return QEM_E_MEMORY;
  OwnedVariant answer;
  answer->vt = VT_ARRAY | VT_VARIANT;
  answer->parray = array;
  LONG index = 0;
  for (auto& [id, value] : m_properties) {
    VARIANT key = NumberVariant(id);
    if (FAILED(SafeArrayPutElement(array, &index, &key))) return QEM_E_MEMORY;
    ++index;
    if (CopiesWhole(value)) {
      if (FAILED(SafeArrayPutElement(array, &index, &value))) return QEM_E_MEMORY;
    }
    ++index;
  }
  out = answer.Release();
  return QEM_S_OK;
}

HRESULT JobObject::DoJob(VARIANT, LONG lFlags, LONG* plResult) {
  if (!plResult) return E_POINTER;
  if (!CallerCheckPasses()) {
    *plResult = Result(QEM_E_NOT_INITIALIZED);
    return S_OK;
  }
  // No lock here: the kernel reads this object's properties before it returns.
  *plResult = static_cast<LONG>(HandJobToKernel(*this, lFlags, m_host));
  return S_OK;
}

HRESULT JobObject::GetData(VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {
  if (!plResult || !pvValue) return E_POINTER;
  const HRESULT cleared = VariantClear(pvValue);
  if (FAILED(cleared)) return cleared;
  DWORD id = 0;
  if (!IdOf(vDataId, id)) {
    *plResult = Result(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  if (id == kJobItemBatchProperty) {
    pvValue->vt = VT_I4;
    pvValue->lVal = kJobItemBatchLimit;
    *plResult = Result(QEM_S_OK);
    return S_OK;
  }
  if (id == kJobItemCopyProperty) {
    *plResult = Result(CopyAll(*pvValue));
    return S_OK;
  }
  std::lock_guard lock(m_lock);
  const auto it = m_properties.find(id);
  if (it == m_properties.end()) {
    *plResult = Result(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  const HRESULT copied = VariantCopy(pvValue, &it->second);
  if (FAILED(copied)) return copied;
  *plResult = Result(QEM_S_OK);
  return S_OK;
}

HRESULT JobObject::CloseJob(LONG, LONG* plResult) {
  if (!plResult) return E_POINTER;
  std::lock_guard lock(m_lock);
  DropProperties(false);
  m_bOpen = false;
  *plResult = Result(QEM_S_OK);
  return S_OK;
}

HRESULT JobObject::ClearData(VARIANT, LONG, LONG* plResult) {
  if (!plResult) return E_POINTER;
  std::lock_guard lock(m_lock);
  DropProperties(true);
  *plResult = Result(QEM_S_OK);
  return S_OK;
}

}  // namespace platform
