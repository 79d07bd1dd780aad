// The kernel bodies: kernel job objects, kernel data and module events.
#include "kernel/frame/kernel_bodies.h"

#include <cstdio>
#include <memory>

#include "core/base/guard.h"
#include "core/config/module.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/start_pass.h"
#include "kernel/frame/job_dispatcher.h"
#include "kernel/host/host_query.h"
#include "platform/automation/variant.h"

namespace {

using qem::kernel::DataIdOf;
using qem::kernel::NewBstr;
using qem::kernel::NumberOf;
using qem::kernel::TextOf;

constexpr DWORD kIgnoredItems[] = {0xFFFFFC16u, 0xFFFFFC17u, 0xFFFFFFFFu};

bool IsNegative(DWORD id) noexcept { return (id & 0x80000000u) != 0; }

// The job id of a job type: VT_I2 sign-extended, every other number as it is.
bool JobIdOf(const VARIANT& v, DWORD& id) noexcept {
  if (v.vt == VT_I2) {
    id = static_cast<DWORD>(static_cast<LONG>(v.iVal));
    return true;
  }
  return NumberOf(v, id);
}

DWORD SetJob(CqemSEM& sem, const VARIANT& vJobType, LONG lFlags, LONG* phJob) {
  DWORD id = 0;
  if (!JobIdOf(vJobType, id)) return QEM_E_INVALID_PARAMETER;
  auto job = std::make_unique<CqemWrapIqemJob>();
  if (id >= kQemExtensionJobFirst && id <= kQemExtensionJobLast) {
    char name[16];
    std::snprintf(name, sizeof name, "qem9%04x", static_cast<unsigned>(id & 0xFFFFu));
    CqemString path = CqemKernelFolder();
    path.Append(name);
    auto module = std::make_unique<CqemModule>();
    static_cast<void>(module->Load(path.GetText()));
    if (!module->m_bLoaded) return QEM_E_NOT_SUPPORTED;
    job->m_pExtModule = std::move(module);
  }
  job->m_dwJobId = id;
  job->m_lFlags = lFlags;
  *phJob = sem.OpenJob(std::move(job));
  return QEM_S_OK;
}

DWORD SetKernelData(CqemSEM& sem, DWORD id, const VARIANT& vValue) {
  if (!IsNegative(id)) return QEM_E_INVALID_PARAMETER;
  DWORD number = 0;
  if (id == QEMJOB_NP_HOST_NOTIFY) {
    if (NumberOf(vValue, number)) sem.m_dwHostNotify = number;
    return 1;
  }
  if (id == kQemHostProcessItem) {
    if (NumberOf(vValue, number)) sem.m_dwHostProcess = number;
    return 1;
  }
  return 0;
}

DWORD SetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, const VARIANT& vValue, LONG lFlags) {
  if (lFlags & kQemHostCallFlag) {
    DWORD lParam = 0;
    static_cast<void>(NumberOf(vValue, lParam));
    const LONG wParam = static_cast<SHORT>(DataIdOf(vDataId) & 0xFFFFu);
    static_cast<void>(sem.m_events.Push(static_cast<DWORD>(hJob), wParam, lParam));
    return QEM_S_OK;
  }
  const DWORD id = DataIdOf(vDataId);
  char line[32];
  std::snprintf(line, sizeof line, "SetData 0x%08X", static_cast<unsigned>(id));
  CqemKernelLog().WriteLine(line);
  if (!hJob) return SetKernelData(sem, id, vValue);

  const auto job = sem.FindJob(hJob);
  if (!job) return QEM_E_BAD_HANDLE;
  if (IsNegative(id)) {
    for (DWORD ignored : kIgnoredItems)
      if (id == ignored) return QEM_S_OK;
    return job->AddItem(id, vValue);
  }
  if (id < 1 || id > 5) return 0;
  switch (vValue.vt) {
    case VT_BSTR:
      job->m_strIn[id] = TextOf(vValue.bstrVal);
      return QEM_S_OK;
    case VT_EMPTY:
      job->m_strIn[id].Free();
      return QEM_S_OK;
    case VT_I2:
      job->m_lNum[id] = vValue.iVal;
      return 1;
    case VT_I4:
      job->m_lNum[id] = vValue.lVal;
      return 1;
    default:
      return 0;
  }
}

DWORD GetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, LONG lFlags, VARIANT* pvValue) {
  if (lFlags & kQemHostCallFlag)
    return CqemKernelHostQuery(static_cast<DWORD>(hJob), lFlags, pvValue);
  const DWORD id = DataIdOf(vDataId);
  if (!hJob && id == kQemStartPassData) {
    if (!pvValue || FAILED(VariantClear(pvValue))) return QEM_E_NULL_POINTER;
    pvValue->vt = VT_I4;
    pvValue->lVal = CqemStartPassRunning() ? 1 : 0;
    return QEM_S_OK;
  }
  if (!hJob) return QEM_E_INVALID_PARAMETER;
  const auto job = sem.FindJob(hJob);
  if (!job) return QEM_E_BAD_HANDLE;
  if (!IsNegative(id)) {
    if (id < 1 || id > 5) return 0;
    if (!pvValue || FAILED(VariantClear(pvValue))) return QEM_E_NULL_POINTER;
    BSTR text = NewBstr(job->m_strOut[id]);
    if (!text) return QEM_E_MEMORY;
    pvValue->vt = VT_BSTR;
    pvValue->bstrVal = text;
    return QEM_S_OK;
  }
  if (!pvValue) return QEM_E_NULL_POINTER;
  const HRESULT cleared = VariantClear(pvValue);
  if (FAILED(cleared)) return static_cast<DWORD>(cleared);
  const CqemDataItem* item = job->FindItem(id);
  if (!item) return QEM_E_INVALID_PARAMETER;
  if (FAILED(VariantCopy(pvValue, &item->m_vValue))) return QEM_E_MEMORY;
  return QEM_S_OK;
}

}  // namespace

DWORD CqemKernelSetJob(CqemSEM& sem, const VARIANT& vJobType, LONG lFlags, LONG* phJob) noexcept {
  if (sem.IsStopping()) return QEM_E_FAILURE;
  if (!phJob) return QEM_E_INVALID_PARAMETER;
  *phJob = 0;
  return qem::Guard("CqemKernelSetJob", [&] { return SetJob(sem, vJobType, lFlags, phJob); });
}

DWORD CqemKernelSetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, const VARIANT& vValue,
                        LONG lFlags) noexcept {
  if (sem.IsStopping()) return QEM_E_FAILURE;
  return qem::Guard("CqemKernelSetData",
                    [&] { return SetData(sem, hJob, vDataId, vValue, lFlags); });
}

DWORD CqemKernelDoJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags,
                      const CqemJobObjectId* known) noexcept {
  if (sem.IsStopping()) return QEM_E_FAILURE;
  return qem::Guard("CqemKernelDoJob",
                    [&] { return CqemKernelRunJob(sem, hJob, vJob, lFlags, known); });
}

DWORD CqemKernelGetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, LONG lFlags,
                        VARIANT* pvValue) noexcept {
  if (sem.IsStopping()) return QEM_E_FAILURE;
  return qem::Guard("CqemKernelGetData",
                    [&] { return GetData(sem, hJob, vDataId, lFlags, pvValue); });
}

DWORD CqemKernelCloseJob(CqemSEM& sem, LONG hJob) noexcept {
  if (!hJob) return QEM_E_INVALID_PARAMETER;
  return qem::Guard("CqemKernelCloseJob",
                    [&]() -> DWORD { return sem.CloseJob(hJob) ? 1 : QEM_E_BAD_HANDLE; });
}
