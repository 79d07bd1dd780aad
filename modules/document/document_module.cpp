// The document component qemDMi as a stand-in: the one job the kernel runs on it, 0x1200, tells
// a file's kind in the layout of QEMJOB_NP_FILETYPE.
#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cms/file_kind.h"
#include "core/cms/signature_file.h"
#include "core/config/module_entry_points.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/job_ids.h"
#include "platform/os/text.h"

namespace {

constexpr LONG kHostCall = 0x40000000;
constexpr DWORD kSeparateSignature = 0x40000000u;

CqemString Utf8Of(BSTR text) {
  CqemString out;
  const UINT units = SysStringLen(text);
  if (units == 0) return out;
  std::string bytes(units * 3 + 1, '\0');
  const int written = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), bytes.data(),
                                          static_cast<int>(bytes.size()), nullptr, nullptr);
  if (written > 0) static_cast<void>(out.SetBytes(bytes.data(), static_cast<DWORD>(written)));
  return out;
}

// The file's kind (an unrecognised readable file is 1), with 0x40000000 when a detached
// signature lies beside it; 0 when the file cannot be read.
DWORD IdentifyFile(const CqemString& name) {
  CqemFile file;
  if (!CqemSucceeded(file.Open(name.GetText(), 0))) return 0;
  DWORD kind = kCqemFileUnknown;
  if (!CqemSucceeded(CqemIdentifyFileKind(file, &kind))) return 0;
  file.Close();
  CqemString found;
  LONG foundKind = 0;
  if (CqemSucceeded(CqemFindSignatureFile(name, found, &foundKind))) kind |= kSeparateSignature;
  return kind;
}

void Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  if (pInfo->cbSize < sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
  return QEM_S_OK;
}

DWORD finalize() { return QEM_S_OK; }

DWORD SetJob(VARIANT, LONG, LONG*, LONG* plResult) {
  Store(plResult, QEM_E_NOT_SUPPORTED);
  return QEM_E_NOT_SUPPORTED;
}

// Job 0x1200 with flags 0x40000000 and the file name as a wide string: the kind as the result
// (0 when the file cannot be read); every other call 0xE100FFF0.
DWORD DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) {
  if (static_cast<DWORD>(lJob) != QEMJOB_JOB_IDENTIFYFILE || !(lFlags & kHostCall) || vParams.vt != VT_BSTR) {
    Store(plResult, QEM_E_NOT_SUPPORTED);
    return QEM_E_NOT_SUPPORTED;
  }
  DWORD kind = 0;
  try {
    kind = IdentifyFile(Utf8Of(vParams.bstrVal));
  } catch (...) {
    qem::NoteCaught(__func__);
    Store(plResult, QEM_E_EXCEPTION);
    return QEM_E_EXCEPTION;
  }
  Store(plResult, kind);
  return QEM_S_OK;
}

DWORD CloseJob(LONG, LONG, LONG* plResult) {
  Store(plResult, QEM_E_BAD_HANDLE);
  return QEM_E_BAD_HANDLE;
}

DWORD SetData(LONG, VARIANT, VARIANT, LONG, LONG* plResult) {
  Store(plResult, QEM_E_NOT_SUPPORTED);
  return QEM_E_NOT_SUPPORTED;
}

DWORD GetData(LONG, VARIANT, LONG, VARIANT*, LONG* plResult) {
  Store(plResult, QEM_E_NOT_SUPPORTED);
  return QEM_E_NOT_SUPPORTED;
}

}  // extern "C"
