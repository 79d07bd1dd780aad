// The KAVR_* exports: one current job per process, run here, locally, or through the job layer.
//
// Answer rule: a negative return is the call's failure; 0 or more means accepted, the job's
// result then standing in *plResult.
#include <memory>

#include "connector/jobs/card_jobs.h"
#include "connector/connection/certificate_info.h"
#include "connector/connection/connector_ids.h"
#include "connector/jobs/connector_state.h"
#include "connector/connection/export.h"
#include "connector/connection/file_identification.h"
#include "connector/connection/job_connection.h"
#include "connector/connection/job_table.h"
#include "connector/jobs/local_jobs.h"
#include "connector/jobs/pdf_jobs.h"
#include "connector/jobs/pdf_sign_flow.h"
#include "connector/jobs/pdf_sign_job.h"
#include "connector/jobs/pdf_signature_check.h"
#include "connector/pdf/pdf_splitter.h"
#include "connector/jobs/second_connector.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "connector/connection/variant_text.h"
#include "core/base/bytes_variant.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/module_job_run.h"
#include "core/config/options_client.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"

using namespace qem::cnn;

namespace {

// What an export hands back: the status stored and returned, or stored with 0 returned, or
// returned alone with *plResult left as the caller set it.
enum class Answer { StoredAndReturned, StoredZeroReturned, ReturnedOnly, Passed };

// Carries the answer of an export's body to RunExport, which turns it into the stored result and
// the return value; a status alone means stored and returned. The bodies share one
// CqemConnectorState: KAVR_SetJob records the job id and clears what the last job left,
// KAVR_SetData, KAVR_DoJob and KAVR_GetData branch on that id, and KAVR_CloseJob sets it back to
// 0.
struct Outcome {
  DWORD status;
  Answer answer = Answer::StoredAndReturned;
  DWORD returned = 0;  // Answer::Passed: the job layer's return, its result already stored
};

// Runs the initialisation and then body under one guard, so that a failure of either ends as a
// status for the C caller. A failed initialisation means body does not run at all.
template <class Body>
LONG RunExport(const char* name, LONG* plResult, Body&& body) noexcept {
  Outcome outcome{0};
  const DWORD status = qem::Guard(name, [&]() -> DWORD {
    const DWORD init = CqemConnectorInitialize();
    if (!CqemSucceeded(init)) return init;
    outcome = body();
    return outcome.status;
  });
  // outcome still holds 0 when body did not finish, so a different status came from elsewhere and
  // is stored and returned. When body finished, both are equal and its choice of answer stands.
  if (status != outcome.status) outcome = Outcome{status};  // an exception or the initialisation
  switch (outcome.answer) {
    case Answer::StoredAndReturned:
      if (plResult) *plResult = static_cast<LONG>(outcome.status);
      return static_cast<LONG>(outcome.status);
    case Answer::StoredZeroReturned:
      if (plResult) *plResult = static_cast<LONG>(outcome.status);
      return 0;
    case Answer::ReturnedOnly:
      return static_cast<LONG>(outcome.status);
    case Answer::Passed:
      return static_cast<LONG>(outcome.returned);
  }
  return 0;
}

// A call handed to the job layer: its result is stored by the layer itself.
Outcome Passed(LONG* plResult, DWORD returned) {
  // The job layer's call must be over before *plResult is read, which is why callers put its
  // return into a variable first. Repeating the stored value as status lets RunExport see no
  // difference and keep Answer::Passed.
  return Outcome{plResult ? static_cast<DWORD>(*plResult) : 0, Answer::Passed, returned};
}

// Reads lVal without looking at vt. The conversion keeps the bits, so data id 0x80001070, negative
// as a LONG, compares equal to its DWORD constant.
DWORD Id(const VARIANT& v) { return static_cast<DWORD>(v.lVal); }

bool IsSignFlowJob(DWORD jobId) { return CqemConnectorJobTakes(jobId, kCnnRoadSignFlow); }

// The items of the signing flow's jobs, every one the job table names for them: stored with 0
// returned; another item 0xE100FFFC returned. The flow keeps the document, its format, the key's
// container, the signature and the digests to check; the others go to the kernel job it runs.
Outcome SetSignFlowItem(DWORD jobId, DWORD dataId, const VARIANT& value) {
  CqemPdfSignFlow& flow = CqemThePdfSignFlow();
  // A null or empty BSTR does not count as text: it matches none of the branches that need one and
  // ends at the refusal below.
  const bool text = value.vt == VT_BSTR && value.bstrVal && SysStringLen(value.bstrVal) != 0;
  const auto stored = [](DWORD status) { return Outcome{status, Answer::StoredZeroReturned}; };
  if (dataId == QEMJOB_NP_INPUTDATA && text) return stored(flow.AppendInputData(CqemVariantText(value)));
  // The document's format arrives under a different item in each job: the signature format when
  // signing, the file type when verifying. A VT_I2 is read through iVal, as the upper half of lVal
  // is not defined for it.
  if ((jobId == kJobSignData && dataId == QEMJOB_NP_SIGNATUREFORMAT) ||
      (jobId == kJobVerifyFileReport && dataId == QEMJOB_NP_FILETYPE)) {
    flow.SetFormat(static_cast<DWORD>(value.vt == VT_I2 ? value.iVal : value.lVal));
    return stored(QEM_S_OK);
  }
  if (jobId == kJobSignData && dataId == QEMJOB_NP_TOKEN_CONTAINER && text) {
    flow.SetContainer(CqemVariantText(value));
    return stored(QEM_S_OK);
  }
  if (jobId == kJobVerifyFileReport && text) {
    if (dataId == QEMJOB_NP_SEPARATESIGNATURE) return stored(flow.SetSignatureData(CqemVariantText(value)));
    if (dataId == QEMJOB_NP_INPUTDATADIGEST) {
      flow.SetInputDigest(CqemVariantText(value));
      return stored(QEM_S_OK);
    }
    if (dataId == QEMJOB_NP_SEPARATESIGNATUREDIGEST) {
      flow.SetSignatureDigest(CqemVariantText(value));
      return stored(QEM_S_OK);
    }
  }
  // One of the flow's own items that gets this far had the wrong type, was empty or belongs to the
  // other job. It is refused here, so that KeepItem does not pass it to the kernel job.
  const bool own = dataId == QEMJOB_NP_INPUTDATA || dataId == QEMJOB_NP_TOKEN_CONTAINER ||
                   dataId == QEMJOB_NP_SEPARATESIGNATURE || dataId == QEMJOB_NP_INPUTDATADIGEST ||
                   dataId == QEMJOB_NP_SEPARATESIGNATUREDIGEST;
  if (!own && IsSettableDataId(dataId, jobId)) return stored(flow.KeepItem(dataId, value));
  return {QEM_E_INVALID_PARAMETER, Answer::ReturnedOnly};
}

// Jobs the connector runs itself in local mode.
bool HasLocalHandler(DWORD jobId) { return CqemConnectorJobTakes(jobId, kCnnRoadLocal); }

// Job 0x3203's certificate object, made anew.
DWORD NewCertificateInfo(CqemConnectorState& state) {
  // The old object goes first. Should making the new one throw, the pointer is null and later
  // calls answer QEM_E_NULL_POINTER instead of working on the last job's certificate.
  state.m_certificateInfo.reset();
  state.m_certificateInfo = std::make_unique<CqemCertificate>();
  return QEM_S_OK;
}

// Job 0x3203's certificate text (0x80000010).
DWORD SetCertificateInfoText(CqemConnectorState& state, DWORD dataId, const VARIANT& value) {
  if (dataId != QEMJOB_NP_CERTIFICATE) return QEM_E_INVALID_PARAMETER;
  if (!state.m_certificateInfo) return QEM_E_NULL_POINTER;
  if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  // Just the text is stored; KAVR_DoJob decodes it.
  state.m_certificateInfo->m_der = CqemVariantText(value);
  return QEM_S_OK;
}

bool IsCardSessionJob(DWORD jobId) { return CqemConnectorJobTakes(jobId, kCnnRoadCardSession); }

DWORD KeepVariant(VARIANT& into, const VARIANT& value) {
  // Frees the old content first, so into must be initialised and must not share its BSTR with
  // value. When the copy fails, into stays empty.
  VariantClear(&into);
  // A bitwise copy for a call that takes a pointer to non-const. It shares value's BSTR and must
  // not be cleared.
  VARIANT copy = value;
  return SUCCEEDED(VariantCopy(&into, &copy)) ? QEM_S_OK : QEM_E_MEMORY;
}

// Items of the session jobs 0x2908 and 0x2909: the session VARIANT and the container name.
DWORD SetCardSessionItem(CqemConnectorState& state, DWORD jobId, DWORD dataId,
                         const VARIANT& value) {
  if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  // The opening job's session becomes the reference that later jobs are compared with, the closing
  // job's session goes where those jobs keep theirs.
  if (dataId == QEMJOB_NP_JOB_SESSION)
    return KeepVariant(jobId == kJobCardSessionOpen ? state.m_cardSession : state.m_jobSession, value);
  if (dataId != QEMJOB_NP_TOKEN_CONTAINER) return QEM_E_INVALID_PARAMETER;
  // On the closing job a container is accepted but not kept, so the token of the open session is
  // not changed.
  if (jobId == kJobCardSessionOpen) state.m_token.container = CqemVariantText(value);
  return QEM_S_OK;
}

// The local card job's items, given with flags bit 30 in either mode.
bool SetLocalCardItem(CqemConnectorState& state, DWORD dataId, const VARIANT& value, LONG flags,
                      DWORD& status) {
  // Looks at the flags of this call, not at the mode chosen in KAVR_SetJob, and false sends the
  // item down the ordinary road.
  if (static_cast<DWORD>(state.m_lJobId) != kJobSignDigest || (static_cast<DWORD>(flags) & kFlagLocalMode) == 0)
    return false;
  if (dataId == QEMJOB_NP_TOKEN_CONTAINER) state.m_token.container = CqemVariantText(value);
  else if (dataId == QEMJOB_NP_INPUTDATA) state.m_cardInput = CqemVariantText(value);
  else return false;
  status = QEM_S_OK;
  return true;
}

DWORD SetHash(CqemConnectorState& state, const VARIANT& value) {
  // Reset before any check, so a refused name leaves no hash chosen rather than the earlier one. 0
  // is also what marks an unknown name below.
  state.m_lHashId = 0;
  if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  state.m_lHashId = CqemHashIdOfName(CqemVariantText(value));
  return state.m_lHashId != 0 ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

DWORD KeepDecoded(CqemString& into, const VARIANT& value) {
  if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  CqemString text = CqemVariantText(value);
  // Emptied before decoding, so a failed item does not leave the previous certificate or signature
  // value in place.
  into.SetText(nullptr);
  return into.Base64Decode(text) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

// The items of job 0x4001 (local or not).
bool SetPkcs7Item(CqemConnectorState& state, DWORD dataId, const VARIANT& value, DWORD& status) {
  if (dataId == QEMJOB_NP_CERTIFICATE) status = KeepDecoded(state.m_certificate, value);
  else if (dataId == QEMJOB_NP_SIGNATUREVALUE) status = KeepDecoded(state.m_signatureValue, value);
  else return false;
  return true;
}

Outcome LocalSetData(CqemConnectorState& state, const VARIANT& vDataId, const VARIANT& vValue,
                     LONG lFlags) {
  const DWORD dataId = Id(vDataId);
  if (dataId == QEMJOB_NP_ALGDIGEST) return {SetHash(state, vValue), Answer::StoredZeroReturned};
  if (dataId == QEMJOB_NP_DIGESTFORM) {
    // Switched off by 0xFFFFFFFF alone, which arrives as lVal -1; any other number, 0 included,
    // switches the wrapping on.
    state.m_bDigestInfo = static_cast<DWORD>(vValue.lVal) != kWrapOff;
    return {QEM_S_OK, Answer::StoredZeroReturned};
  }
  if (state.m_lJobId == LONG(kJobDigestData) && dataId == QEMJOB_NP_INPUTDATA) {
    CqemString text = CqemVariantText(vValue);
    CqemString bytes;
    if (bytes.Base64Decode(text) != 1) return {QEM_E_MEMORY, Answer::StoredZeroReturned};
    // Flags of 0 or more start a new input, negative flags append. Pieces of 10 and 5 bytes sent
    // with flags 0 and then 0x80000000 give 15 bytes; a further piece with flags 0 replaces them.
    // The piece is decoded before this line, so bad base64 leaves the collected input as it was.
    if (lFlags >= 0) state.m_digestInput.SetText(nullptr);
    if (state.m_digestInput.AppendBytes(bytes.GetData(), bytes.GetLength()) != 1)
      return {QEM_E_MEMORY, Answer::StoredZeroReturned};
    return {QEM_S_OK, Answer::StoredZeroReturned};
  }
  if (state.m_lJobId == LONG(kJobDigestFile) && dataId == QEMJOB_NP_INPUTFILENAME) {
    state.m_digestInput.SetText(nullptr);
    const DWORD read = state.m_digestInput.LoadFile(CqemVariantText(vValue).GetText());
    // LoadFile gives 1 for success; any other value is passed on as the result.
    return {read == 1 ? QEM_S_OK : read, Answer::StoredZeroReturned};
  }
  DWORD status = 0;
  if (state.m_lJobId == LONG(kJobAssemblePkcs7) && SetPkcs7Item(state, dataId, vValue, status))
    return {status};
  return {QEM_E_INVALID_PARAMETER};
}

// Job 0x2000's data to sign: the decoded pieces joined, sent as one item when the job runs.
DWORD AppendDataToSign(CqemConnectorState& state, const VARIANT& value) {
  CqemString piece;
  CqemString text = CqemVariantText(value);
  // Each piece must be complete base64 by itself. Empty text skips the decoding but still sets the
  // mark below, so KAVR_DoJob then sends the data item even with no bytes in it.
  if (!text.IsEmpty() && piece.Base64Decode(text) != 1) return QEM_E_INVALID_PARAMETER;
  if (!piece.IsEmpty() && state.m_dataToSign.AppendBytes(piece.GetData(), piece.GetLength()) != 1)
    return QEM_E_MEMORY;
  state.m_bDataToSign = true;
  return QEM_S_OK;
}

// The XML component, loaded at its first use from the installation folder and kept.
CqemModule& XmlModule() {
  // A function's static object, so the module loaded for one XML job serves the following ones.
  static CqemModule module;
  return module;
}

// Job 0x5003 on the XML component: the kept inputs in, its canonical bytes (0x80000500) out.
// The module's results go to the caller's out-parameter.
Outcome RunXmlJob(CqemConnectorState& state, const VARIANT& vParameter, LONG* plResult) {
  CqemModule& module = XmlModule();
  if (!module.m_bLoaded) {
    const CqemString& folder = CqemInstallFolder();
    const CqemString path = CqemStringConcat(folder, CqemString("qemXMLsig.dll"));
    if (folder.IsEmpty() || !CqemSucceeded(module.Load(path.GetText())))
      return {QEM_E_NO_JOB_SERVER};
  }
  // Cleared before the run, so that no early return leaves an older job's result for KAVR_GetData.
  VariantClear(&state.m_xmlResult);
  CqemModuleJobRun run(module, kJobXml);
  // Each call's own status decides; what the module stored goes to the caller.
  const auto step_of = [&run, plResult] {
    if (plResult) *plResult = run.LastStored();
    return run.LastStatus();
  };
  // Constructing run already started the job in the module; this reads how that went before any
  // item is put.
  DWORD step = step_of();
  if (!CqemSucceeded(step)) return {step, Answer::ReturnedOnly};
  const VARIANT* inputs[] = {&state.m_xmlInput, &state.m_xmlData, &state.m_xmlSelection};
  const DWORD ids[] = {QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_XMLINPUT1, QEMJOB_NP_XMLSELECTION};
  // The input goes in even when it was not set, leaving the module to judge it. The other two are
  // optional and skipped while VT_EMPTY. The first failing step ends the loop.
  for (int i = 0; i < 3 && CqemSucceeded(step); ++i)
    if (i == 0 || inputs[i]->vt != VT_EMPTY) {
      static_cast<void>(run.Put(ids[i], *inputs[i]));
      step = step_of();
    }
  if (CqemSucceeded(step)) {
    static_cast<void>(run.Do(0, &vParameter));
    step = step_of();
  }
  // Two verdicts are needed: the call's own status and, if the caller gave a place for it, the
  // result the module stored. A run accepted but with a failed result is not asked for output.
  if (CqemSucceeded(step) && (!plResult || CqemSucceeded(*plResult))) {
    platform::OwnedVariant result;
    static_cast<void>(run.Get(QEMJOB_NP_XMLRESULT, 0, result));
    step = step_of();
    if (CqemSucceeded(step)) {
      VariantCopy(&state.m_xmlResult, &result.Get());
      // Any success becomes exactly QEM_S_OK, because the test below clears the result for every
      // other value.
      step = QEM_S_OK;
    }
  }
  if (step != QEM_S_OK) VariantClear(&state.m_xmlResult);
  // Returned without storing: step_of has already put the module's result into *plResult, and
  // RunExport would overwrite it.
  return {step, Answer::ReturnedOnly};
}

// 0x2000 with a chosen hash runs with option 0x50 set to it; the earlier value comes back on
// every path out.
class HashOptionOverride {
 public:
  // With hash id 0 no client is made, and its absence tells the destructor that there is nothing
  // to put back.
  explicit HashOptionOverride(LONG hashId) {
    if (hashId == 0) return;
    m_client = std::make_unique<CqemOptionsClient>();
    // The earlier value has to be read before the new one is set. If it cannot be read, the client
    // is dropped and the option stays untouched, since it could not be restored afterwards.
    if (!CqemSucceeded(m_client->GetDword(kOptionHashAlgorithm, m_dwPrevious))) {
      m_client.reset();
      return;
    }
    (void)m_client->SetOption(kOptionHashAlgorithm, static_cast<DWORD>(hashId));
  }
  ~HashOptionOverride() {
    if (m_client) (void)m_client->SetOption(kOptionHashAlgorithm, m_dwPrevious);
  }
  HashOptionOverride(const HashOptionOverride&) = delete;
  HashOptionOverride& operator=(const HashOptionOverride&) = delete;

 private:
  std::unique_ptr<CqemOptionsClient> m_client;
  DWORD m_dwPrevious = 0;
};

// Hands the finished verification's job object to the extra verification module. Only a bare
// file name is taken, and only from the installation folder: a path or a name found on the
// library search path could run anyone's code in the caller's process. Its answers reach
// nobody; the verification's result stands.
void RunVerifyModule(CqemConnectorState& state) {
  const CqemString name = state.m_verifyModule;
  if (name.IsEmpty() || name.Find("/") >= 0 || name.Find("\\") >= 0) return;
  const CqemString& folder = CqemInstallFolder();
  if (folder.IsEmpty()) return;
  CqemModule module;
  const CqemString path = CqemStringConcat(folder, name);
  if (!CqemSucceeded(module.Load(path.GetText()))) return;
  {
    CqemModuleJobRun run(module, kJobVerifyFile);
    if (CqemSucceeded(run.LastStatus())) {
      VARIANT job;
      // Initialised before the call, so that the VariantClear below is valid even when no job
      // object was delivered.
      VariantInit(&job);
      LONG got = 0;
      // The object comes from the job still open in the job layer, so this has to run before that
      // job is closed.
      JobServerGetData(platform::NumberVariant(QEMJOB_NP_JOBINTERFACE), 0, &job, &got);
      if (CqemSucceeded(got)) {
        static_cast<void>(run.Put(QEMJOB_NP_JOBINTERFACE, job));
        // The module's job runs only after it has accepted the object.
        if (CqemSucceeded(run.LastStatus())) static_cast<void>(run.Do(0));
      }
      VariantClear(&job);
    }
  }  // the job closes before the module goes
  (void)module.Unload();
}

}  // namespace

extern "C" {

QEM_CONNECTOR_API LONG KAVR_InitializeAPI(const char* text) {
  // This export has no result parameter. RunExport stores into this variable, which then becomes
  // the return value.
  LONG status = 0;
  RunExport(__func__, &status, [&] {
    CqemConnectorState& state = CqemConnector();
    // Read while no version is held yet; a later call with a version in place skips it.
    if (state.m_kernelVersion.IsEmpty()) (void)CqemReadKernelVersion();
    // Its outcome does not change the answer.
    if (text) (void)CqemBindSecondConnector(state, text);
    return Outcome{state.m_dwStatus};
  });
  return status;
}

// Releases nothing; a card session's options go back to what they were.
QEM_CONNECTOR_API LONG KAVR_ReleaseAPI() {
  return static_cast<LONG>(qem::Guard(__func__, [] {
    CqemRestoreSessionOptions(CqemConnector());
    return QEM_S_OK;
  }));
}

QEM_CONNECTOR_API LONG KAVR_SetJob(VARIANT vJobId, LONG lFlags, LONG* plResult) {
  CqemConnectorState& state = CqemConnector();
  // Keeps bit 30 alone, as the mode that KAVR_DoJob must repeat. With flags 0x40000001 the state
  // holds 0x40000000.
  state.m_dwFlags = static_cast<DWORD>(lFlags) & kFlagLocalMode;
  return RunExport(__func__, plResult, [&]() -> Outcome {
    const DWORD jobId = Id(vJobId);
    // Recorded before the job is accepted, so the other exports branch on this id even if the job
    // is refused below.
    state.m_lJobId = vJobId.lVal;
    // From here to the sign format, values of the last job are dropped, whichever road the new one
    // takes; otherwise they could turn up in its input or its answers.
    state.ResetDigest();
    state.m_digestInput.SetText(nullptr);
    state.m_digestResult.SetText(nullptr);
    state.ClearXml();
    state.m_cardInput.SetText(nullptr);
    state.m_cardSignature.SetText(nullptr);
    CqemPdfForgetPrepared(state);
    state.ForgetPdfErrors();
    state.m_dwSignFormat = 0;
    (void)CoInitialize(nullptr);
    // Ids with the top bit set are negative as a LONG and belong to the PDF jobs. The other
    // exports make the same test before they look at any mode.
    if (state.m_lJobId < 0) return {CqemPdfSetJob(state, state.m_lJobId)};
    // Taken before the mode is looked at. The object made here is the one that KAVR_SetData fills,
    // KAVR_DoJob decodes and KAVR_GetData reads.
    if (jobId == kJobCertificateInfo) return {NewCertificateInfo(state)};
    if (state.IsLocal()) {
      if (HasLocalHandler(jobId)) return {QEM_S_OK};
      return {QEM_E_INVALID_PARAMETER, Answer::ReturnedOnly};
    }
    // These ids are recorded and go no further; the job server is not told of them.
    if (jobId == kJobXml || jobId == kJobKernelInfo || jobId == kJobAssemblePkcs7)
      return {QEM_S_OK};
    if (jobId == kJobSecondOpen || jobId == kJobSecondClose) return {CqemSecondSetJob(vJobId, lFlags)};
    if (jobId == kJobCardSessionOpen) {
      state.m_token.reader.SetText(nullptr);
      state.m_token.container.SetText(nullptr);
      return {QEM_S_OK};
    }
    if (jobId == kJobCardSessionClose) {
      // Drops the session of the last job, so the closing job starts without one until
      // KAVR_SetData brings it.
      VariantClear(&state.m_jobSession);
      return {QEM_S_OK};
    }
    // In second mode two signing jobs are taken here, and 0x1100 falls through to the job server
    // at the end. Any other id that gets this far is refused.
    if (state.m_bSecondMode) {
      if (jobId == kJobSignFile) {
        state.m_secondInput.SetText(nullptr);
        state.m_secondOutput.SetText(nullptr);
        return {QEM_S_OK};
      }
      if (jobId == kJobSignDigest) return {QEM_S_OK};
      if (jobId != kJobDigestFile) return {QEM_E_INVALID_PARAMETER};
    } else if (state.m_bCardSession) {
      // The session keeps its token and VARIANT; each job brings its own session VARIANT.
      if (!CqemConnectorJobTakes(jobId, kCnnRoadInSession)) return {QEM_E_NOT_INITIALIZED};
      VariantClear(&state.m_jobSession);
    } else if (IsSignFlowJob(jobId)) {
      // The flow is one object for the process, so input of an earlier document has to go before
      // new pieces are appended.
      CqemThePdfSignFlow().Reset();
      return {QEM_S_OK, Answer::StoredZeroReturned};
    } else {
      state.ForgetMixedJobValues();
    }
    VARIANT id = vJobId;
    // Bit 30 is the connector's own mark and is taken out before the flags go down.
    const DWORD returned =
        JobServerSetJob(id, static_cast<LONG>(static_cast<DWORD>(lFlags) & ~kFlagLocalMode),
                        plResult);
    return Passed(plResult, returned);
  });
}

QEM_CONNECTOR_API LONG KAVR_SetData(VARIANT vDataId, VARIANT vValue, LONG lFlags,
                                    LONG* plResult) {
  if (plResult) *plResult = 0;
  return RunExport(__func__, plResult, [&]() -> Outcome {
    CqemConnectorState& state = CqemConnector();
    const DWORD jobId = static_cast<DWORD>(state.m_lJobId);
    const DWORD dataId = Id(vDataId);
    if (state.m_lJobId < 0) return {CqemPdfSetData(state, vDataId, vValue)};
    DWORD status = 0;
    // Must come before the local branch: LocalSetData knows neither of the card job's items and
    // would refuse them.
    if (SetLocalCardItem(state, dataId, vValue, lFlags, status)) return {status};
    if (jobId == kJobCertificateInfo) return {SetCertificateInfoText(state, dataId, vValue)};
    if (state.IsLocal()) return LocalSetData(state, vDataId, vValue, lFlags);
    if (IsCardSessionJob(jobId)) return {SetCardSessionItem(state, jobId, dataId, vValue)};
    if (jobId == kJobSecondOpen) return {CqemSecondSetData(vDataId, vValue, lFlags)};
    // The digest job 0x1100 is left out because KAVR_SetJob opened it on the job server, and its
    // items have to follow it there.
    if (state.m_bSecondMode && jobId != kJobDigestFile)
      return {CqemSecondModeSetData(state, jobId, dataId, vValue)};
    // Keeps a copy for the comparison in KAVR_DoJob and does not return, so the job layer receives
    // the session as well.
    if (state.m_bCardSession && dataId == QEMJOB_NP_JOB_SESSION && vValue.vt == VT_BSTR) {
      const DWORD kept = KeepVariant(state.m_jobSession, vValue);
      if (!CqemSucceeded(kept)) return {kept};
    }
    if (jobId == kJobKernelInfo) return {QEM_E_INVALID_PARAMETER};
    // The hash of job 0x2000 is not sent as an item. KAVR_DoJob sets it as option 0x50 for the
    // length of the run.
    if (jobId == kJobSignFile && dataId == QEMJOB_NP_ALGDIGEST)
      return {SetHash(state, vValue), Answer::StoredZeroReturned};
    if (IsSignFlowJob(jobId) && !state.m_bSecondMode && !state.m_bCardSession)
      return SetSignFlowItem(jobId, dataId, vValue);
    if (jobId == kJobAssemblePkcs7) {
      if (SetPkcs7Item(state, dataId, vValue, status)) return {status};
      return {QEM_E_INVALID_PARAMETER};
    }
    if (jobId == kJobXml) {
      VARIANT* slot = dataId == QEMJOB_NP_INPUTFILENAME ? &state.m_xmlInput
                      : dataId == QEMJOB_NP_XMLINPUT1   ? &state.m_xmlData
                      : dataId == QEMJOB_NP_XMLSELECTION ? &state.m_xmlSelection
                                                   : nullptr;
      // The slot is changed only after item and type have passed, so a refused call keeps the
      // earlier XML value.
      if (!slot || vValue.vt != VT_BSTR) return {QEM_E_INVALID_PARAMETER};
      VariantClear(slot);
      return {SUCCEEDED(VariantCopy(slot, &vValue)) ? QEM_S_OK : QEM_E_MEMORY};
    }
    // Negative flags mark a piece to be collected here. The same item with flags of 0 or more goes
    // straight to the job layer.
    if (jobId == kJobSignFile && dataId == QEMJOB_NP_INPUTDATA && vValue.vt == VT_BSTR && lFlags < 0)
      return {AppendDataToSign(state, vValue), Answer::StoredZeroReturned};
    if ((jobId == kJobVerifyFile || jobId == kJobDetach) && dataId == QEMJOB_NP_FLAGS) {
      // Kept for the splitting of a PDF and not forwarded to the job server.
      state.m_dwSplitFlags = static_cast<DWORD>(vValue.lVal);
      return {state.m_dwStatus, Answer::StoredZeroReturned};
    }
    // Copies the two names for a split done in this process, then goes on: the job server needs
    // them too when it detaches the file itself.
    if (jobId == kJobDetach && vValue.vt == VT_BSTR &&
        (dataId == QEMJOB_NP_INPUTFILENAME || dataId == QEMJOB_NP_OUTPUTFILENAME))
      (dataId == QEMJOB_NP_INPUTFILENAME ? state.m_detachInput : state.m_detachFolder) = CqemVariantText(vValue);
    // A name ending in .dll, in either case, is kept for RunVerifyModule and stops here. Any other
    // value is forgotten again and travels on as an ordinary item of the job.
    if (jobId == kJobVerifyFile && dataId == QEMJOB_NP_REPORT_FILE) {
      state.m_verifyModule = CqemVariantText(vValue);
      if (vValue.vt == VT_BSTR && CqemSucceeded(state.m_verifyModule.EndsWithNoCase(".dll")))
        return {QEM_S_OK};
      state.m_verifyModule.SetText(nullptr);
    }
    // Keeps what the PDF signing road needs and still lets the item go down, since the road is not
    // chosen until KAVR_DoJob.
    if (jobId == kJobSignFile) CqemKeepSignFileItem(state, dataId, vValue);
    const DWORD returned = JobServerSetData(vDataId, vValue, lFlags, plResult);
    return Passed(plResult, returned);
  });
}

QEM_CONNECTOR_API LONG KAVR_DoJob(VARIANT vParameter, LONG lFlags, LONG* plResult) {
  if (plResult) *plResult = 0;
  CqemConnectorState& state = CqemConnector();
  // The mode is fixed by KAVR_SetJob. A job set with 0x40000000 and run with 0 is refused here,
  // before the stored flags change, so the caller can repeat the call with the right bit.
  if ((static_cast<DWORD>(lFlags) & kFlagLocalMode) != (state.m_dwFlags & kFlagLocalMode)) {
    if (plResult) *plResult = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    return static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  }
  state.m_dwFlags = static_cast<DWORD>(lFlags);
  return RunExport(__func__, plResult, [&]() -> Outcome {
    const DWORD jobId = static_cast<DWORD>(state.m_lJobId);
    if (state.m_lJobId < 0) return {CqemPdfDoJob(state)};
    // Lives until the body returns, so the option covers whichever road runs job 0x2000 and is put
    // back on each return. Other jobs pass 0 and leave it alone.
    HashOptionOverride hashOption(jobId == kJobSignFile ? state.m_lHashId : 0);
    if (state.IsLocal()) {
      switch (jobId) {
        case kJobKernelInfo:
          if (state.m_kernelVersion.IsEmpty()) return {CqemReadKernelVersion()};
          return {QEM_S_OK};
        case kJobDigestFile:
        case kJobDigestData:
          return {CqemLocalDigest(state), Answer::StoredZeroReturned};
        case kJobAssemblePkcs7:
          return {CqemAssemblePkcs7(state)};
        case kJobSignDigest:
          return {CqemRunLocalCardJob(state, lFlags)};
        case kJobCertificateInfo:
          if (!state.m_certificateInfo) return {QEM_E_NULL_POINTER};
          return {state.m_certificateInfo->Decode() == 1 ? QEM_S_OK : QEM_E_INVALID_PARAMETER};
        case kJobIdentifyFile: {
          VARIANT name;
          VariantInit(&name);
          LONG read = 0;
          // The file name is asked back from the job layer, because the local branch of
          // KAVR_SetData does not keep one for this job.
          JobServerGetData(platform::NumberVariant(QEMJOB_NP_INPUTFILENAME), 0, &name, &read);
          if (CqemSucceeded(static_cast<DWORD>(read))) {
            DWORD kind = 0;
            const DWORD identified = IdentifyFileKind(CqemVariantText(name).GetText(), &kind);
            VariantClear(&name);
            if (!CqemSucceeded(identified)) return {identified, Answer::StoredZeroReturned};
            LONG set = 0;
            // The kind found is written into the open job as its file type, where the caller can
            // read it. The result of that write is what *plResult receives, hence the answer that
            // stores nothing more.
            JobServerSetData(platform::NumberVariant(QEMJOB_NP_FILETYPE), platform::NumberVariant(kind), 0, &set);
            if (plResult) *plResult = set;
            return {QEM_S_OK, Answer::ReturnedOnly};
          }
          VariantClear(&name);
          break;  // no open job holds a name: the job server's own identification
        }
        default:
          return {QEM_E_INVALID_PARAMETER};
      }
    }
    if (jobId == kJobXml) return RunXmlJob(state, vParameter, plResult);
    if (IsSignFlowJob(jobId) && !state.m_bSecondMode && !state.m_bCardSession)
      return {jobId == kJobSignData ? CqemThePdfSignFlow().Sign(state) : CqemThePdfSignFlow().Verify()};
    if (jobId == kJobSecondOpen) return {CqemSecondOpen(state, lFlags)};
    if (jobId == kJobSecondClose) {
      CqemSecondClose(state);
      return {QEM_S_OK, Answer::ReturnedOnly};
    }
    if (state.m_bSecondMode && jobId != kJobDigestFile) {
      if (jobId != kJobSignFile && jobId != kJobSignDigest) return {QEM_E_INVALID_PARAMETER};
      // The second connector gives two values, a stored result and a return. Both reach the caller
      // unchanged, the result stored here and the return through Answer::Passed.
      DWORD stored = 0;
      const DWORD returned = CqemSignThroughSecond(state, jobId, stored);
      if (plResult) *plResult = static_cast<LONG>(stored);
      return {stored, Answer::Passed, returned};
    }
    if (jobId == kJobCardSessionOpen) {
      const DWORD opened = CqemOpenCardSession(state, lFlags);
      return {opened, opened == QEM_E_MODULE_INCOMPLETE ? Answer::ReturnedOnly : Answer::StoredAndReturned};
    }
    if (jobId == kJobCardSessionClose) {
      CqemCloseCardSession(state);
      return {QEM_S_OK, Answer::ReturnedOnly};
    }
    // In a card session a job reaching this point must have brought a session equal to the one
    // given at opening. KAVR_SetJob cleared the last job's copy, so an earlier match does not
    // carry over.
    if (state.m_bCardSession && !CqemVariantsEqual(state.m_jobSession, state.m_cardSession))
      return {QEM_E_FAILURE};
    if (jobId == kJobDetach) {
      // A PDF (file kinds 0x1000, 0x0004) is split here; the job server detaches the others.
      platform::OwnedVariant kind;
      LONG read = 0;
      const DWORD returned = JobServerGetData(platform::NumberVariant(QEMJOB_NP_FILETYPE), 0, kind.Ptr(), &read);
      // The kind is trusted only when the call and its stored result both succeeded; otherwise the
      // job server handles the detaching.
      if (!CqemIsErrorCode(returned) && CqemSucceeded(static_cast<DWORD>(read)) &&
          (static_cast<DWORD>(kind->lVal) & kSplitFileKinds) != 0) {
        // The signatures signed before the split one are verified as job 0x2101 verifies them;
        // those kernel jobs need the job layer, so the job server's job ends first.
        bool ended = false;
        const auto earlierValues = [&ended](const std::string& data, const qem::pdf::CPDFSignatureEntry& signature) {
          // Ends the server's job once, at the first earlier signature the split asks about. With
          // no such question the job remains open for KAVR_CloseJob.
          if (!ended) {
            LONG cleared = 0, closed = 0;
            (void)JobServerClearData(platform::NumberVariant(0), 0, &cleared);
            (void)JobServerCloseJob(0, &closed);
            ended = true;
          }
          // The answer is true unless the verification failed.
          return !CqemIsFailedVerification(CqemJudgePdfSignature(data, signature).status);
        };
        const int split = SplitSignedPdf(state.m_detachInput.GetText(), state.m_detachFolder.GetText(), 1,
                                         state.m_dwSplitFlags, earlierValues);
        // The split's error number stays readable as the PDF error value (item 0x80001640).
        if (split != 0) state.m_dwPdfLastError = static_cast<DWORD>(split);
        return {CqemSplitAnswer(split), Answer::StoredZeroReturned};
      }
    }
    if (jobId == kJobSignFile && CqemIsPdfSignatureFormat(state.m_dwSignFormat)) {
      DWORD stored = 0;
      // Formats of PDF signatures take their own road and return from here, so the joined data
      // below is not sent for them.
      const DWORD returned = CqemRunPdfSignFile(state, stored);
      if (plResult) *plResult = static_cast<LONG>(stored);
      return {stored, Answer::Passed, returned};
    }
    if ((jobId == kJobSignFile || jobId == kJobDetach) && state.m_bDataToSign) {
      if (plResult) *plResult = 0;
      VARIANT data;
      VariantInit(&data);
      // The pieces were decoded one by one, as base64 texts with padding cannot simply be joined,
      // and the whole is encoded again. Pieces of 100, 100 and 50 bytes make 250 bytes, or 84
      // groups of up to 3, hence 336 characters.
      const DWORD encoded = CqemSetVariantBase64(&data, state.m_dataToSign);
      LONG set = 0;
      if (CqemSucceeded(encoded)) JobServerSetData(platform::NumberVariant(QEMJOB_NP_INPUTDATA), data, 0, &set);
      VariantClear(&data);
      if (!CqemSucceeded(encoded)) return {encoded};
    }
    const DWORD returned = JobServerDoJob(vParameter, lFlags, plResult);
    // Runs while the verified job is still open, because the module is handed its object. plResult
    // is not passed along, so the verification's result stays as stored.
    if (jobId == kJobVerifyFile) RunVerifyModule(state);
    return Passed(plResult, returned);
  });
}

QEM_CONNECTOR_API LONG KAVR_GetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue,
                                    LONG* plResult) {
  return RunExport(__func__, plResult, [&]() -> Outcome {
    CqemConnectorState& state = CqemConnector();
    const DWORD jobId = static_cast<DWORD>(state.m_lJobId);
    const DWORD dataId = Id(vDataId);
    if (state.m_lJobId < 0) {
      const DWORD read = CqemPdfGetData(state, dataId, pvValue);
      // An item the PDF jobs do not support is told by the return value alone; *plResult keeps
      // what the caller put there.
      if (read == QEM_E_NOT_SUPPORTED) return {read, Answer::ReturnedOnly};
      return {read, Answer::StoredZeroReturned};
    }
    // Asked before the job is looked at, so the PDF error items can be read after jobs of other
    // kinds too, such as a failed split in job 0x2202.
    if (!state.m_bSecondMode && CqemIsPdfErrorItem(dataId)) {
      if (!pvValue) return {QEM_E_NULL_POINTER};
      CqemReadPdfErrorItem(state, dataId, pvValue);
      return {QEM_S_OK, Answer::StoredZeroReturned};
    }
    const bool localJob = CqemConnectorJobTakes(jobId, kCnnRoadLocalItems);
    if (state.IsLocal() && jobId == kJobCertificateInfo) {
      if (!state.m_certificateInfo) return {QEM_E_NULL_POINTER};
      // For this job the data id is a field's name and not a number. It is turned to upper case
      // for the search, so callers may write it in any case.
      if (vDataId.vt != VT_BSTR) return {QEM_E_INVALID_PARAMETER};
      if (!pvValue) return {QEM_E_NULL_POINTER};
      if (FAILED(VariantClear(pvValue))) return {QEM_E_EXCEPTION};
      CqemString name = CqemVariantText(vDataId);
      name.MakeUpper();
      CqemString text;
      const DWORD found = CqemCertificateField(*state.m_certificateInfo, name, text);
      if (CqemSucceeded(found)) CqemSetVariantText(pvValue, text);
      return {found};
    }
    // Job 0x2001 does not enter here, since its row lacks kCnnRoadLocalItems; its two local items
    // are answered further down.
    if (state.IsLocal() && localJob) {
      if (!pvValue) return {QEM_E_NULL_POINTER};
      if (FAILED(VariantClear(pvValue))) return {QEM_E_EXCEPTION};
      if (jobId == kJobKernelInfo && dataId == QEMJOB_NP_KERNELVERSION) {
        CqemSetVariantText(pvValue, state.m_kernelVersion);
        return {QEM_S_OK};
      }
      if (jobId == kJobKernelInfo && dataId == QEMJOB_NP_OUTPUTDATA) {
        CqemSetVariantText(pvValue, state.m_installDir);
        return {QEM_S_OK};
      }
      if ((jobId == kJobDigestFile || jobId == kJobDigestData) && dataId == QEMJOB_NP_DATADIGEST)
        return {CqemSetVariantBase64(pvValue, state.m_digestResult)};
      if (jobId == kJobAssemblePkcs7 && dataId == QEMJOB_NP_PKCS7)
        return {CqemSetVariantBase64(pvValue, state.m_pkcs7)};
      return {QEM_E_INVALID_PARAMETER};
    }
    if (jobId == kJobSecondOpen) {
      if (!pvValue) return {QEM_E_EXCEPTION};
      return {CqemSecondGetData(vDataId, lFlags, pvValue)};
    }
    // The digest item is let through to the job server, which ran job 0x1100 even in second mode.
    if (state.m_bSecondMode && dataId != QEMJOB_NP_DATADIGEST) {
      if (dataId != QEMJOB_NP_OUTPUTDATA) return {QEM_E_INVALID_PARAMETER, Answer::ReturnedOnly};
      if (!pvValue) return {QEM_E_NULL_POINTER};
      VariantClear(pvValue);
      *pvValue = state.m_secondSignature;  // handed over: the connector's copy is empty after
      // VariantInit and not VariantClear: the BSTR now belongs to the caller, and clearing would
      // free it under him. A second read gives an empty VARIANT.
      VariantInit(&state.m_secondSignature);
      return {QEM_S_OK, Answer::StoredZeroReturned};
    }
    // Decided by the flags of this call, like SetLocalCardItem, so the caller must give bit 30
    // again when reading.
    if (jobId == kJobSignDigest && (static_cast<DWORD>(lFlags) & kFlagLocalMode) != 0 &&
        (dataId == QEMJOB_NP_TOKEN_CONTAINER || dataId == QEMJOB_NP_OUTPUTDATA)) {
      if (!pvValue) return {QEM_E_NULL_POINTER};
      CqemSetVariantText(pvValue, dataId == QEMJOB_NP_OUTPUTDATA ? state.m_cardSignature
                                                                  : state.m_token.container);
      return {QEM_S_OK, Answer::StoredZeroReturned};
    }
    if (IsSignFlowJob(jobId)) {
      if (jobId != kJobSignData) {
        if (!pvValue) return {QEM_E_NULL_POINTER};
        // Verification results are stored with 0 returned on success, while a failed read is
        // returned without being stored.
        const DWORD read = CqemThePdfSignFlow().ReadResult(dataId, pvValue);
        return {read, CqemSucceeded(read) ? Answer::StoredZeroReturned : Answer::ReturnedOnly};
      }
      if (dataId != QEMJOB_NP_OUTPUTDATA) return {QEM_E_INVALID_PARAMETER, Answer::ReturnedOnly};
      if (!pvValue) return {QEM_E_NULL_POINTER};
      CqemString piece;
      const DWORD read = CqemThePdfSignFlow().ReadOutput(piece);
      // Cleared whatever the read gave, so on failure the caller finds an empty VARIANT and not an
      // older piece.
      VariantClear(pvValue);
      if (CqemSucceeded(read)) CqemSetVariantText(pvValue, piece);
      return {read, Answer::StoredZeroReturned};
    }
    if (jobId == kJobXml) {
      if (dataId != QEMJOB_NP_XMLRESULT) return {QEM_E_INVALID_PARAMETER, Answer::StoredZeroReturned};
      CqemString bytes;
      // A result that cannot be turned into bytes is reported before pvValue is touched. RunXmlJob
      // clears the result when a step fails, so an older document is not served instead.
      if (!CqemSucceeded(CqemVariantToBytes(state.m_xmlResult, bytes)))
        return {QEM_E_MODULE_INCOMPLETE, Answer::StoredZeroReturned};
      if (!pvValue) return {QEM_E_NULL_POINTER};
      VariantClear(pvValue);
      return {CqemSetVariantBase64(pvValue, bytes), Answer::StoredZeroReturned};
    }
    const DWORD returned = JobServerGetData(vDataId, lFlags, pvValue, plResult);
    return Passed(plResult, returned);
  });
}

QEM_CONNECTOR_API LONG KAVR_CloseJob(LONG hJob, LONG* plResult) {
  // Stands outside RunExport, so the XML values and the certificate go even when the
  // initialisation fails.
  CqemConnector().ClearXml();
  CqemConnector().m_certificateInfo.reset();
  return RunExport(__func__, plResult, [&]() -> Outcome {
    CqemConnectorState& state = CqemConnector();
    if (state.m_lJobId < 0) {
      const DWORD job = static_cast<DWORD>(state.m_lJobId);
      state.m_lJobId = 0;
      return {job == QEMJOB_JOB_PREPAREPDF || job == QEMJOB_JOB_ENCODEPDF ? QEM_S_OK : QEM_E_NOT_SUPPORTED};
    }
    const DWORD closing = static_cast<DWORD>(state.m_lJobId);
    // The id is copied and reset before the closing, so the connector has no current job
    // afterwards even if the job server refuses.
    state.m_lJobId = 0;
    if (IsSignFlowJob(closing)) {
      // The signing flow's jobs were not opened on the job server by KAVR_SetJob, so there is
      // nothing to close there.
      CqemThePdfSignFlow().Reset();
      return {QEM_S_OK};
    }
    const DWORD returned = JobServerCloseJob(hJob, plResult);
    return Passed(plResult, returned);
  });
}

QEM_CONNECTOR_API LONG KAVR_ClearData(VARIANT vArgument, LONG lFlags, LONG* plResult) {
  return RunExport(__func__, plResult, [&]() -> Outcome {
    CqemConnectorState& state = CqemConnector();
    // With hash id 0 the next run of job 0x2000 leaves option 0x50 as it is, until an algorithm is
    // set again.
    state.m_lHashId = 0;
    state.ClearXml();
    state.ForgetPdfErrors();
    const DWORD returned = JobServerClearData(vArgument, lFlags, plResult);
    return Passed(plResult, returned);
  });
}

}  // extern "C"
