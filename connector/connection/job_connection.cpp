// The job layer: registration check, job object, thread binding, filters and the caller nonce.
#include "connector/connection/job_connection.h"


#include <cstring>
#include <string_view>

#include "connector/connection/connector_ids.h"
#include "connector/connection/export.h"
#include "connector/connection/job_table.h"
#include "connector/connection/variant_text.h"
#include "core/base/byte_string.h"
#include "core/base/bytes_variant.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/guid.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/random.h"
#include "platform/os/registry.h"
#include "platform/os/thread.h"
#include "platform/suite/jobserver/job_interface.h"

using namespace qem::cnn;

namespace {

// Quillbox.Job and Quillbox.Job.1.
constexpr CLSID kClsidJob = {
    0x452F36D4, 0x4865, 0x474E, {0x92, 0x39, 0xC4, 0xBB, 0x55, 0x7A, 0x32, 0x30}};
// The registry spelling of kClsidJob. The registration check compares this text while object
// creation uses the binary form, so the two must change together.
constexpr const char* kJobClsidText = "{452F36D4-4865-474E-9239-C4BB557A3230}";
constexpr const char* kJob1ClsidText = "{0E9387AF-480E-4680-8EC4-03249DE10266}";
// The longest InprocServer32 path the check accepts, terminator included.
constexpr DWORD kServerPathLimit = 1023;

// While this is null, JobServerSetJob sends neither a nonce nor a module to the server.
HMODULE g_callerModule = nullptr;

// Status codes such as 0xE100FFF2 pass through LONG as negative numbers with the same bits;
// callers cast back to DWORD to compare. A null pointer means the caller does not want the status.
void StoreResult(LONG* plResult, DWORD result) noexcept {
  if (plResult) *plResult = static_cast<LONG>(result);
}

// The key's default value, read into value; false when the key does not open. *readable says
// whether the value could be read at all.
bool ReadDefault(const std::string& key, std::string& value, bool* readable) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  char buffer[kServerPathLimit + 1] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG read = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                     &size);
  RegCloseKey(h);
  *readable = read == ERROR_SUCCESS;
  // The size counts the bytes as stored, so the string keeps the terminating zero; KeyHasValue and
  // HasServerPath both count it. A value larger than the buffer makes the query fail and is
  // reported as not readable.
  if (*readable) value.assign(buffer, size);
  return true;
}

// The key opens and its default value, when readable, is the text (terminator included).
bool KeyHasValue(const std::string& key, const char* expected) {
  std::string value;
  bool readable = false;
  if (!ReadDefault(key, value, &readable)) return false;
  // An existing key whose value cannot be read counts as a match, so only a readable value that
  // differs is refused.
  if (!readable) return true;
  // The view takes in the terminator, since value has it too; without the + 1 a correct entry
  // would compare as different.
  const std::string_view want(expected, std::strlen(expected) + 1);
  return value == want;
}

// The server key has a readable default value shorter than the limit.
bool HasServerPath(const char* clsidText) {
  std::string value;
  bool readable = false;
  const std::string key = std::string("CLSID\\") + clsidText + "\\InprocServer32";
  // Stricter than KeyHasValue: an unreadable value fails here. Only the registered text is
  // examined; the file it names is not looked for.
  return ReadDefault(key, value, &readable) && readable && value.size() < kServerPathLimit;
}

// Follows the registry from name to class. For "Quillbox.Job", the CurVer key must hold
// "Quillbox.Job.1", the CLSID key of that versioned name must hold the class text, and the class
// must have a server path.
bool ChainRegistered(const char* progId, const char* clsidText) {
  const std::string id(progId);
  const std::string versioned = id + ".1";
  return KeyHasValue(id + "\\CurVer", versioned.c_str()) &&
         KeyHasValue(versioned + "\\CLSID", clsidText) && HasServerPath(clsidText);
}

bool IsRegistered() {
  // Once Quillbox.Job1 names its class, that chain alone decides.
  if (KeyHasValue("Quillbox.Job1\\CLSID", kJob1ClsidText))
    return ChainRegistered("Quillbox.Job1", kJob1ClsidText);
  return KeyHasValue("Quillbox.Job\\CLSID", kJobClsidText) &&
         ChainRegistered("Quillbox.Job", kJobClsidText);
}

