// qem::pdf::CqemWrapIqemJob: text properties of a job object.
#include "pdf/services/wrap_job.h"

#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"

namespace qem::pdf {

// Reads and writes one text property at a time on the job that Job() picks, the owned one before
// the borrowed one. Both directions carry the property number and the value in variants and
// convert between the UTF-8 of CqemString and the UTF-16 of a BSTR. Only the owned job is released
// at the end.
CqemWrapIqemJob::~CqemWrapIqemJob() {
  if (owned) owned->Release();
  owned = nullptr;
}

DWORD CqemWrapIqemJob::GetString(DWORD id, CqemString& out) {
  out.Free();
  IqemJob* job = Job();
  if (!job) return QEM_E_NULL_POINTER;
  platform::OwnedVariant dataId(static_cast<LONG>(id));
  platform::OwnedVariant value;
  LONG result = 0;
  // Two results count: that of the call itself and, once it got through, the one the job wrote to
  // result.
  if (job->GetData(*dataId.Ptr(), 0, value.Ptr(), &result) < 0) return 0;
  if (!CqemSucceeded(result)) return static_cast<DWORD>(result);
  if (value.Ptr()->vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  const BSTR text = value.Ptr()->bstrVal;
  // A null BSTR is an empty string by COM convention: out stays empty and the read succeeds.
  if (text) {
    const std::string ansi = platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
    if (out.SetBytes(ansi.data(), static_cast<DWORD>(ansi.size())) != 1) return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}

DWORD CqemWrapIqemJob::SetString(DWORD id, const CqemString& value, DWORD flags) {
  IqemJob* job = Job();
  if (!job) return QEM_E_NULL_POINTER;
  CqemString encoded;
  const CqemString* source = &value;
  if (flags & 1) {
    // For an empty value a return other than 1 is not taken for a memory failure; the empty text
    // is written.
    if (encoded.Base64Encode(value) != 1 && !value.IsEmpty()) return QEM_E_MEMORY;
    source = &encoded;
  }
  const std::u16string wide = platform::Utf8ToUtf16(
      std::string_view(source->GetText() ? source->GetText() : "", source->GetLength()));
  platform::OwnedVariant text;
  text.Ptr()->vt = VT_BSTR;
  // The length is passed along, so zero characters inside the text are kept.
  text.Ptr()->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!text.Ptr()->bstrVal) return QEM_E_MEMORY;
  platform::OwnedVariant dataId(static_cast<LONG>(id));
  LONG result = 0;
  if (job->SetData(*dataId.Ptr(), *text.Ptr(), 0, &result) < 0) return QEM_E_EXCEPTION;
  return static_cast<DWORD>(result);
}

}  // namespace qem::pdf
