// pdfsealer's plain exports driven by the connector's PDF jobs.
#include "connector/jobs/pdf_jobs.h"

#include <string>

#include "connector/connection/connector_ids.h"
#include "connector/jobs/connector_state.h"
#include "connector/pdf/pdf_fault.h"
#include "connector/connection/variant_text.h"
#include "core/base/result_codes.h"
#include "core/crypto/digest.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"

using namespace qem::cnn;

namespace {

// Drives the PDF module through entry points looked up by name, for a prepare job and an embed
// job. Setting the job loads the module once into a binding shared by the whole process; data
// items then go to the module, to the connector state or to both, and running the job uses them.
// Prepare reads back the file the module wrote, digests it and keeps digest and file name for the
// later reads. A refused step leaves its code and text in the state, where the error items find
// them.
constexpr LONG kSha1 = 1212;

using SealerBinding = CqemSealerBinding;

// A local static is created on first use and lives until the process ends. Its module stays null
// until a load succeeds, and its entry points are null until then too.
SealerBinding& Sealer() {
  static SealerBinding binding;
  return binding;
}

template <class F>
void Bind(HMODULE module, const char* name, F& into) {
  // GetProcAddress gives null for a name the module lacks, which is why callers test an entry
  // point before using it.
  into = reinterpret_cast<F>(GetProcAddress(module, name));
}

// The connector's own folder with a trailing separator.
std::string OwnFolder(const CqemConnectorState& state) {
  char path[1024] = {};
  const DWORD n = GetModuleFileNameA(state.m_ownModule, path, sizeof path);
  // On truncation GetModuleFileNameA returns the buffer size, so n == 1024 means a cut path and
  // gives an empty folder, as a failure with n == 0 does.
  std::string folder(path, n < sizeof path ? n : 0);
  const std::size_t cut = folder.find_last_of("/\\");
  // The separator is kept so a file name can be appended directly: "/opt/app/lib.so" gives
  // "/opt/app/".
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

DWORD LoadSealer(const CqemConnectorState& state, bool installFallback = false) {
  SealerBinding& sealer = Sealer();
  if (sealer.module) return QEM_S_OK;
  const std::string path = OwnFolder(state) + platform::ModuleFile(kPdfModuleFileName);
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module && installFallback && !CqemInstallFolder().IsEmpty())
    module = LoadLibraryA((std::string(CqemInstallFolder().GetText()) + platform::ModuleFile(kPdfModuleFileName)).c_str());
  if (!module) return QEM_E_INVALID_PARAMETER;
  // Set only after a successful load, so a failed attempt is repeated at the next call instead of
  // being remembered.
  sealer.module = module;
  Bind(module, "setInputFileDir", sealer.setInputFileDir);
  Bind(module, "setOutputFileDir", sealer.setOutputFileDir);
  Bind(module, "setTempFileDir", sealer.setTempFileDir);
  Bind(module, "setSignatureVariable", sealer.setSignatureVariable);
  Bind(module, "prepareDocuments", sealer.prepareDocuments);
  Bind(module, "selectToken", sealer.selectToken);
  Bind(module, "encodeDocuments", sealer.encodeDocuments);
  Bind(module, "reset", sealer.reset);
  return QEM_S_OK;
}

bool IsPdfJob(LONG jobId) {
  // The PDF job ids have the top bit set and arrive as negative LONG values; the cast makes them
  // comparable with the unsigned constants.
  const DWORD id = static_cast<DWORD>(jobId);
  return id == QEMJOB_JOB_PREPAREPDF || id == QEMJOB_JOB_ENCODEPDF;
}

// Lets an unset container reach the module as a null pointer rather than as an empty string.
const char* OrNull(const CqemString& text) { return text.IsEmpty() ? nullptr : text.GetText(); }

std::string Text(const CqemString& text) { return text.IsEmpty() ? std::string() : std::string(text.GetText()); }

// A refused step: its fault kept for the last-error items, the failure answered.
DWORD Failed(CqemConnectorState& state, const CqemPdfFault& fault) {
  state.m_dwPdfLastError = fault.code;
  state.m_pdfErrorText = fault.text;
  return QEM_E_EXCEPTION;
}

}  // namespace

