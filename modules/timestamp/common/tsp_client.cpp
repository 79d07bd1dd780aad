// The exports of the time-stamp clients: entry checks, the job's items and its answers.
#include "modules/timestamp/common/tsp_client.h"

#include <algorithm>
#include <iterator>

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_exchange.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "modules/timestamp/common/tsp_settings.h"

namespace qem::tsp {

namespace {

constexpr const char* kPrefix = "TSP";

enum class Kind { Number, Bytes, Text, Abort };
enum class Field {
  Abort, Timeout, Certificate, Url, SignatureData, ParentWindow, InputFile, InputData, Host
};

struct Item {
  DWORD id;
  Kind kind;
  Field field;
  bool basicOnly;  // an item of qem4TSPup alone
};

// Sorted by id (checked below); ids not listed are accepted and ignored.
constexpr Item kItems[] = {
    {QEMJOB_NP_ABORT, Kind::Abort, Field::Abort, false},
    {QEMJOB_NP_TIMEOUT_SHORT, Kind::Number, Field::Timeout, false},
    {QEMJOB_NP_CERTIFICATE, Kind::Bytes, Field::Certificate, true},
    {QEMJOB_NP_URL, Kind::Text, Field::Url, false},
    {QEMJOB_NP_SIGNATUREDATA, Kind::Bytes, Field::SignatureData, true},
    {QEMJOB_NP_TIMEOUT, Kind::Number, Field::Timeout, false},
    {QEMJOB_NP_WNDPARENT, Kind::Number, Field::ParentWindow, false},
    {QEMJOB_NP_INPUTFILENAME, Kind::Text, Field::InputFile, false},
    {QEMJOB_NP_INPUTDATA, Kind::Bytes, Field::InputData, false},
    {QEMJOB_NP_HOST_INTERFACE, Kind::Number, Field::Host, false},
};
constexpr bool Sorted() {
  for (std::size_t i = 1; i < std::size(kItems); ++i)
    if (kItems[i - 1].id >= kItems[i].id) return false;
  return true;
}
static_assert(Sorted(), "kItems must be sorted by id");

const Item* FindItem(DWORD id, bool basic) {
  const auto* it = std::lower_bound(std::begin(kItems), std::end(kItems), id,
                                    [](const Item& item, DWORD key) { return item.id < key; });
  if (it == std::end(kItems) || it->id != id || (it->basicOnly && !basic)) return nullptr;
  return it;
}

std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

DWORD SetItem(CqemTspJob& job, const Item& item, VARIANT& value) {
  DWORD number = 0;
  CqemString bytes;
  switch (item.kind) {
    case Kind::Abort:
      InterruptTSP(job);
      return QEM_S_OK;
    case Kind::Number:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      break;
    case Kind::Bytes:
      if (!qem::frame::Bytes(value, bytes)) return QEM_E_INVALID_PARAMETER;
      break;
    case Kind::Text:
      if (!qem::frame::Text(value, bytes)) return QEM_E_INVALID_PARAMETER;
      break;
  }
  switch (item.field) {
    case Field::Timeout: job.m_dwTimeoutSeconds = number; break;
    case Field::ParentWindow: job.m_dwParentWindow = number; break;
    case Field::Host: job.m_dwHostInterface = number; break;
    case Field::Certificate: job.m_certificate.MoveFrom(bytes); break;
    case Field::SignatureData: job.m_signatureData.MoveFrom(bytes); break;
    case Field::InputData: job.m_inputData.MoveFrom(bytes); break;
    case Field::Url: job.m_url = Str(bytes); break;
    case Field::InputFile: job.m_inputFile = Str(bytes); break;
    case Field::Abort: break;
  }
  return QEM_S_OK;
}

// "Basic " and the Base64 text of user:password, from the TSA's section; empty when both are.
std::string Authorization(const std::string& url) {
  const CqemTspSettings settings(CqemTspModule().Folder());
  const std::string user = settings.Read(url, "Username");
  std::string password = settings.ReadSecret(url, "Password");
  if (user.empty() && password.empty()) return {};
  CqemString plain((user + ":" + password).c_str());
  std::fill(password.begin(), password.end(), '\0');
  CqemString encoded;
  static_cast<void>(encoded.Base64Encode(plain));
  plain.Wipe();
  return "Basic " + Str(encoded);
}

}  // namespace

DWORD Initialize(tagSqemModuleInfo* pInfo) {
  return qem::frame::RunExport(kPrefix, "initialize", [&] {
    CqemTspModuleState& state = CqemTspModule();
    return qem::frame::Initialize(pInfo, state.Module(), state.Languages(), state.Options());
  });
}

DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetJob", [&] {
    if (vJobType.vt != VT_I4 || lReserved != 0 || !phJob ||
        (static_cast<DWORD>(vJobType.lVal) != QEMJOB_JOB_TIMESTAMPFILE &&
         static_cast<DWORD>(vJobType.lVal) != QEMJOB_JOB_GETTSP))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    auto job = std::make_shared<CqemTspJob>();
    job->m_dwJobId = static_cast<DWORD>(vJobType.lVal);
    *phJob = qem::OpenModuleJob(std::move(job));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD DoJob(const CqemTspClientKind& kind, LONG hJob, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "DoJob", [&] {
    if (hJob == 0 || !plResult) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemTspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    job->m_dwFlags = static_cast<DWORD>(lFlags);
    CqemTspModuleState& state = CqemTspModule();
    job->m_authorization.clear();
    if (kind.basicAuthentication && !job->m_url.empty())
      job->m_authorization = Authorization(job->m_url);
    CqemTspCall call;
    call.moduleFolder = state.Folder();
    call.options = &state.Options();
    return qem::frame::Store(plResult, GetTimeStamp(*job, call));
  });
}

