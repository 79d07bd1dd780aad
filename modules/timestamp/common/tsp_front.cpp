// The exports of the time-stamp fronts: items, answers and the forwarding.
#include "modules/timestamp/common/tsp_front.h"

#include <algorithm>
#include <iterator>

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "core/config/tsp_request.h"
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_front_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "platform/automation/variant.h"

namespace {

// These functions carry the exports of a front and the hand-over of its job to a time-stamp
// module. SetJob makes a CqemTspFrontJob and gives out its handle; SetData looks up each item in
// kItems and stores the converted value in that job; DoJob calls the kind's runJob, and its result
// goes to plResult. ForwardTspJob copies or points the job's fields into a CqemTspRequest and
// receives the token in the job, where GetData reads it. Items therefore have to be set before
// DoJob, and the token is there only between DoJob and CloseJob.
enum class Kind { Ignore, Number, Signed, Bytes, Text, Object };
// The target is kept apart from the value kind so that two ids can fill one field, as the two
// time-out items do.
enum class Field {
  None, Timeout, Certificate, Url, SignatureData, ParentWindow, InputFile, InputData, TsaSelect,
  TokenContainer, Dispatch, Host
};

// One accepted id: kind picks the conversion of the VARIANT, field the member of the job that
// receives it.
struct Item {
  DWORD id;
  Kind kind;
  Field field;
};

// The front's items on a job, sorted by id (checked below); any other id is refused.
constexpr Item kItems[] = {
    {QEMJOB_NP_ABORT, Kind::Ignore, Field::None},
    {QEMJOB_NP_TIMEOUT_SHORT, Kind::Signed, Field::Timeout},
    {QEMJOB_NP_CERTIFICATE, Kind::Bytes, Field::Certificate},
    {QEMJOB_NP_URL, Kind::Text, Field::Url},
    {QEMJOB_NP_SIGNATUREDATA, Kind::Bytes, Field::SignatureData},
    {QEMJOB_NP_TIMEOUT, Kind::Signed, Field::Timeout},
    {QEMJOB_NP_WNDPARENT, Kind::Number, Field::ParentWindow},
    {QEMJOB_NP_INPUTFILENAME, Kind::Text, Field::InputFile},
    {QEMJOB_NP_INPUTDATA, Kind::Bytes, Field::InputData},
    {QEMJOB_NP_TSP_FORMAT, Kind::Signed, Field::TsaSelect},
    {QEMJOB_NP_TOKEN_CONTAINER, Kind::Text, Field::TokenContainer},
    {QEMJOB_NP_JOB_RESULT, Kind::Object, Field::Dispatch},
    {QEMJOB_NP_HOST_INTERFACE, Kind::Number, Field::Host},
};
// The comparison is strict, so an id entered twice fails the build just as a misplaced one does.
constexpr bool Sorted() {
  for (std::size_t i = 1; i < std::size(kItems); ++i)
    if (kItems[i - 1].id >= kItems[i].id) return false;
  return true;
}
static_assert(Sorted(), "kItems must be sorted by id");

const Item* FindItem(DWORD id) {
  // The binary search gives the first item whose id is not below the wanted one, so the id must
  // still be compared. Id 3, for example, lands on the certificate item 0x80000010 and ends as
  // nullptr.
  const auto* it = std::lower_bound(std::begin(kItems), std::end(kItems), id,
                                    [](const Item& item, DWORD key) { return item.id < key; });
  return it != std::end(kItems) && it->id == id ? it : nullptr;
}

// Module-wide values given on handle 0 (stored; the fronts use them no further).
struct ModuleValues {
  DWORD hostInterface = 0;
  DWORD certificateModule = 0;
};
// One set of values for the whole module, whichever job is open; a new job does not take them
// over.
ModuleValues& Values() {
  static ModuleValues values;
  return values;
}

// Works in two steps: the kind converts the value into number or bytes, then the field picks where
// it goes. A failed conversion returns before the second step, so the job keeps its former value.
DWORD SetItem(CqemTspFrontJob& job, const Item& item, VARIANT& value) {
  DWORD number = 0;
  CqemString bytes;
  switch (item.kind) {
    // Accepted without a look at the value, whatever its type.
    case Kind::Ignore:
      return QEM_S_OK;
    case Kind::Number:
    // Signed and unsigned items share one conversion; the sign comes from the cast at the field.
    // 0xFFFFFFFF for the time-out thus becomes -1, the value the field has when nothing was set.
    case Kind::Signed:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      break;
    case Kind::Bytes:
      if (!qem::frame::Bytes(value, bytes)) return QEM_E_INVALID_PARAMETER;
      break;
    case Kind::Text:
      if (!qem::frame::Text(value, bytes)) return QEM_E_INVALID_PARAMETER;
      break;
    // The object is stored here and returns at once, since neither number nor bytes can carry it.
    case Kind::Object:
      if (value.vt != VT_DISPATCH) return QEM_E_INVALID_PARAMETER;
      job.m_dispatch = platform::ComPtr<IDispatch>(value.pdispVal);
      return QEM_S_OK;
  }
  switch (item.field) {
    // Reached from both time-out ids; the one set last counts.
    case Field::Timeout: job.m_lTimeoutSeconds = static_cast<LONG>(number); break;
    case Field::TsaSelect: job.m_lTsaSelect = static_cast<LONG>(number); break;
    case Field::ParentWindow: job.m_dwParentWindow = number; break;
    case Field::Host: job.m_dwHostInterface = number; break;
    case Field::Certificate: job.m_certificate.MoveFrom(bytes); break;
    case Field::SignatureData: job.m_signatureData.MoveFrom(bytes); break;
    case Field::InputData: job.m_inputData.MoveFrom(bytes); break;
    case Field::Url: job.m_url.MoveFrom(bytes); break;
    case Field::InputFile: job.m_inputFile.MoveFrom(bytes); break;
    case Field::TokenContainer: job.m_tokenContainer.MoveFrom(bytes); break;
    // Not reached with the present table, where None goes with Ignore and Dispatch with Object,
    // and both return above. They are listed so that the switch names every field.
    case Field::None:
    case Field::Dispatch: break;
  }
  return QEM_S_OK;
}

}  // namespace