const CqemSealerBinding* CqemLoadSealer(const CqemConnectorState& state, bool installFallback) {
  // The caller gets the shared binding and does not own it. Success means the module is loaded,
  // not that each entry point was found.
  return CqemSucceeded(LoadSealer(state, installFallback)) ? &Sealer() : nullptr;
}

DWORD CqemPdfSetJob(CqemConnectorState& state, LONG jobId) {
  if (!IsPdfJob(jobId)) return QEM_E_NOT_SUPPORTED;
  const DWORD loaded = LoadSealer(state);
  // With the job id at 0, later data and run calls answer not supported instead of working without
  // a module.
  if (!CqemSucceeded(loaded)) state.m_lJobId = 0;
  return loaded;
}

DWORD CqemPdfSetData(CqemConnectorState& state, const VARIANT& dataId, const VARIANT& value) {
  if (!IsPdfJob(state.m_lJobId)) return QEM_E_NOT_SUPPORTED;
  SealerBinding& sealer = Sealer();
  // Two strings form a named setting. The three folder names are also kept in the state, because
  // the run step builds the temporary file's path and looks for faults from them; other names are
  // passed on as signature variables. The module's own answers are dropped, so this branch reports
  // success in each case.
  if (dataId.vt == VT_BSTR && value.vt == VT_BSTR) {
    const CqemString name = CqemVariantText(dataId);
    const CqemString text = CqemVariantText(value);
    if (CqemSucceeded(name.IsEqualText("INPUTPATH"))) {
      state.m_pdfInputFolder = text;
      if (sealer.setInputFileDir) (void)sealer.setInputFileDir(text.GetText());
    } else if (CqemSucceeded(name.IsEqualText("TEMPPATH"))) {
      state.m_pdfTempFolder = text;
      if (sealer.setTempFileDir) (void)sealer.setTempFileDir(text.GetText());
    } else if (CqemSucceeded(name.IsEqualText("OUTPUTPATH"))) {
      state.m_pdfOutputFolder = text;
      if (sealer.setOutputFileDir) (void)sealer.setOutputFileDir(text.GetText());
    } else if (sealer.setSignatureVariable) {
      (void)sealer.setSignatureVariable(name.GetText(), text.GetText());
    }
    return QEM_S_OK;
  }
  const DWORD id = static_cast<DWORD>(dataId.lVal);
  if (dataId.vt != VT_I4) return QEM_E_INVALID_PARAMETER;
  if (id == QEMJOB_NP_ALGDIGEST) {
    // Cleared before the name is checked: after a refused name the prepare step falls back to
    // SHA-1 rather than using an earlier choice.
    state.m_lHashId = 0;
    if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
    state.m_lHashId = CqemHashIdOfName(CqemVariantText(value));
    return state.m_lHashId != 0 ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
  }
  if (id != QEMJOB_NP_INPUTFILENAME && id != QEMJOB_NP_TOKEN_CONTAINER) return QEM_E_INVALID_PARAMETER;
  if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  (id == QEMJOB_NP_INPUTFILENAME ? state.m_pdfInputName : state.m_pdfContainer) = CqemVariantText(value);
  return QEM_S_OK;
}

