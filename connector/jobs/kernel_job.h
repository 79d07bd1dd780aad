// One kernel job through the job layer: opened on construction, closed on destruction. A step
// counts when the call returned no failure and stored a success.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

class CqemKernelJob {
 public:
  explicit CqemKernelJob(DWORD job);
  ~CqemKernelJob();
  CqemKernelJob(const CqemKernelJob&) = delete;
  CqemKernelJob& operator=(const CqemKernelJob&) = delete;

  bool IsOpen() const noexcept { return m_bOpen; }
  bool Put(DWORD id, const VARIANT& value);
  bool Put(DWORD id, const CqemString& text);
  bool Put(DWORD id, LONG number);
  // DoJob with an empty parameter (or an empty text one); the stored result into *stored.
  bool Run(LONG flags, LONG* stored = nullptr, bool textParameter = false);
  // The item's answer as received, or false.
  bool Read(DWORD id, platform::OwnedVariant& out);
  bool ReadText(DWORD id, CqemString& out);

 private:
  bool m_bOpen = false;
};
