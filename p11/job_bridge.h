// The road of qemP11 to the kernel: job objects of the job server, each job carrying the
// module's caller challenge, and the small job routines the Cryptoki functions share.
#pragma once

#include <string>

#include "p11/challenge/challenged_job.h"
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

// One job on one job object with this module's challenge (challenge/challenged_job.h).
class JobRun final : public CqemChallengedJob {
 public:
  JobRun() : CqemChallengedJob(ModuleHandle()) {}
  // Uses an existing job object (the slot-event wait keeps one for its whole run).
  explicit JobRun(IqemJob* job) : CqemChallengedJob(ModuleHandle(), job) {}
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
