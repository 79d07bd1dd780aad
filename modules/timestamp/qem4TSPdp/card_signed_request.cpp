// qem4TSPdp's signature: the card search through job 0x3201 and the signing job 0x2006.
#include "modules/timestamp/qem4TSPdp/card_signed_request.h"


#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_run.h"
#include "platform/automation/owned_variant.h"
#include "core/config/language_dlls.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "platform/automation/variant.h"

namespace qem::tspdp {

namespace {


// Gets a time-stamp request signed on a card through jobs of the host module. SignRequestOnCard
// takes the container set in the job or lets FindPostalSignatureContainer look through the
// readers, then runs the signing job and hands its output back in body. The search first lists the
// reader names with one information job and then runs another for each reader it visits. Finding
// no container is no error: the signing job then runs without one.
constexpr const char* kIssuerText = "Deutsche Post";
constexpr const char* kApplicationFile = "00A4040C06D27600006601;00A4020C02C000";
constexpr DWORD kMaxKeys = 15;
constexpr const char* kProduct = "Varentek Quillbox Base Components";
constexpr unsigned kTextSignature = 5048;
constexpr unsigned kTextTimeStamp = 416;

// Copies by length, so encoded data with zero bytes in it comes over whole.
std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

CqemString DialogText() {
  CqemLanguageDlls& languages = CqemTspModule().Languages();
  // Each part in the chosen language, else its German built in.
  const auto text = [&languages](unsigned number, const char* builtIn) {
    CqemString found;
    if (CqemSucceeded(languages.FindText(number, found))) return found;
    return CqemString(builtIn);
  };
  CqemString result("Varentek Quillbox ");
  result.AppendString(text(kTextSignature, "Zeitstempel"));
  result.Append("-");
  result.AppendString(text(kTextTimeStamp, "Nichtabstreitbarkeit"));
  result.Append("(Deutsche Post)");
  return result;
}

// The readers the kernel knows, in its order; false when it cannot list them.
bool Readers(CqemModule& host, std::vector<CqemString>& readers) {
  CqemModuleJobRun run(host, QEMJOB_JOB_GETSCTINFO);
  if (!run.Succeeded()) return false;
  run.Run(0);
  if (!CqemSucceeded(run.Result())) return false;
  // The count comes as a number (VT_I4).
  platform::OwnedVariant value;
  VARIANT number;
  // VariantChangeType clears its destination first, so number has to be initialised before the
  // call.
  VariantInit(&number);
  const bool counted = CqemSucceeded(run.Get(QEMJOB_NP_SCT_COUNT, 0, value)) &&
                       VariantChangeType(&number, value.Ptr(), 0, VT_I4) == S_OK;
  if (!counted) return false;
  for (LONG i = 0; i < number.lVal; ++i) {
    CqemString name;
    // Name i has the id QEMJOB_NP_SCT_NAME + i. The first unreadable name ends the list but keeps
    // those before it: with a count of 3 and name 1 unreadable, one reader is returned. A count of
    // 0 gives an empty list and still true.
    if (!CqemSucceeded(run.ReadText(QEMJOB_NP_SCT_NAME + static_cast<DWORD>(i), name))) break;
    readers.push_back(name);
  }
  return true;
}

}  // namespace

// The return value only tells whether the readers could be listed; whether a key was found shows
// in container being non-empty.
bool FindPostalSignatureContainer(CqemModule& host, std::string& container) {
  container.clear();
  std::vector<CqemString> readers;
  if (!Readers(host, readers)) return false;
  for (const CqemString& reader : readers) {
    CqemModuleJobRun run(host, QEMJOB_JOB_GETSCTINFO);
    if (!run.Succeeded()) break;
    // The same job type as in Readers, here with a reader name set before Run; the certificates
    // and containers below are read from this run.
    run.SetText(QEMJOB_NP_SCT_NAME, reader);
    run.Run(0);
    if (!CqemSucceeded(run.Result())) break;
    for (DWORD j = 0; j < kMaxKeys; ++j) {
      CqemString der;
      // Keys are read at index 0 to 14, and the first index without a certificate ends this
      // reader. A certificate that does not decode is only skipped.
      if (!CqemSucceeded(run.Read(QEMJOB_NP_TOKEN_CERTIFICATE + j, 0, der))) break;
      CqemCertificate certificate;
      certificate.m_der = der;
      if (certificate.Decode() != 1) continue;
      // The issuer's name and the serial number, as the certificate's IssuerAndSerialNumber.
      const std::string issuerSerial = Str(certificate.m_issuerName) + Str(certificate.m_serialNumber);
      if (issuerSerial.find(kIssuerText) == std::string::npos) continue;
      CqemString text;
      // Index j pairs the container with the certificate just checked, so both reads must use the
      // same j.
      if (!CqemSucceeded(run.ReadText(QEMJOB_NP_TOKEN_CONTAINER + j, text))) continue;
      if (Str(text).find(kApplicationFile) != std::string::npos) {
        container = Str(text);
        return true;
      }
    }
  }
  return true;
}

// body is written only on the last step; on every earlier return it keeps what the caller had in
// it.
DWORD SignRequestOnCard(CqemTspJob& job, const std::string& request, std::string& body) {
  CqemModule* host = CqemFindModule(job.m_dwHostInterface);
  if (!host || !host->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  std::string container = job.m_tokenContainer;
  // Without a container of the caller's, the card's postal signature key if there is one; when
  // the kernel cannot list the readers nothing is signed and nothing sent.
  if (container.empty() && !FindPostalSignatureContainer(*host, container)) return 0;
  CqemString data;
  if (!CqemSucceeded(data.SetBytes(request.data(), static_cast<DWORD>(request.size()))))
    return QEM_E_MEMORY;
  CqemModuleJobRun run(*host, QEMJOB_JOB_SIGNDATA);
  if (!run.Succeeded()) return run.Result();
  run.SetBase64(QEMJOB_NP_INPUTDATA, data);
  // When the search found nothing the container item is left unset rather than set to an empty
  // text.
  if (!container.empty()) run.SetText(QEMJOB_NP_TOKEN_CONTAINER, CqemString(container.c_str()));
  run.SetI4(QEMJOB_NP_SIGNATUREFORMAT, kQemSignatureFormatPkcs7);
  run.SetText(QEMJOB_NP_JOB_TEXT, DialogText());
  run.SetText(QEMJOB_NP_PRODUCT_TEXT, CqemString(kProduct));
  run.Run(0);
  if (!CqemSucceeded(run.Result())) return run.Result();
  CqemString signature;
  const DWORD read = run.Read(QEMJOB_NP_OUTPUTDATA, 0, signature);
  if (!CqemSucceeded(read)) return read;
  body = Str(signature);
  return QEM_S_OK;
}

}  // namespace qem::tspdp
