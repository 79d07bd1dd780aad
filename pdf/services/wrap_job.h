// qem::pdf::CqemWrapIqemJob: the signing build's reduced job wrapper: numbered text properties
// of a job server's job object (Quillbox.Job1) read and written through IqemJob, nothing kept
// of its own. (The kernel's wrapper of that name is another class.)
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class IqemJob;

namespace qem::pdf {

class CqemWrapIqemJob {
 public:
  CqemWrapIqemJob() = default;
  CqemWrapIqemJob(const CqemWrapIqemJob&) = delete;
  CqemWrapIqemJob& operator=(const CqemWrapIqemJob&) = delete;
  // Releases the owned interface; the borrowed one is the lender's.
  virtual ~CqemWrapIqemJob();

  // The property as text (out emptied first): 0x21000001 for a VT_BSTR, 0xE100FFFC for another
  // type, the job object's own result (0 or below) when it has none, 0 for a failed call,
  // 0xE100FFF9 without an interface.
  DWORD GetString(DWORD id, CqemString& out);
  // Writes the text (flag bit 0: the bytes as base64 text without line breaks): the job
  // object's result, 0xE100FFFF for a failed call, 0xE100FFF9 without an interface.
  DWORD SetString(DWORD id, const CqemString& value, DWORD flags);

  IqemJob* borrowed = nullptr;
  IqemJob* owned = nullptr;

 private:
  IqemJob* Job() const { return owned ? owned : borrowed; }
};

}  // namespace qem::pdf
