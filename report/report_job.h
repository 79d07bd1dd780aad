// CqemReportJob: the record behind one report job handle, and the caller's job object as the
// protocol builder reads and writes it.
#pragma once

#include <optional>

#include "core/base/byte_string.h"
#include "core/cms/cms_file.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/ole_types.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"
#include "report/report_source.h"


// The caller's job object: a job interface of its own (0xF0030000), or the kernel's job
// wrapper reached through the token of 0x80008002 (its interface, else its own items).
class CqemReportJobObject {
 public:
  bool IsPresent() const noexcept { return m_interface || m_kernelJob.items; }
  // The property into value (cleared first), as the job interface's GetData answers: the
  // HRESULT, and the job's result in result. Without an object E_POINTER.
  HRESULT Get(DWORD id, VARIANT& value, LONG& result) const;
  // A property read that counts: HRESULT not negative, result at least 1, the type wanted.
  bool Read(DWORD id, VARTYPE type, VARIANT& value) const;
  // A text property (VT_BSTR) as ANSI: true when read; out unchanged otherwise.
  bool ReadText(DWORD id, CqemString& out) const;
  // Any-typed property read as a 32-bit number (VT_EMPTY does not count): true when read.
  bool ReadNumber(DWORD id, LONG& out) const;
  // Writes a text property (VT_BSTR, flags 0); the answer is not examined.
  void WriteText(DWORD id, const CqemString& text) const;

  platform::ComPtr<IqemJob> m_interface;
  CqemReportJobSource m_kernelJob;  // the kernel's job wrapper (items null without one)
};

class CqemReportJob final : public platform::HandleObject {
 public:
  CqemReportJob() = default;

  // The item text of one of the nine item ids; null for another id.
  CqemString* Item(DWORD id) noexcept;

  DWORD m_dwJobType = 0;
  CqemReportJobObject m_job;         // the job interface (0x80008002, 0xF0030000)
  LONG m_lJobObjectToken = 0;        // 0x80008002 as given
  CqemString m_protocolXml;          // 0x8000800F, followed by the end mark
  CqemString m_reportFile;           // 0x80008282
  CqemString m_items[9];             // 0x80008100 ... 0x80008190
  CqemCmsFile m_signatureObject;     // the signature file of item 0x80008180
  DWORD m_dwStatus = 0xE100FFFFu;    // overall verification status of the source
  DWORD m_dwSignerCount = 0;
  // 0x80008003: the kernel's verified CMS object.
  std::optional<CqemReportSignerSource> m_signatureResult;
  bool m_bXmlResult = false;                 // 0x80008004: the kernel verified an XML signature
};
