// CqemDataJob and CqemFileJob: the short-lived workflow objects the dispatcher builds for the
// signing, digest and file jobs (one per call, on its stack).
//
// Run brackets the worker of the object's kind with the kernel's busy state and, for the
// long-running file kinds, with the tray's information window; every exception out of a worker
// becomes 0xE100FFFF. The worker runs with a CqemFileDigestMemo of its own, so its steps read
// a document once for all the digests of it they ask for. The workers come with their own files; a kind of the table whose worker
// is not built yet answers 0xE100FFF0 like a kind outside the table.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemBusyGuard;
class CqemSEM;
struct CqemSignChoice;
class CqemWrapIqemJob;

class CqemWorkflowJob {
 public:
  virtual ~CqemWorkflowJob() = default;
  CqemWorkflowJob(const CqemWorkflowJob&) = delete;
  CqemWorkflowJob& operator=(const CqemWorkflowJob&) = delete;

  // 0xE100F000 at once while the kernel stops (nothing read from the job); 0xE100FFFC for a
  // null job; 0xE100FFF0 for a kind outside the table; 0xE100FFFF when the worker throws (the
  // busy state is left, the information window stays); else the worker's result unchanged.
  virtual DWORD Run(CqemWrapIqemJob* job) = 0;

  DWORD m_dwClassTag;      // 5 data job, 2 file job
  DWORD m_dwState = 0;     // bit 0: this object entered the busy state
  DWORD m_dwDoJobFlags = 0;  // the DoJob flags, stored by the dispatcher before Run
  DWORD m_dwKind;

 protected:
  CqemWorkflowJob(DWORD classTag, DWORD kind, CqemSEM& kernel) noexcept
      : m_dwClassTag(classTag), m_dwKind(kind), m_kernel(kernel) {}

  // The worker of the kind; exceptions pass to Run. Test frames replace it.
  virtual DWORD RunKind(CqemWrapIqemJob& job) = 0;
  // Run's frame; trayText 0: no information window.
  DWORD RunFramed(CqemWrapIqemJob* job, bool knownKind, LONG trayText);

  CqemSEM& m_kernel;
  CqemBusyGuard* m_pBusy = nullptr;  // Run's guard while the worker runs
};

class CqemDataJob : public CqemWorkflowJob {
 public:
  explicit CqemDataJob(DWORD kind, CqemSEM& kernel);
  DWORD Run(CqemWrapIqemJob* job) override;

  // The workers of kinds 0 to 4.
  DWORD DigestData(CqemWrapIqemJob& job);
  DWORD SignData(CqemWrapIqemJob& job);
  DWORD SignDigest(CqemWrapIqemJob& job);
  DWORD SigGSignature(CqemWrapIqemJob& job);
  DWORD ShowData(CqemWrapIqemJob& job);

 protected:
  DWORD RunKind(CqemWrapIqemJob& job) override;
};

class CqemFileJob : public CqemWorkflowJob {
 public:
  explicit CqemFileJob(DWORD kind, CqemSEM& kernel);
  DWORD Run(CqemWrapIqemJob* job) override;

  // The workers of kinds 0 to 6, 8, 9 and 11 to 15.
  DWORD AttachData(CqemWrapIqemJob& job);
  DWORD DoDetachData(CqemWrapIqemJob& job);
  DWORD DigestFile(CqemWrapIqemJob& job);
  DWORD IdentifyFile(CqemWrapIqemJob& job);
  DWORD SignFile(CqemWrapIqemJob& job);
  DWORD TimestampFile(CqemWrapIqemJob& job);
  DWORD EnvelopeFile(CqemWrapIqemJob& job);
  DWORD DevelopeFile(CqemWrapIqemJob& job);
  DWORD SignAndEnvelope(CqemWrapIqemJob& job);
  DWORD BankingSignature(CqemWrapIqemJob& job);
  DWORD BankingAuthenticate(CqemWrapIqemJob& job);
  DWORD SeccosOpen(CqemWrapIqemJob& job);
  DWORD SeccosClose(CqemWrapIqemJob& job);
  DWORD SeccosState(CqemWrapIqemJob& job);
  DWORD SignBatchXML(CqemWrapIqemJob& job);
  // The XML road of SignFile (signature format bits 8 to 15 equal to 1), with the record the
  // road has settled so far (its format and shown document); the confirmation's key joins it.
  DWORD SignFileXML(CqemWrapIqemJob& job, CqemSignChoice& choice);

  // File kind and flags 0, the three names emptied.
  void Reset() noexcept;
  // QEMJOB_NP_INPUTFILENAME, else data item 1, without its quotes (a text that starts with '"'
  // loses its first and last character) into the input name: 0x21000001 when the name is not
  // empty and the file opens for reading, else 0xE100FFFC.
  DWORD ReadInputFile(CqemWrapIqemJob& job);
  // ReadInputFile, then QEMJOB_NP_FILETYPE; absent or 0: the document component's answer to
  // job 0x1200 when it is bound and positive, else 0. Low 16 bits the file kind, high 16 bits
  // (in place) the file flags. 0x21000001, or 0xE100FFFC when the input step fails.
  DWORD ReadFileType(CqemWrapIqemJob& job);
  // QEMJOB_NP_FLAGS into flags (0 when absent): the wrapper's result.
  DWORD ReadFlags(CqemWrapIqemJob& job, LONG& flags);
  // QEMJOB_NP_OUTPUTFILENAME with the quote rule: 0x21000001, or 0xE100FFFC when absent.
  DWORD ReadOutputFile(CqemWrapIqemJob& job);
  // Leaves the busy state when this object entered it, then stops the kernel with the alert
  // broadcast: 0xE100F000.
  DWORD AbortKernel() noexcept;

  // The information window's text of a kind (0: none); kind 6 only while no XML job runs.
  LONG TrayTextOf(DWORD kind) const noexcept;

  DWORD m_dwFileKind = 0;
  DWORD m_dwFileFlags = 0;  // 0x40000000: the signature lies in a separate file
  CqemString m_strInputFile;
  CqemString m_strSignatureFile;
  CqemString m_strOutputFile;

 protected:
  DWORD RunKind(CqemWrapIqemJob& job) override;
};

// The document component's file type of a file (job 0x1200 with the name as a wide-string
// VARIANT and flags 0x40000000): its answer when positive, else 0 (also when it is not bound).
DWORD CqemDocumentFileType(const CqemString& fileName);
