// The signature request's contents, read from the job, the card list and the options.
#include "kernel/dialogs/sign_request.h"

#include <utility>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/config/ocsp_request.h"
#include "core/config/options_client.h"
#include "core/config/tsp_request.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/signing_ids.h"

namespace {

constexpr DWORD kFormatFixed = 0x00010000u;  // time stamp and online status not offered
constexpr DWORD kFormatXml = 0x00000100u;    // attribute certificates not offered
constexpr DWORD kUsageUserMayChange = 0x1u;

CqemString Text(CqemWrapIqemJob& job, DWORD id) {
  CqemString text;
  if (!CqemSucceeded(job.GetString(id, text))) text.SetText("");
  return text;
}

CqemString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  if (!CqemSucceeded(certificate.BuildStatusText(kind, text))) text.SetText("");
  return text;
}

// The PIN the key is used with: the first of the card's PINs the key names, by its shown name.
CqemString KeyPin(const CqemCardEntry& card, const CqemCardKeyEntry& key) {
  for (DWORD i = 0; i < card.m_pins.GetCount(); ++i) {
    const CqemPinEntry& pin = *card.m_pins.GetAt(i);
    if (pin.m_strName.IsEmpty() || key.m_strFirstUsePins.Find(pin.m_strName.GetText()) < 0)
      continue;
    return pin.m_strDisplayName.IsEmpty() ? pin.m_strName : pin.m_strDisplayName;
  }
  return CqemString("");
}

CqemSignRequestOptionReader& OptionReader() {
  static CqemSignRequestOptionReader reader;
  return reader;
}

// The time-stamp front's preparation job: below 1 means no time stamp can be had now.
bool KernelTimeStampService(CqemWrapIqemJob* job, const CqemString& container,
                            const CqemCertificate* certificate) {
  CqemModule& module = CqemKernelFixedModules().TimeStampFront();
  if (!module.m_bLoaded) return true;
  CqemTspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
  request.m_dwParentWindow = job ? job->GetParentWindow() : 0;
  request.m_pTokenContainer = &container;
  if (certificate) request.m_pCertificate = &certificate->m_der;
  return CqemSucceeded(request.Send());
}

// The OCSP front's status preparation for the certificate: below 1 means no answer.
bool KernelOcspAnswer(CqemWrapIqemJob* job, const CqemCertificate& certificate) {
  CqemModule& module = CqemKernelFixedModules().OcspFront();
  if (!module.m_bLoaded) return true;
  CqemOcspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
  request.m_dwParentWindow = job ? job->GetParentWindow() : 0;
  return CqemSucceeded(request.RequestStatus(certificate.m_der));
}

}  // namespace

QString CqemShownDataName(CqemWrapIqemJob* job, const CqemString& file, const QString& field) {
  if (!job || file.IsEmpty() || field != CqemToQString(file)) return field;
  CqemString name;
  if (!CqemSucceeded(job->GetString(kQemShownDataNameItem, name)) || name.IsEmpty()) return field;
  return CqemToQString(name);
}

void CqemSetSignRequestOptionReader(CqemSignRequestOptionReader reader) {
  OptionReader() = std::move(reader);
}

void CqemSignRequest::Load(CqemWrapIqemJob* job, const CqemSignRequestSources& sources) {
  if (!job) return;
  const CqemString title = Text(*job, QEMJOB_NP_CALLER_TITLE);
  const CqemString addition = Text(*job, QEMJOB_NP_CALLER_ADDITION);
  m_strApplication = title;
  if (!addition.IsEmpty()) {
    if (title.IsEmpty()) {
      m_strApplication = addition;
    } else {
      m_strApplication.Append(" (").AppendString(addition).Append(")");
    }
  }
  m_strApplicationText = Text(*job, QEMJOB_NP_CALLER_TEXT);
  // The road's record, when it hands one, holds what the road settled and wrote as its answer.
  m_pChoice = sources.choice;
  m_strContainer = m_pChoice && !m_pChoice->container.IsEmpty()
                       ? m_pChoice->container
                       : Text(*job, QEMJOB_NP_TOKEN_CONTAINER);
  LoadCard(sources);
  LoadOptions(*job, sources);
}