DWORD ForwardTspJob(CqemTspFrontJob& job, CqemModule& module) {
  // Freed before the first return, so that after a failed run GetData does not hand out the token
  // of an earlier one.
  job.m_token.Free();
  if (!module.m_bLoaded) return QEM_E_MODULE_INCOMPLETE;
  // The host interface is the one set on the job itself; a value given on handle 0 does not arrive
  // here.
  CqemTspRequest request(&module, job.m_dwHostInterface);
  request.m_lJobType = static_cast<LONG>(job.m_dwJobId);
  request.m_dwParentWindow = job.m_dwParentWindow;
  // The request gets pointers to the job's strings, not to copies, so the job must stay alive and
  // unchanged until Request returns.
  request.m_pUrl = &job.m_url;
  request.m_pSignatureData = &job.m_signatureData;
  request.m_pTokenContainer = &job.m_tokenContainer;
  request.m_pCertificate = &job.m_certificate;
  request.m_pInputData = &job.m_inputData;
  request.m_pInputFileName = &job.m_inputFile;
  request.m_lTspFormat = job.m_lTsaSelect;
  request.m_lTimeout = job.m_lTimeoutSeconds;
  request.m_bReadAfterEmptyAnswer = 1;
  return request.Request(job.m_token, 0);
}

namespace qem::tspfront {

DWORD Initialize(const CqemTspFrontKind& kind, tagSqemModuleInfo* pInfo) {
  // The state is fetched inside the lambda, so that its making on first use also runs under
  // RunExport.
  return qem::frame::RunExport(kind.logPrefix, "initialize", [&] {
    CqemTspModuleState& state = CqemTspModule();
    return qem::frame::Initialize(pInfo, state.Module(), state.Languages(), state.Options());
  });
}

DWORD SetJob(const CqemTspFrontKind& kind, const VARIANT& vJobType, LONG lReserved, LONG* phJob,
             LONG* plResult) {
  return qem::frame::RunExport(kind.logPrefix, "SetJob", [&] {
    const DWORD id = static_cast<DWORD>(vJobType.lVal);
    const bool accepted = id == QEMJOB_JOB_TIMESTAMPFILE || id == QEMJOB_JOB_GETTSP ||
                          (kind.acceptsCheckJob && id == QEMJOB_JOB_CHECKTSA);
    // All checks come before the job is made, so a refused call opens no job and leaves *phJob as
    // it was.
    if (vJobType.vt != VT_I4 || lReserved != 0 || !phJob || !accepted)
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    auto job = std::make_shared<CqemTspFrontJob>();
    // Set before the job enters the handle table, so a job found by its handle has its id.
    job->m_dwJobId = id;
    *phJob = qem::OpenModuleJob(std::move(job));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD DoJob(const CqemTspFrontKind& kind, LONG hJob, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kind.logPrefix, "DoJob", [&] {
    if (hJob == 0 || !plResult) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemTspFrontJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    job->m_dwFlags = static_cast<DWORD>(lFlags);
    // The result is kept in the job as well as reported; a second DoJob on the same handle runs
    // the job again with the items set so far.
    job->m_dwResult = kind.runJob(*job);
    return qem::frame::Store(plResult, job->m_dwResult);
  });
}

DWORD CloseJob(const CqemTspFrontKind& kind, LONG hJob, LONG* plResult) {
  return qem::frame::RunExport(kind.logPrefix, "CloseJob", [&] {
    // The outcome of the close is dropped, so handle 0, an unknown handle and a second close all
    // report success.
    if (hJob != 0) static_cast<void>(qem::CloseModuleJob<CqemTspFrontJob>(hJob));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD SetData(const CqemTspFrontKind& kind, LONG hJob, VARIANT& vDataId, VARIANT& vValue,
              LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kind.logPrefix, "SetData", [&] {
    DWORD id = 0;
    if (!plResult || lFlags != 0 || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    // Handle 0 means the module rather than a job, so it is dealt with before the search for a
    // job.
    if (hJob == 0) {
      DWORD number = 0;
      // The order matters: the value is converted only once the kind and the id are accepted, and
      // nothing is stored unless all three tests pass.
      if (!kind.acceptsCheckJob ||
          (id != QEMJOB_NP_HOST_INTERFACE && id != QEMJOB_NP_HOST_CERTMODULE) ||
          !qem::frame::Number(vValue, number))
        return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
      (id == QEMJOB_NP_HOST_INTERFACE ? Values().hostInterface : Values().certificateModule) =
          number;
      return qem::frame::Store(plResult, QEM_S_OK);
    }
    const auto job = qem::FindModuleJob<CqemTspFrontJob>(hJob);
    // An unknown handle is reported ahead of an unknown item id.
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    const Item* item = FindItem(id);
    return qem::frame::Store(plResult, item ? SetItem(*job, *item, vValue) : QEM_E_INVALID_PARAMETER);
  });
}

DWORD GetData(const CqemTspFrontKind& kind, LONG hJob, VARIANT& vDataId, LONG lFlags,
              VARIANT* pvValue, LONG* plResult) {
  return qem::frame::RunExport(kind.logPrefix, "GetData", [&] {
    DWORD id = 0;
    if (hJob == 0 || !pvValue || !plResult || lFlags != 0 || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemTspFrontJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    // Stays in force for any id the switch does not name.
    DWORD status = QEM_E_INVALID_PARAMETER;
    switch (id) {
      case QEMJOB_NP_HTTP_STATUS: status = qem::frame::AnswerI4(-1, pvValue); break;
      case QEMJOB_NP_JOB_DONE: status = qem::frame::AnswerBool(false, pvValue); break;
      case QEMJOB_NP_TIMESTAMP:
        // Without a token pvValue is not written, so the caller has to look at the status before
        // it reads the value.
        status = job->m_token.IsEmpty() ? 0 : qem::frame::AnswerBytes(job->m_token, pvValue);
        break;
      case QEMJOB_NP_MODULE_NAME: status = qem::frame::AnswerText(kind.moduleName, pvValue); break;
      default: break;
    }
    return qem::frame::Store(plResult, status);
  });
}

}  // namespace qem::tspfront
