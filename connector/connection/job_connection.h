// The connector's one road to the job server: one job object per process, one open job on it,
// created on and bound to one thread, with a session nonce the job server reads back through
// the connector's exported GetData.
//
// Every wrapper returns the job object's own return value when it reached the object, else 0,
// and stores a result code through its last argument when that is not null:
//   0xE100FFF1  job id not offered to callers, data id not settable for the open job, or a
//               job 0x200F digest that does not decode to 36 bytes;
//   0xE100FFF2  a job already open, job id 0 or not VT_I4, job server not registered or not
//               creatable, a call from another thread than the one that connected, DoJob
//               without an open job;
//   0xE100FFFC  negative flags on a signing job's DoJob;
//   0xE100FFFF  an exception inside a wrapper.
#pragma once

#include <string>

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class IqemJob;

class CqemJobConnection {
 public:
  CqemJobConnection() = default;
  CqemJobConnection(const CqemJobConnection&) = delete;
  CqemJobConnection& operator=(const CqemJobConnection&) = delete;
  ~CqemJobConnection();

  // True at once when connected; else checks the registration under HKEY_CLASSES_ROOT and
  // creates the job object (Quillbox.Job first, then Quillbox.Job1) and fixes the owner thread.
  bool Connect();
  // Releases the job object; no connection, no owner, no job, no nonce afterwards.
  void Disconnect() noexcept;
  // Connected, and called from the owner thread.
  bool IsUsable() const noexcept;

  // Records the job; false when one is open, the id is 0 or the type is not VT_I4.
  bool BeginJob(const VARIANT& jobId) noexcept;
  void EndJob() noexcept;
  DWORD GetJobId() const noexcept { return m_dwJobId; }

  // 20 random bytes as base64 (28 characters), once per connection. False when no random
  // bytes could be had.
  bool MakeSessionNonce() noexcept;
  const std::string& GetSessionNonce() const noexcept { return m_nonce; }

  IqemJob* GetJobObject() const noexcept { return m_job; }

 private:
  IqemJob* m_job = nullptr;
  bool m_bConnected = false;
  VARTYPE m_jobType = VT_I4;
  DWORD m_dwJobId = 0;
  DWORD m_dwOwnerThread = 0;
  std::string m_nonce;
  bool m_bNonceSet = false;
};

// The process's connection.
CqemJobConnection& CqemTheJobConnection();

// The module the job server may call back (its exported GetData); 0: no challenge is sent.
void CqemSetCallerModule(HMODULE module) noexcept;
HMODULE CqemCallerModule() noexcept;
// The caller check of a job just opened on job (the attach of a CqemJobServerCaller): the
// connection's session nonce (MakeSessionNonce first) as the challenge and, when the job took
// it, module as the one whose GetData answers it. The result the last item's job stored.
DWORD CqemAttachSessionCaller(IqemJob* job, HMODULE module) noexcept;

// Job ids the connector offers to its callers.
bool IsConnectorJob(DWORD jobId) noexcept;
// Data ids a caller may set for the job.
bool IsSettableDataId(DWORD dataId, DWORD jobId) noexcept;

DWORD JobServerSetJob(VARIANT vJobId, LONG lFlags, LONG* plResult);
DWORD JobServerSetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult);
DWORD JobServerDoJob(VARIANT vParameter, LONG lFlags, LONG* plResult);
DWORD JobServerGetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult);
DWORD JobServerCloseJob(LONG lArgument, LONG* plResult);
DWORD JobServerClearData(VARIANT vArgument, LONG lFlags, LONG* plResult);
