// CqemRevocationModule: the binding of the revocation-list module that chain validation asks.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemModule;
class CqemTime;

// One per process, shared by all verifications and safe from several threads: the module serves
// one job at a time, so jobs run one after the other; binding and unbinding wait for a running
// job. Unbound until the host binds it: the kernel attaches the revocation-list module it loaded
// at start-up and detaches it before unloading it; a module attached that way is asked before
// one loaded here.
//
// A chain check started while a job of the module runs on the same thread (the module's OCSP
// request judges the responder's chain through the kernel) does not ask the module again: the
// module serves one job at a time, and it would wait for itself. Such a check reads the local
// lists, as without a module.
class CqemRevocationModule final {
 public:
  // What one revocation job of the module answered.
  struct Answer {
    CqemString ocspResponse;  // Base64 text of an OCSP response, or empty
    DWORD ocspStatus = 0;     // the status of GetData 0x80000110 (0x21002FFF: no check needed)
    CqemString listFile;      // full path of the revocation list to use for the issuer
    DWORD found = 0;          // 0x21000001 when listFile was answered, else 0
    // The settings switched the online checks (OCSP and list download) off for this
    // certificate: the list answered is only what the installation held already.
    bool localOnly = false;
    // The OCSP responder the module asked (empty when none) and, when its answer was not
    // taken, what it did (GetData 0x80000112: -1 no answer, 0 refused, 1 to 6 its status).
    CqemString ocspResponder;
    LONG ocspResponderStatus = -1;
  };

  static CqemRevocationModule& Instance();

  CqemRevocationModule();
  CqemRevocationModule(const CqemRevocationModule&) = delete;
  CqemRevocationModule& operator=(const CqemRevocationModule&) = delete;
  ~CqemRevocationModule();

  // Binds the module file (CqemModule::Load): its result; a bound module is unloaded first.
  DWORD Load(const char* path) noexcept;
  // finalize's status, or 0xE100FFF0 when nothing is bound.
  DWORD Unload() noexcept;
  // Asks the host's loaded module (not owned; it must stay loaded until Detach) from now on.
  // 0x21000001; 0xE100FFF0 when it is not loaded.
  DWORD Attach(CqemModule& module) noexcept;
  // Stops asking module when it is the one attached (waits for a running job).
  void Detach(const CqemModule& module) noexcept;
  // A module is bound and this thread is not inside one of its jobs.
  bool IsBound() const noexcept;

  // One revocation job for the certificate and its issuer: SetJob (VT_I4 0), SetData of the
  // check time (0x80000250, "YYYYMMDDhhmmssZ", only for a valid time), the certificate
  // (0x80000010) and the issuer (0x80000040) as Base64 without line breaks, the role path
  // (1, VT_I8); DoJob; GetData 0x80000110, 0x80000080, 0x80000112 and 0x80001030; CloseJob
  // once the job exists.
  // 0x21000001 when the job ran; 0xE100FFF0 when no module is bound or this thread is inside
  // one of its jobs; the failing SetJob's or DoJob's status otherwise. The answer holds what was delivered (empty on failure).
  DWORD Ask(const CqemTime* time, const CqemCertificate& certificate, const CqemCertificate& issuer,
            ULONGLONG rolePath, Answer& out) noexcept;

 private:
  mutable std::shared_mutex m_lock;  // the binding
  std::mutex m_jobLock;              // one job at a time
  CqemModule* Active() const noexcept;

  std::unique_ptr<CqemModule> m_module;
  CqemModule* m_attached = nullptr;  // the host's module, asked first
};
