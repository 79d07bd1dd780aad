// CountingJobs: while it lives, the job objects this process creates as Quillbox.Job (the class
// qemP11 asks for first) are the job server's own Quillbox.Job1 objects behind a wrapper that
// counts the jobs opened on them by job id. So a test sees which kernel jobs a call started.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/contract/job_ids.h"
#include "platform/suite/jobserver/job_interface.h"

namespace qem::testing {

class CountingJobs {
 public:
  CountingJobs() {
    auto factory = platform::MakeComObject<platform::ClassFactory>([this] {
      platform::ComPtr<IqemJob> inner;
      if (FAILED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob,
                                  inner.PutVoid())) ||
          !inner)
        return platform::ComPtr<IUnknown>();
      return platform::ComPtr<IUnknown>(static_cast<IUnknown*>(new Counting(std::move(inner), *this)));
    });
    m_registered = CoRegisterClassObject(CLSID_QuillboxJob, factory.Get(), CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &m_cookie) == S_OK;
  }
  ~CountingJobs() {
    if (m_registered) (void)CoRevokeClassObject(m_cookie);
  }
  CountingJobs(const CountingJobs&) = delete;
  CountingJobs& operator=(const CountingJobs&) = delete;

  bool Registered() const { return m_registered; }
  // Jobs opened with this id so far.
  unsigned Count(DWORD job) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(job);
    return it == m_counts.end() ? 0 : it->second;
  }

 private:
  class Counting final : public IqemJob {
   public:
    Counting(platform::ComPtr<IqemJob> inner, CountingJobs& owner)
        : m_inner(std::move(inner)), m_owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IqemJob) {
        *ppv = static_cast<IqemJob*>(this);
        AddRef();
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
      const ULONG left = --m_refs;
      if (left == 0) delete this;  // the ABI edge: COM counts the references
      return left;
    }
    HRESULT GetTypeInfoCount(UINT* p) override { return m_inner->GetTypeInfoCount(p); }
    HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override { return m_inner->GetTypeInfo(i, l, p); }
    HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
      return m_inner->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                   UINT* u) override {
      return m_inner->Invoke(d, r, l, f, p, v, e, u);
    }
    HRESULT SetJob(VARIANT job, LONG flags, LONG* result) override {
      if (job.vt == VT_I4) {
        std::lock_guard lock(m_owner.m_mutex);
        ++m_owner.m_counts[static_cast<DWORD>(job.lVal)];
      }
      return m_inner->SetJob(job, flags, result);
    }
    HRESULT SetData(VARIANT id, VARIANT value, LONG flags, LONG* result) override {
      return m_inner->SetData(id, value, flags, result);
    }
    HRESULT DoJob(VARIANT params, LONG flags, LONG* result) override {
      return m_inner->DoJob(params, flags, result);
    }
    HRESULT GetData(VARIANT id, LONG flags, VARIANT* value, LONG* result) override {
      return m_inner->GetData(id, flags, value, result);
    }
    HRESULT CloseJob(LONG flags, LONG* result) override { return m_inner->CloseJob(flags, result); }
    HRESULT ClearData(VARIANT reserved, LONG flags, LONG* result) override {
      return m_inner->ClearData(reserved, flags, result);
    }

   private:
    ~Counting() = default;
    std::atomic<ULONG> m_refs{1};
    platform::ComPtr<IqemJob> m_inner;
    CountingJobs& m_owner;
  };

  mutable std::mutex m_mutex;
  std::map<DWORD, unsigned> m_counts;
  DWORD m_cookie = 0;
  bool m_registered = false;
};

}  // namespace qem::testing