// A wrapper's frame: usable connection first, exceptions as 0xE100FFFF, the result stored.
template <class Body>
DWORD RunWrapper(const char* name, LONG* plResult, Body&& body) noexcept {
  // Two values travel separately: the server's own return value becomes the function's result,
  // while the status goes to plResult. A call refused before reaching the server returns 0 and
  // gives its reason only through plResult.
  DWORD returned = 0;
  const DWORD result = qem::Guard(name, [&]() -> DWORD {
    // Connect returns at once on an existing connection, so IsUsable is what turns away a call
    // from a thread other than the one that connected.
    if (!CqemTheJobConnection().Connect() || !CqemTheJobConnection().IsUsable())
      return QEM_E_NO_JOB_SERVER;
    return body(returned);
  });
  // The body may have stored a return value before the exception cut it short, so that value is
  // dropped.
  if (result == QEM_E_EXCEPTION) returned = 0;
  StoreResult(plResult, result);
  return returned;
}

}  // namespace

CqemJobConnection::~CqemJobConnection() { Disconnect(); }

// Checks the registry before creating anything and changes no member until an object exists, so a
// failed attempt leaves the connection closed and the next call tries again.
bool CqemJobConnection::Connect() {
  if (m_bConnected) return true;
  if (!IsRegistered()) return false;
  const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
  IqemJob* job = nullptr;
  if (FAILED(CoCreateInstance(kClsidJob, nullptr, context, IID_IqemJob,
                              reinterpret_cast<void**>(&job))) ||
      !job) {
    // The second class is tried whichever registry chain passed the check. The pointer is reset
    // first because the failed attempt's output is not relied on.
    job = nullptr;
    if (FAILED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, context, IID_IqemJob,
                                reinterpret_cast<void**>(&job))))
      job = nullptr;
  }
  if (!job) return false;
  // Takes over the reference that creation returned; Disconnect gives it back. The thread recorded
  // next is the only one IsUsable accepts afterwards.
  m_job = job;
  m_dwOwnerThread = GetCurrentThreadId();
  m_bConnected = true;
  return true;
}

// Returns the object to its initial state and can be called repeatedly. The nonce goes with the
// connection, so the next one makes a fresh value, and an open job is forgotten as well.
void CqemJobConnection::Disconnect() noexcept {
  if (m_job) m_job->Release();
  m_job = nullptr;
  m_bConnected = false;
  m_dwOwnerThread = 0;
  m_nonce.clear();
  m_bNonceSet = false;
  EndJob();
}

bool CqemJobConnection::IsUsable() const noexcept {
  return m_bConnected && m_job && m_dwOwnerThread == GetCurrentThreadId();
}

bool CqemJobConnection::BeginJob(const VARIANT& jobId) noexcept {
  // Zero marks that no job is open, so it cannot serve as an id, and a second job is refused until
  // EndJob has run. Only a VT_I4 variant is accepted.
  if (m_dwJobId != 0 || jobId.vt != VT_I4 || jobId.lVal == 0) return false;
  m_dwJobId = static_cast<DWORD>(jobId.lVal);
  m_jobType = jobId.vt;
  return true;
}

void CqemJobConnection::EndJob() noexcept {
  m_dwJobId = 0;
  m_jobType = VT_I4;
}

// Twenty random bytes become 28 base64 characters: six full groups give 24 and the last two bytes
// another 4. The value is kept until Disconnect, so further jobs on the same connection reuse it.
bool CqemJobConnection::MakeSessionNonce() noexcept {
  if (m_bNonceSet) return true;
  BYTE random[20];
  if (!platform::FillRandom(random, sizeof random)) return false;
  CqemString bytes;
  CqemString text;
  if (bytes.SetBytes(random, sizeof random) != 1 || text.Base64Encode(bytes) != 1) return false;
  m_nonce.assign(text.GetText(), text.GetLength());
  m_bNonceSet = true;
  return true;
}

CqemJobConnection& CqemTheJobConnection() {
  static CqemJobConnection connection;
  return connection;
}

void CqemSetCallerModule(HMODULE module) noexcept { g_callerModule = module; }

HMODULE CqemCallerModule() noexcept { return g_callerModule; }

