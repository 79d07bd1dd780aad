// CqemWrapIqemJob: the kernel's view of one job, through a job object's IqemJob or on its own items.
//
// Built around a job object, it reads and writes the object's numbered items (data ids always
// as VT_I4, flags 0). Built without one, it is the kernel job object behind a job handle and
// keeps the items itself: the workers read a job the same way whichever road it came by.
// Used on the kernel's thread only.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/base/data_item_list.h"
#include "core/config/module.h"
#include "kernel/base/job_item_copy.h"
#include "platform/os/types.h"

class CqemJobWriteBatch;
class IqemJob;

class CqemWrapIqemJob {
 public:
  // A kernel job object: no interface, job id 0, flags 0.
  CqemWrapIqemJob() noexcept = default;
  // Around a job object whose reference the caller holds (and releases) itself.
  explicit CqemWrapIqemJob(IqemJob* job) noexcept : m_pJob(job) {}
  // Unloads an extension module bound for the job (finalize, then its library reference is
  // released), frees the items and texts; never releases the interface.
  ~CqemWrapIqemJob();
  CqemWrapIqemJob(const CqemWrapIqemJob&) = delete;
  CqemWrapIqemJob& operator=(const CqemWrapIqemJob&) = delete;

  // The item as text (out emptied first): present VT_BSTR 0x21000001; present, another type
  // 0xE100FFFC; absent: the job object's status (0 when the call itself fails, or without an
  // interface when no item has the id).
  DWORD GetString(DWORD id, CqemString& out);
  // The item as a number (out 0 first): 0x21000001 with a number (NumberOf: integers, and
  // texts that read as one); 0xE100FFFC for an item that holds no number; absent as GetString.
  DWORD GetNumber(DWORD id, LONG& out);
  // Writes a text item; flag bit 0 stores the bytes as base64 text. With an interface: the
  // job object's status (0xE100FFFF for a failed call); without: 0x21000001 (0xE100FFFA).
  DWORD SetString(DWORD id, const CqemString& text, DWORD flags);
  // Writes a VT_I4 item. With an interface as SetString; without: 0 (0xE100FFFA).
  DWORD SetNumber(DWORD id, LONG value);
  // Item 0xF000000F, else 0x80001060, as a 32-bit word (0 when the first present one holds no
  // number, or neither is present); without an interface m_lFlags.
  DWORD GetFlags();
  // Item 0x80001020 when present and not 0, else the kernel-wide default parent window, which
  // nothing sets (0).
  DWORD GetParentWindow();
  // Item 0x80000003, or 0x80000002 when 0x80000003 is absent; when that gives no text, the
  // product caption ("Varentek Quillbox" unless the design object names another). A copy of
  // its own, whatever its length.
  CqemString GetCaption();

  // Kernel job objects: appends an item (a copy of value; a copy that fails is kept as
  // VT_ERROR with the failure's code). 0x21000001, or 0xE100FFFA (list unchanged).
  DWORD AddItem(DWORD id, const VARIANT& value);
  // The first item with the id (the one set first), or null.
  const CqemDataItem* FindItem(DWORD id) const noexcept;
  // Drops the copy of the job object's items (job_item_copy.h): call it once the job object
  // itself went to a component that may have written into it; the next read asks again.
  void ForgetItemCopy() noexcept;
  // Whether reads come from a copy of the job object's items now.
  bool HasItemCopy() const noexcept { return m_pCopy != nullptr; }

  IqemJob* m_pJob = nullptr;
  DWORD m_dwJobId = 0;
  CqemDataItemList m_props;
  std::unique_ptr<CqemModule> m_pExtModule;  // jobs 0x9000 to 0x9FFF
  LONG m_lFlags = 0;
  // Texts and numbers of data ids 1 to 5; index 0 is unused so that the id is the index.
  CqemString m_strIn[6];
  CqemString m_strOut[6];
  LONG m_lNum[6] = {};
  // The batch collecting this job's writes to its job object, while one lives (job_write_batch.h).
  CqemJobWriteBatch* m_pBatch = nullptr;
  // Set while a CqemJobItemCopyScope lives: reads come from one copy of the job object's items.
  bool m_bKeepCopy = false;

 private:
  // The job object's items read in one call, asked on the first read while m_bKeepCopy is set;
  // null when not yet asked or when the object has no copy property (m_bCopyAsked tells which).
  std::unique_ptr<CqemJobItemCopy> m_pCopy;
  bool m_bCopyAsked = false;

  // The job object's item into value (cleared by the caller): true when present; else status
  // holds the job's status, or 0 when the call failed.
  bool Read(DWORD id, VARIANT& value, DWORD& status);
  DWORD Write(DWORD id, VARIANT& value);
};
