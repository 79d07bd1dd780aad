// Job 0x2001 on a job object of the registered job server: the road the PKCS#11 and CSP benches
// compare their signatures with.
#pragma once

#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/contract/job_ids.h"
#include "platform/suite/jobserver/job_interface.h"

namespace qem::bench {

// One raw signature of a SHA-256 DigestInfo with the container's key; false when there is no job
// object or the job fails.
inline bool SignDigestJobOnce(const std::string& container) {
  constexpr LONG kItemContainer = static_cast<LONG>(0x80001310u);
  constexpr LONG kItemInputData = static_cast<LONG>(0x800010C0u);
  constexpr LONG kItemSignatureFormat = static_cast<LONG>(0x80001090u);
  constexpr LONG kItemOutputData = static_cast<LONG>(0x800010D0u);
  constexpr LONG kFormatRaw = 0x1FFFF;
  // A SHA-256 DigestInfo of 32 bytes of digest, as Base64 text.
  const std::string info = "MDEwDQYJYIZIAWUDBAIBBQAEIFpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpa";
  const auto text = [](const std::string& value) {
    const std::u16string wide(value.begin(), value.end());
    platform::OwnedVariant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return v;
  };
  platform::ComPtr<IqemJob> job;
  if (FAILED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob,
                              job.PutVoid())))
    return false;
  LONG result = 0;
  job->SetJob(platform::OwnedVariant(static_cast<LONG>(QEMJOB_JOB_SIGN_DIGEST)).Get(), 0, &result);
  job->SetData(platform::OwnedVariant(kItemContainer).Get(), text(container).Get(), 0, &result);
  job->SetData(platform::OwnedVariant(kItemInputData).Get(), text(info).Get(), 0, &result);
  job->SetData(platform::OwnedVariant(kItemSignatureFormat).Get(),
               platform::OwnedVariant(kFormatRaw).Get(), 0, &result);
  platform::OwnedVariant none, output;
  job->DoJob(none.Get(), 0, &result);
  const bool signedOk = result == 0x21000001;
  if (signedOk) job->GetData(platform::OwnedVariant(kItemOutputData).Get(), 0, output.Ptr(), &result);
  job->CloseJob(0, &result);
  return signedOk;
}

}  // namespace qem::bench