DWORD CqemPdfDoJob(CqemConnectorState& state) {
  SealerBinding& sealer = Sealer();
  const DWORD job = static_cast<DWORD>(state.m_lJobId);
  const std::string name = Text(state.m_pdfInputName);
  if (job == QEMJOB_JOB_ENCODEPDF) {
    // 0 tells the caller that nothing ran, as opposed to the failure code for a document the
    // module refused.
    if (!sealer.encodeDocuments) return 0;
    if (sealer.encodeDocuments(name.c_str())) return QEM_S_OK;
    return Failed(state, CqemEmbedFault(Text(state.m_pdfTempFolder), Text(state.m_pdfOutputFolder), name));
  }
  if (job != QEMJOB_JOB_PREPAREPDF) return QEM_E_NOT_SUPPORTED;
  if (!sealer.prepareDocuments) return 0;
  // A refused document answers a failure, as a refused embed does: 0 would say nothing ran.
  // pdfsealer gives no reason, so the connector looks for the step that failed.
  if (!sealer.prepareDocuments(name.c_str(), OrNull(state.m_pdfContainer)))
    return Failed(state, CqemPrepareFault(Text(state.m_pdfInputFolder), Text(state.m_pdfTempFolder), name));
  // Rebuilds the path of the file the module wrote: the folder "/tmp/w" and the name "a.pdf" give
  // "/tmp/w/a.pdf.tmp". An empty folder leaves the name relative.
  std::string file = Text(state.m_pdfTempFolder);
  if (!file.empty() && file.back() != '/' && file.back() != '\\') file += '/';
  file += name;
  file += ".tmp";
  CqemString bytes;
  if (bytes.LoadFile(file.c_str()) != 1) return Failed(state, CqemPreparedFileFault(file));
  CqemString digestInfo;
  const LONG hash = state.m_lHashId != 0 ? state.m_lHashId : kSha1;
  if (CqemDigest(static_cast<DWORD>(hash), bytes, digestInfo, true) != 1) return QEM_E_EXCEPTION;
  // File name and DigestInfo are stored together, once loading and digesting have both succeeded.
  state.m_pdfDigestInfo = digestInfo;
  state.m_pdfTempFile.SetText(file.c_str());
  return QEM_S_OK;
}

DWORD CqemPdfGetData(CqemConnectorState& state, DWORD dataId, VARIANT* out) {
  // Why a prepare or embed failed, in both PDF jobs.
  if (IsPdfJob(state.m_lJobId) && CqemIsPdfErrorItem(dataId)) {
    if (!out) return QEM_E_NULL_POINTER;
    CqemReadPdfErrorItem(state, dataId, out);
    return QEM_S_OK;
  }
  // Beyond the error items, only the prepare job has something to read; the embed job ends here.
  if (static_cast<DWORD>(state.m_lJobId) != QEMJOB_JOB_PREPAREPDF) return QEM_E_NOT_SUPPORTED;
  if (!out) return QEM_E_NULL_POINTER;
  if (dataId == QEMJOB_NP_OUTPUTFILENAME) {
    CqemSetVariantText(out, state.m_pdfTempFile);
    return QEM_S_OK;
  }
  // The item the module itself leaves unwritten carries the DigestInfo here.
  if (dataId == kPdfReservedResultItem) return CqemSetVariantBase64(out, state.m_pdfDigestInfo);
  return QEM_E_INVALID_PARAMETER;
}

bool CqemIsPdfErrorItem(DWORD dataId) noexcept {
  return dataId == kItemPdfStatus || dataId == kItemPdfLastError || dataId == kItemPdfErrorText;
}

void CqemReadPdfErrorItem(const CqemConnectorState& state, DWORD dataId, VARIANT* out) {
  // Frees what the variant held before it is overwritten, so out must point to an initialised
  // VARIANT.
  VariantClear(out);
  if (dataId == kItemPdfErrorText) {
    // A text recorded with the failure wins; otherwise one is derived from the kept error code.
    const std::string text = !state.m_pdfErrorText.empty() ? state.m_pdfErrorText : CqemPdfErrorText(state.m_dwPdfLastError);
    CqemSetVariantText(out, CqemString(text.c_str()));
    return;
  }
  out->vt = VT_UI4;
  out->ulVal = dataId == kItemPdfStatus ? state.m_dwPdfStatus : state.m_dwPdfLastError;
}

void CqemPdfForgetPrepared(CqemConnectorState& state) noexcept {
  // Without this, a read after a job change could still return the file and digest of the previous
  // document.
  state.m_pdfTempFile.SetText(nullptr);
  state.m_pdfDigestInfo.SetText(nullptr);
}
