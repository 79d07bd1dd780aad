// CqemP11Module: the module-wide state of the PKCS#11 token module qem0p11: the driver rows
// and reader entries built from qem0p11.ini, the reader jobs handed out, the token-operation
// inputs, the watch thread, and the token operations themselves.
//
// Job handles are entries of the process's handle table. Each reader job keeps the kernel's
// reader index and token handle it was given, and the token-operation inputs (data,
// certificate identifier, PIN) are kept per reader job, so one token's PIN never serves
// another's. PIN bytes are wiped when replaced, when the token goes, when the job closes and
// when the module stops; they are never traced.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/thread.h"
#include "modules/token/p11_library.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

// One library row: a driver section of qem0p11.ini, or one of its slot2 ... slot4 keys.
struct CqemP11Driver {
  std::shared_ptr<CqemP11Library> library;
  std::string path;     // as written in the .ini
  std::string slot;     // the section's slot value
  std::string binding;  // the slot description the row was made for, empty for any slot
};

// One published reader. The shared entry ("PKCS#11-Slot") changes its library and file as the
// watch thread finds tokens, so its fields are read and written under the module's entry lock.
struct CqemP11Reader {
  std::shared_ptr<CqemP11Library> library;
  std::string file;   // the library path, or "no file" for the shared entry
  std::string name;   // the reader name published to the host
  std::string bound;  // the slot description it is bound to, empty for any slot
  std::string pin;    // the driver's pin value (QEMJOB_NP_TOKEN_SETTING)
  std::string defaultDigest;
};

class CqemP11Job final : public platform::HandleObject {
 public:
  ~CqemP11Job() override;
  // Wipes the PIN and drops the other inputs.
  void ForgetInputs() noexcept;

  std::size_t m_entry = 0;
  std::string m_name;
  std::atomic<LONG> m_readerIndex{-1};
  std::atomic<DWORD> m_token{0};
  std::atomic<bool> m_hasToken{false};

  // Token-operation inputs, under the module's input lock.
  CqemString m_data, m_certId, m_pin, m_lastCertId;

  // A running certificate enumeration, under the module's call lock.
  std::shared_ptr<CqemP11Library> m_enumLibrary;
  CK_SESSION_HANDLE m_enumSession = 0;
  bool m_enumIdle = true;

  // The watch thread's present/absent state.
  bool m_watchPresent = false;
};

class CqemP11Module {
 public:
  CqemP11Module();
  ~CqemP11Module();

  bool IsInitialised() const noexcept { return m_initialised; }
  // Builds the drivers and readers from qem0p11.ini in the module folder; false when a
  // library's C_Initialize or C_GetInfo fails (everything is released again then).
  bool Initialise(const std::string& moduleFolder);
  // Stops the watch, closes the jobs (wiping their inputs) and releases the libraries.
  void Shutdown();

  // SetJob 0x4101: the job of the first entry without one; 0 when every entry has its job.
  DWORD OpenReader(LONG* job);
  std::shared_ptr<CqemP11Job> Find(LONG job);
  DWORD Close(LONG job);
  // The reader job that holds the token handle (the last one given it), or null.
  std::shared_ptr<CqemP11Job> FindToken(DWORD token);

  void SetWindow(HWND window) noexcept { m_window = window; }
  void SetHostInterface(DWORD token) noexcept { m_hostInterface = token; }

  DWORD StartWatch();
  DWORD StopWatch();

  // The token-operation inputs: 0x800010C1 data, 0x800010C2 certificate identifier, 0x800010C3
  // PIN.
  void SetInput(CqemP11Job& job, DWORD id, const CqemString& bytes);

  // The token operations (the GetData ids); value receives the bytes when there are any.
  DWORD VerifyPin(CqemP11Job& job);
  DWORD Sign(CqemP11Job& job, CqemString& value);
  DWORD Decipher(CqemP11Job& job, CqemString& value);
  DWORD SerialNumber(CqemP11Job& job, CqemString& value);
  DWORD NextCertificate(CqemP11Job& job, CqemString& value);
  DWORD LastCertificateId(CqemP11Job& job, CqemString& value);
  CqemP11Reader EntryOf(const CqemP11Job& job);

  std::mutex& CallLock() noexcept { return m_calls; }

 private:
  struct Found {
    CK_SLOT_ID slot = 0;
    LONG counter = 0;  // positive when a slot was accepted
  };

  Found FindTokenSlot(const CqemP11Library* library, const std::string& file,
                      const std::string& bound);
  Found FindTokenSlot(const CqemP11Reader& entry);
  bool KernelServesCard(const std::string& description);
  DWORD Watch(CqemThread& thread);
  void Post(const CqemP11Job& job, DWORD code);
  std::vector<std::shared_ptr<CqemP11Job>> Jobs();

  // Opens a session on the entry's token and logs in with the job's PIN: the result of the
  // login mapped (0x21000001 when logged in, session set).
  DWORD OpenAndLogin(const CqemP11Reader& entry, const CqemString& pin,
                     CK_SESSION_HANDLE& session);
  void LogoutAndClose(const CqemP11Library& library, CK_SESSION_HANDLE session);
  DWORD FindKey(const CqemP11Library& library, CK_SESSION_HANDLE session,
                const CqemString& certId, CK_OBJECT_HANDLE& key);
  DWORD PrivateKeyOperation(CqemP11Job& job, bool sign, CqemString& value);

  bool m_initialised = false;
  std::string m_iniFile;
  std::vector<CqemP11Driver> m_drivers;
  std::vector<CqemP11Reader> m_readers;
  long m_sharedIndex = -1;
  std::mutex m_entryLock;  // the shared entry's library and file

  std::mutex m_jobLock;  // the job list
  std::vector<std::pair<LONG, std::shared_ptr<CqemP11Job>>> m_jobs;
  std::mutex m_inputLock;  // every job's inputs
  std::mutex m_calls;      // SetData and GetData

  std::atomic<HWND> m_window{nullptr};
  std::atomic<DWORD> m_hostInterface{0};
  CqemThread m_thread;  // last: stopped before the members it reads
};