DWORD CloseJob(LONG hJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "CloseJob", [&] {
    if (hJob != 0) {
      if (const auto job = qem::FindModuleJob<CqemTspJob>(hJob)) InterruptTSP(*job);
      static_cast<void>(qem::CloseModuleJob<CqemTspJob>(hJob));
    }
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD SetData(const CqemTspClientKind& kind, LONG hJob, VARIANT& vDataId, VARIANT& vValue,
              LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetData", [&] {
    DWORD id = 0;
    if (!plResult || lFlags != 0 || !qem::frame::DataId(vDataId, id) || hJob == 0)
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemTspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    const Item* item = FindItem(id, kind.basicAuthentication);
    return qem::frame::Store(plResult, item ? SetItem(*job, *item, vValue) : QEM_S_OK);
  });
}

DWORD GetData(const CqemTspClientKind& kind, LONG hJob, VARIANT& vDataId, LONG lFlags,
              VARIANT* pvValue, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "GetData", [&] {
    DWORD id = 0;
    if (hJob == 0 || !pvValue || !plResult || lFlags != 0 || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemTspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    DWORD status = QEM_E_INVALID_PARAMETER;
    switch (id) {
      case QEMJOB_NP_HTTP_STATUS: status = qem::frame::AnswerI4(job->m_lHttpStatus, pvValue); break;
      case QEMJOB_NP_JOB_DONE: status = qem::frame::AnswerBool(job->m_bDone, pvValue); break;
      case QEMJOB_NP_TIMESTAMP:
        if (!job->m_response.empty()) {
          CqemString token;
          if (!CqemSucceeded(token.SetBytes(job->m_response.data(),
                                            static_cast<DWORD>(job->m_response.size()))))
            status = QEM_E_MEMORY;
          else
            status = qem::frame::AnswerBytes(token, pvValue);
        }
        break;
      case QEMJOB_NP_MODULE_NAME: status = qem::frame::AnswerText(kind.moduleName, pvValue); break;
      default: break;
    }
    return qem::frame::Store(plResult, status);
  });
}

}  // namespace qem::tsp
