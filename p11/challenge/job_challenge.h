// CqemJobChallenge: the caller challenge that goes with every job this module opens.
//
// The job server checks a job's caller by asking the module named in the job (item 0x9003000A,
// its module handle) for the challenge the job carries (item 0x90030009, 20 random bytes as
// Base64 text). The module answers through its exported GetData; every answer draws a fresh
// challenge, so a value read once is never handed out again. One process-wide object, shared by
// every module of the suite that opens jobs this way.
#pragma once

#include <array>
#include <mutex>
#include <string>

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"

class CqemJobChallenge {
 public:
  static constexpr DWORD kLength = 20;

  CqemJobChallenge() = default;
  virtual ~CqemJobChallenge() = default;
  CqemJobChallenge(const CqemJobChallenge&) = delete;
  CqemJobChallenge& operator=(const CqemJobChallenge&) = delete;

  // Fills the challenge from the kernel's random source: 0x21000001, 0xE100FFFF when it fails
  // (the old value is kept).
  DWORD DrawChallenge() noexcept;
  // Draws a challenge and sets it (Base64, VT_BSTR) and then the module handle (VT_I4) on the
  // open job. 0xE100FFFC for a null job or module; else the draw's result: the job goes on
  // whatever the two SetData calls answer.
  DWORD AttachChallenge(IqemJob* job, HMODULE module) noexcept;
  // The current challenge as Base64 text into *out (VT_BSTR, the caller frees it), then a fresh
  // draw. 0xE100FFFC for a null out; a VariantClear failure is answered and *out kept.
  DWORD AnswerChallenge(VARIANT* out) noexcept;
  // The current challenge's Base64 text (28 characters).
  std::string Text() const;

 private:
  mutable std::mutex m_lock;
  std::array<BYTE, kLength> m_challenge{};
};

// The process-wide challenge object.
CqemJobChallenge& CqemTheJobChallenge();

// What an exported GetData answers: for id 0x90030009 the challenge (AnswerChallenge), for any
// other id 0 with pvValue untouched; the result also goes to *plResult when given.
DWORD CqemAnswerCallerQuery(VARIANT vDataId, VARIANT* pvValue, LONG* plResult) noexcept;