DWORD CqemAttachSessionCaller(IqemJob* job, HMODULE module) noexcept {
  return qem::Guard(__func__, [&]() -> DWORD {
    const std::string& text = CqemTheJobConnection().GetSessionNonce();
    LONG r = 0;
    VARIANT nonce;
    VariantInit(&nonce);
    CqemTextToVariant(text.c_str(), static_cast<DWORD>(text.size()), &nonce);
    const HRESULT set = job->SetData(platform::NumberVariant(QEMJOB_NP_CALLER_CHALLENGE), nonce, 0, &r);
    VariantClear(&nonce);
    // The module is sent only after the server has answered the nonce. Both calls write the same
    // r, so the returned status belongs to the last call made.
    if (CqemHostAnswered(set, r)) {
      VARIANT caller = platform::NumberVariant(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(module)));
      job->SetData(platform::NumberVariant(QEMJOB_NP_CALLER_MODULE), caller, 0, &r);
    }
    return static_cast<DWORD>(r);
  });
}

bool IsConnectorJob(DWORD jobId) noexcept {
  return CqemConnectorJobTakes(jobId, kCnnRoadServer);
}

bool IsSettableDataId(DWORD d, DWORD jobId) noexcept {
  // Comes before the job test, so such an item passes even when no job is open and the job id is
  // 0.
  if (d & kItemAnyJobBit) return true;
  if (!IsConnectorJob(jobId)) return false;
  // The exit job takes the session item and nothing else, so it must be decided before the line
  // that also admits the parent window.
  if (jobId == kJobExit) return d == QEMJOB_NP_JOB_SESSION;
  if (d == QEMJOB_NP_WNDPARENT || d == QEMJOB_NP_JOB_SESSION) return true;
  return CqemConnectorJobItem(jobId, d);
}

DWORD JobServerSetJob(VARIANT vJobId, LONG lFlags, LONG* plResult) {
  DWORD returned = 0;
  const DWORD result = qem::Guard(__func__, [&]() -> DWORD {
    CqemJobConnection& c = CqemTheJobConnection();
    if (!IsConnectorJob(static_cast<DWORD>(vJobId.lVal))) return QEM_E_NOT_INITIALIZED;
    // Does not go through RunWrapper because the job is claimed before connecting: a second SetJob
    // is refused here without touching the server.
    if (!c.BeginJob(vJobId)) return QEM_E_NO_JOB_SERVER;
    if (!c.Connect() || !c.IsUsable()) {
      // Gives the claimed id back; otherwise the next SetJob would be refused as if a job were
      // still open. The failure exit after the server's SetJob does the same for that reason.
      c.EndJob();
      return QEM_E_NO_JOB_SERVER;
    }
    LONG r = 0;
    returned = static_cast<DWORD>(c.GetJobObject()->SetJob(vJobId, lFlags, &r));
    if (CqemFailed(static_cast<DWORD>(r))) {
      c.EndJob();
      return static_cast<DWORD>(r);
    }
    // The nonce has to exist before the caller is attached, because the server reads it back
    // through the exported GetData. When this step runs, its status replaces the one from SetJob.
    if (g_callerModule && c.MakeSessionNonce())
      r = static_cast<LONG>(CqemAttachSessionCaller(c.GetJobObject(), g_callerModule));
    return static_cast<DWORD>(r);
  });
  StoreResult(plResult, result);
  return returned;
}

DWORD JobServerSetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return RunWrapper(__func__, plResult, [&](DWORD& returned) -> DWORD {
    CqemJobConnection& c = CqemTheJobConnection();
    const DWORD dataId = static_cast<DWORD>(vDataId.lVal);
    if (!IsSettableDataId(dataId, c.GetJobId())) return QEM_E_NOT_INITIALIZED;
    // Text input for this job must decode to exactly 36 bytes, which is 48 base64 characters. The
    // decoded copy serves only this check; the server receives the original variant. Input of
    // another variant type passes without a length check here.
    if (c.GetJobId() == QEMJOB_JOB_SIGNDIGEST_AUTH && dataId == QEMJOB_NP_INPUTDATA && vValue.vt == VT_BSTR) {
      CqemString text = CqemVariantText(vValue);
      CqemString bytes;
      if (bytes.Base64Decode(text) != 1 || bytes.GetLength() != kAuthDigestLength)
        return QEM_E_NOT_INITIALIZED;
    }
    LONG r = 0;
    returned = static_cast<DWORD>(c.GetJobObject()->SetData(vDataId, vValue, lFlags, &r));
    return static_cast<DWORD>(r);
  });
}

