// The road of qemP11 to the kernel: job objects of the job server, each job carrying the
// module's caller challenge, and the small job routines the Cryptoki functions share.
#pragma once

#include <string>

#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/suite/jobserver/job_interface.h"

namespace p11 {

// The module's own handle, which the job server's caller check asks for GetData.
HMODULE ModuleHandle() noexcept;
// The folder of the module file, with a trailing '/'.
std::string ModuleFolder();

// Creates a job object: Quillbox.Job, else Quillbox.Job1.
HRESULT CreateJobObject(platform::ComPtr<IqemJob>& out) noexcept;

// VARIANT helpers for job items.
platform::OwnedVariant TextVariant(std::string_view text);
std::string VariantText(const VARIANT& value);

// One job on one job object: Open (SetJob and the caller challenge), Put, Run, Get; the job is
// closed when the object goes (or by Close). Every step answers the kernel's status: 0x21000001
// on success, the step's status or a failed HRESULT otherwise.
class JobRun {
 public:
  JobRun() = default;
  // Uses an existing job object (the slot-event wait keeps one for its whole run).
  explicit JobRun(IqemJob* job) : m_job(job) {}
  ~JobRun();
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  // Creates the job object when there is none yet; false when none can be made.
  bool Create() noexcept;
  // SetJob, then the caller challenge; without attachChallenge the caller attaches it itself
  // (the authentication signature sets its session item first).
  DWORD Open(DWORD job, bool attachChallenge = true) noexcept;
  DWORD Challenge() noexcept;
  DWORD Put(DWORD id, const VARIANT& value) noexcept;
  DWORD PutNumber(DWORD id, LONG number) noexcept;
  DWORD PutText(DWORD id, std::string_view text) noexcept;
  DWORD Run(LONG flags) noexcept;
  DWORD Get(DWORD id, platform::OwnedVariant& out) noexcept;
  // The item as text (a number as its decimal form); empty on failure.
  DWORD GetText(DWORD id, std::string& out) noexcept;
  void Close() noexcept;

  IqemJob* Job() const noexcept { return m_job.Get(); }

 private:
  platform::ComPtr<IqemJob> m_job;
  bool m_open = false;
};

// Base64 (RFC 4648, no line breaks) and back; Decode answers false for text that is not Base64.
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string& out);
std::string HexText(std::string_view bytes);

// Names an APDU's command (first four hex characters, "logout" for an empty text) or a status
// word (last four); false for a code not in the table, whose name is then the code itself.
bool CommandNameOf(const std::string& text, std::string& name, bool command);

// One APDU (upper-case hex, or binary with apduIsBinary) to the card in the reader: a command not
// in the table is not sent (0). On success apdu holds the response as hex and response its
// bytes. Several APDUs joined by ';' go as one list job, response untouched.
DWORD DoJobTransmit(const VARIANT& reader, std::string& apdu, std::string& response,
                    bool apduIsBinary);
// The kernel verifies the PIN of that reference (its dialog or the reader's pad).
DWORD DoJobVerifyPin(const VARIANT& reader, std::string_view pinReference,
                     std::string_view pinName = {});

}  // namespace p11