void CqemSignRequest::LoadCard(const CqemSignRequestSources& sources) {
  m_dwKeyDefaultDigest = 0;
  if (m_strContainer.IsEmpty()) return;
  CqemSignerKey found;
  const CqemSignerKey* given = sources.choice ? &sources.choice->key : nullptr;
  if (!given) {
    CqemSignerCard& cards = sources.cards ? *sources.cards : CqemKernelSignerCard();
    if (!CqemSucceeded(cards.FindKey(m_strContainer, found))) return;
  } else if (!CqemSucceeded(sources.choice->found)) {
    return;
  }
  const CqemSignerKey& key = given ? *given : found;
  m_dwKeyDefaultDigest = key.defaultDigest;
  if (!key.card || !key.key) return;
  m_bCardFound = true;
  const CqemCardEntry& card = *key.card;
  m_strCardName = card.m_strCardName;
  m_strCardText = card.m_strApplicationText.IsEmpty() ? card.m_strFolderName : card.m_strApplicationText;
  if (card.m_pTokenEntry) m_strReader = card.m_pTokenEntry->m_strReaderName;
  m_strPin = KeyPin(card, *key.key);

  // The key's own certificate is what the card signs with. A store certificate filed under
  // the same container name is taken only when it is that very certificate: a store entry of
  // another certificate must not be shown as the signer.
  const CqemString& keyDer = key.certificateDer.IsEmpty() ? key.key->m_certificate.m_der : key.certificateDer;
  if (keyDer.IsEmpty()) return;
  CqemCertificate store;
  if (CqemSucceeded(FindKeyContainerCertificate(m_strContainer.GetText(), store)) &&
      CqemSucceeded(store.m_der.IsEqual(keyDer))) {
    m_certificate.m_der = store.m_der;
  } else {
    m_certificate.m_der = keyDer;
  }
  if (!CqemSucceeded(m_certificate.Decode())) return;
  m_bHasCertificate = true;
  const CqemString subject = CertText(m_certificate, 102);
  const CqemString serial = CertText(m_certificate, 109);
  const CqemString issuer = CertText(m_certificate, 103);
  m_strCertificate = subject;
  if (!subject.IsEmpty()) m_strCertificate.Append(" (");
  if (!serial.IsEmpty()) m_strCertificate.AppendString(serial).Append(", ");
  m_strCertificate.AppendString(issuer);
  if (!m_strCertificate.IsEmpty() && !subject.IsEmpty()) m_strCertificate.Append(")");
}

void CqemSignRequest::LoadOptions(CqemWrapIqemJob& job, const CqemSignRequestSources& sources) {
  LONG format = -1;
  if (m_pChoice)
    format = static_cast<LONG>(m_pChoice->format);
  else if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format)))
    format = -1;
  DWORD optionValue = 0, usage = 0;
  const CqemSignRequestOptionReader read =
      sources.readOption ? sources.readOption
      : OptionReader()   ? OptionReader()
                         : [](DWORD id, DWORD& value, DWORD& scope) {
                             return CqemGetOptionsClient().GetDwordAndScope(id, value, scope);
                           };
  if (!CqemSucceeded(read(kQemOptionSignatureFormat, optionValue, usage))) optionValue = 0;
  m_dwUsage = usage;
  m_dwFormat = format == -1 ? optionValue : static_cast<DWORD>(format);

  m_bTimeStamp = (m_dwFormat & kQemFormatTimeStamp) != 0;
  m_bOcsp = (m_dwFormat & kQemFormatOcsp) != 0;
  m_bAttributeCerts = (m_dwFormat & kQemFormatAttributeCerts) != 0;
  m_bTimeStampShown = sources.timeStampModule < 0
                          ? CqemKernelFixedModules().TimeStampFront().m_bLoaded != 0
                          : sources.timeStampModule != 0;
  m_bTimeStampEnabled = m_bOcspEnabled = m_bAttributeCertsEnabled = true;
  const bool attributeCertsFound =
      m_bHasCertificate &&
      CqemSucceeded(m_certificate.HasAttributeCertificates(sources.attributeFolder));
  if (!attributeCertsFound) {
    m_bAttributeCerts = false;
    m_bAttributeCertsEnabled = false;
  }
  if ((m_dwFormat & kFormatFixed) || !(m_dwUsage & kUsageUserMayChange)) {
    m_bTimeStampEnabled = m_bOcspEnabled = m_bAttributeCertsEnabled = false;
    return;
  }
  // Asked only when the user could change the boxes: the fronts' answers may take a while.
  if (m_bTimeStampShown) {
    const bool usable = sources.timeStampService
                            ? sources.timeStampService(&job)
                            : KernelTimeStampService(&job, m_strContainer,
                                                     m_bHasCertificate ? &m_certificate : nullptr);
    if (!usable) m_bTimeStamp = m_bTimeStampEnabled = false;
  }
  if (m_bHasCertificate) {
    const bool answer = sources.ocspAnswer ? sources.ocspAnswer(&job, m_certificate)
                                           : KernelOcspAnswer(&job, m_certificate);
    if (!answer) m_bOcsp = m_bOcspEnabled = false;
  }
  if (m_dwFormat & kFormatXml) m_bAttributeCertsEnabled = false;
}

DWORD CqemSignRequest::ApplyBoxes(DWORD format, bool timeStamp, bool ocsp,
                                  bool attributeCerts) noexcept {
  const auto set = [&](DWORD bit, bool on) { format = on ? (format | bit) : (format & ~bit); };
  set(kQemFormatTimeStamp, timeStamp);
  set(kQemFormatOcsp, ocsp);
  set(kQemFormatAttributeCerts, attributeCerts);
  return format;
}

DWORD CqemSignRequest::WriteFormat(CqemWrapIqemJob* job, bool timeStamp, bool ocsp,
                                   bool attributeCerts) const {
  const DWORD format = ApplyBoxes(m_dwFormat, timeStamp, ocsp, attributeCerts);
  if (m_pChoice) m_pChoice->format = format;
  if (!job) return QEM_S_OK;
  return job->SetNumber(QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format));
}
