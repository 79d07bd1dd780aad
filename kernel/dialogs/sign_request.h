// CqemSignRequest: what the signature request dialogs show and write back, without a screen:
// the asking application, the card, reader, PIN and certificate of the signing key, and the
// three signature options (time stamp, OCSP answer, attribute certificates).
#pragma once

#include <functional>

#include <QString>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "kernel/base/data_job_ids.h"
#include "platform/os/types.h"
#include "platform/contract/result_codes.h"

class CqemSignerCard;
struct CqemSignChoice;
class CqemWrapIqemJob;

// The request dialogs answer QEM_S_PIN_PAD when the short dialog signed already.

// Job items the request dialogs read.
using qem::data_jobs::QEMJOB_NP_CALLER_TEXT;
inline constexpr DWORD QEMJOB_NP_CALLER_ADDITION = 0xF0030004u;
inline constexpr DWORD QEMJOB_NP_CALLER_TITLE = 0xF0030005u;

// The request's "Daten" field for a data file: the name the job's caller gave the data, else
// the file's path; a status text (no file path) stands as it is.
QString CqemShownDataName(CqemWrapIqemJob* job, const CqemString& file, const QString& field);

// Where the request reads its surroundings; the defaults are the kernel's.
struct CqemSignRequestSources {
  CqemSignerCard* cards = nullptr;  // null: the kernel's card list
  // The signing road's record (not owned): its container, key and format are shown instead of
  // being read from the job or looked up again, and WriteFormat writes the boxes' format into
  // it as into the job.
  CqemSignChoice* choice = nullptr;
  // Option 0x00010001 and its usage flags: the options client's answer (null: the kernel's).
  std::function<DWORD(DWORD id, DWORD& value, DWORD& usage)> readOption;
  int timeStampModule = -1;          // -1: the kernel's time-stamp front decides; 0 none; 1 one
  const char* attributeFolder = nullptr;  // null: the attribute-certificate folder (option 51)
  int pinPadFirst = -1;  // the short dialog's PIN-pad shortcut; -1: option 36 bit 0 decides
  // Whether the time-stamp front offers a time stamp now, and whether the OCSP front can give
  // an answer for the certificate. Null: the kernel's fronts are asked (their preparation
  // jobs); a front that is not loaded reports nothing, so the box stays as the flags say.
  std::function<bool(CqemWrapIqemJob* job)> timeStampService;
  std::function<bool(CqemWrapIqemJob* job, const CqemCertificate& certificate)> ocspAnswer;
};

// Option 0x00010001 as the requests read it when their sources name no reader (the kernel's
// confirmation among them); null restores the kernel's options client. A test's hook, as the
// data jobs' card is.
using CqemSignRequestOptionReader = std::function<DWORD(DWORD id, DWORD& value, DWORD& usage)>;
void CqemSetSignRequestOptionReader(CqemSignRequestOptionReader reader);

class CqemSignRequest final {
 public:
  // Reads everything from the job, or from the sources' record what it holds (the job may be
  // null: nothing is read, no options either).
  void Load(CqemWrapIqemJob* job, const CqemSignRequestSources& sources = {});

  // The format with bits 31, 30 and 29 set or cleared as the boxes are ticked.
  static DWORD ApplyBoxes(DWORD format, bool timeStamp, bool ocsp, bool attributeCerts) noexcept;
  // ApplyBoxes on the loaded format, written to the job's QEMJOB_NP_SIGNATUREFORMAT (and to
  // the sources' choice): the write's result (0x21000001 without a job).
  DWORD WriteFormat(CqemWrapIqemJob* job, bool timeStamp, bool ocsp, bool attributeCerts) const;

  // "Anwendung": title, " (" addition ")" (or the addition alone), and the caller's text.
  CqemString m_strApplication, m_strApplicationText;
  // The card of QEMJOB_NP_TOKEN_CONTAINER: its name, description, reader and the key's PIN.
  bool m_bCardFound = false;
  CqemString m_strContainer;
  CqemString m_strCardName, m_strCardText, m_strReader, m_strPin;
  // The signing key's certificate and its line: subject (issuer, serial).
  bool m_bHasCertificate = false;
  CqemCertificate m_certificate;
  CqemString m_strCertificate;

  // The format the dialogs start from: the job's, else option 0x00010001, else 0.
  DWORD m_dwFormat = 0;
  DWORD m_dwUsage = 0;  // the option's usage flags; bit 0: the user may change the options
  DWORD m_dwKeyDefaultDigest = 0;  // the signing key's default digest (0 none or no key)
  bool m_bTimeStamp = false, m_bOcsp = false, m_bAttributeCerts = false;  // ticked
  bool m_bTimeStampShown = false;
  bool m_bTimeStampEnabled = false, m_bOcspEnabled = false, m_bAttributeCertsEnabled = false;

 private:
  void LoadCard(const CqemSignRequestSources& sources);
  CqemSignChoice* m_pChoice = nullptr;
  void LoadOptions(CqemWrapIqemJob& job, const CqemSignRequestSources& sources);
};