DWORD JobServerDoJob(VARIANT vParameter, LONG lFlags, LONG* plResult) {
  return RunWrapper(__func__, plResult, [&](DWORD& returned) -> DWORD {
    CqemJobConnection& c = CqemTheJobConnection();
    if (c.GetJobId() == 0) return QEM_E_NO_JOB_SERVER;
    // A negative value means bit 0x80000000 is set; jobs that the table lists under
    // kCnnRoadSigning may not be run with it.
    if (lFlags < 0 && CqemConnectorJobTakes(c.GetJobId(), kCnnRoadSigning)) return QEM_E_INVALID_PARAMETER;
    LONG r = 0;
    returned = static_cast<DWORD>(c.GetJobObject()->DoJob(vParameter, lFlags, &r));
    return static_cast<DWORD>(r);
  });
}

DWORD JobServerGetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return RunWrapper(__func__, plResult, [&](DWORD& returned) -> DWORD {
    CqemJobConnection& c = CqemTheJobConnection();
    // Answered here without asking the server: the caller receives the job object itself. AddRef
    // gives the variant its own reference, which VariantClear later releases, so the object
    // outlives a Disconnect. The caller's variant is cleared first and therefore must have been
    // initialized.
    if (static_cast<DWORD>(vDataId.lVal) == QEMJOB_NP_JOBINTERFACE) {
      if (!pvValue) return QEM_E_NULL_POINTER;
      VariantClear(pvValue);
      c.GetJobObject()->AddRef();
      pvValue->vt = VT_DISPATCH;
      pvValue->pdispVal = c.GetJobObject();
      return QEM_S_OK;
    }
    LONG r = 0;
    returned = static_cast<DWORD>(c.GetJobObject()->GetData(vDataId, lFlags, pvValue, &r));
    return static_cast<DWORD>(r);
  });
}

DWORD JobServerCloseJob(LONG lArgument, LONG* plResult) {
  return RunWrapper(__func__, plResult, [&](DWORD& returned) -> DWORD {
    CqemJobConnection& c = CqemTheJobConnection();
    LONG r = 0;
    returned = static_cast<DWORD>(c.GetJobObject()->CloseJob(lArgument, &r));
    // Local state is dropped whatever status the server gave, so the next SetJob creates a new
    // object and, if a caller module is set, a new nonce.
    c.EndJob();
    c.Disconnect();
    return static_cast<DWORD>(r);
  });
}

DWORD JobServerClearData(VARIANT vArgument, LONG lFlags, LONG* plResult) {
  return RunWrapper(__func__, plResult, [&](DWORD& returned) -> DWORD {
    // Needs a usable connection but no open job, unlike JobServerDoJob; like the other wrappers it
    // connects if necessary.
    LONG r = 0;
    returned = static_cast<DWORD>(
        CqemTheJobConnection().GetJobObject()->ClearData(vArgument, lFlags, &r));
    return static_cast<DWORD>(r);
  });
}

// The job server's caller check reads the nonce back through this export.
extern "C" QEM_CONNECTOR_API DWORD GetData(LONG, VARIANT vDataId, LONG, VARIANT* pvValue,
                                           LONG* plResult) {
  // Answers without connecting and without the thread check. The result stays 0 for another item,
  // for a null output, and while no nonce exists, which is the case before the first attached job
  // and after Disconnect.
  DWORD result = 0;
  const std::string& nonce = CqemTheJobConnection().GetSessionNonce();
  if (static_cast<DWORD>(vDataId.lVal) == QEMJOB_NP_CALLER_CHALLENGE && !nonce.empty() && pvValue) {
    VariantClear(pvValue);
    CqemTextToVariant(nonce.c_str(), static_cast<DWORD>(nonce.size()), pvValue);
    result = QEM_S_OK;
  }
  StoreResult(plResult, result);
  return result;
}
