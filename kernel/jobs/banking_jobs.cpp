// The banking signature (0x4400) over transaction data the bank has signed, and the banking
// authentication (0x4410), both with the keys of the banking context.
//
// The options a signature changes (the digest in option 80; 32, 65, 67 and 68 for the
// authentication) are put back by a guard on every path, the failures included: a banking
// application must not find the user's signing settings changed behind its back.
#include "kernel/jobs/banking_jobs.h"

#include <string>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/config/module_job_ids.h"
#include "core/config/options_client.h"
#include "core/hash/sha_hash.h"
#include "core/ident/oid_text.h"
#include "kernel/base/banking_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/jobs/data_job_card.h"
#include "kernel/jobs/seccos_context.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/pin/card_pin.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace dj = qem::data_jobs;

namespace {

constexpr LONG kPinStatusOfKey = 1005;
constexpr DWORD kPinStatusFlags = 0x80000000u;
constexpr DWORD kOptionDigest = 80;
constexpr char kBankPolicy[] = "1.3.6.1.4.1.32473.3.49.1";
constexpr BYTE kSha256DigestInfo[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                      0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// A result with either top bit set stops the job.
bool Stops(DWORD result) { return (result & 0xC0000000u) != 0; }

const CqemBankingOptions* g_options = nullptr;
CqemCertList* g_anchors = nullptr;

bool ReadOption(DWORD id, DWORD& value) {
  if (g_options) return g_options->read(id, value);
  return CqemSucceeded(CqemGetOptionsClient().GetDword(id, value));
}

void WriteOption(DWORD id, DWORD value) {
  if (g_options)
    static_cast<void>(g_options->write(id, value));
  else
    static_cast<void>(CqemGetOptionsClient().SetOption(id, value));
}

// Sets options and puts every one it changed back when it goes, in the reverse order; an
// option whose old value could not be read is not written back.
class OptionGuard {
 public:
  OptionGuard() = default;
  OptionGuard(const OptionGuard&) = delete;
  OptionGuard& operator=(const OptionGuard&) = delete;
  ~OptionGuard() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) WriteOption(it->first, it->second);
  }
  void Set(DWORD id, DWORD value) {
    bool known = false;
    for (const auto& saved : m_saved) known = known || saved.first == id;
    DWORD old = 0;
    if (!known && ReadOption(id, old)) m_saved.emplace_back(id, old);
    WriteOption(id, value);
  }

 private:
  std::vector<std::pair<DWORD, DWORD>> m_saved;
};

CqemString Cq(const std::string& s) {
  CqemString out;
  static_cast<void>(out.SetBytes(s.data(), static_cast<DWORD>(s.size())));
  return out;
}

void Log(const char* line) { static_cast<void>(CqemKernelLog().WriteLine(line)); }

// A base64 item that is present, not empty and decodes.
bool ReadBase64(CqemWrapIqemJob& job, DWORD id, CqemString& bytes) {
  CqemString text;
  if (!CqemSucceeded(job.GetString(id, text)) || text.IsEmpty()) return false;
  return bytes.SetBytes("", 0) == 1 && bytes.Base64Decode(text) == 1;
}

bool Sha256(const CqemString& data, CqemString& digest) {
  CqemShaHash sha(CqemShaHash::kSha256);
  BYTE out[32] = {};
  if (!data.IsEmpty() && !sha.Update(data.GetData(), data.GetLength())) return false;
  if (!sha.FinalToBuffer(out)) return false;
  return digest.SetBytes(out, sizeof out) == 1;
}

// The data's SHA-256 DigestInfo in base64 against the job's hash text, byte for byte.
DWORD CheckHash(CqemFileJob& fileJob, const CqemString& data, const CqemString& expected) {
  CqemString digest, digestInfo, text;
  if (!Sha256(data, digest) || digestInfo.SetBytes(kSha256DigestInfo, sizeof kSha256DigestInfo) != 1) {
    Log("\tError:Hashwert konnte nicht berechnet werden!");
    return QEM_E_EXCEPTION;
  }
  digestInfo.AppendString(digest);
  if (text.Base64Encode(digestInfo) != 1) {
    Log("\tError:Hashwert konnte nicht berechnet werden!");
    return QEM_E_EXCEPTION;
  }
  if (text.IsEqual(expected) <= 0) {
    Log("\tError:Hashwert der Daten falsch!");
    return fileJob.AbortKernel();
  }
  return QEM_S_OK;
}

// The PIN status of the container's key under the reader lock: 0xE1401002 when blocked, else 0.
DWORD BlockedPin(CqemWrapIqemJob& job, CqemSignerCard& card, const CqemString& container) {
  CqemSignerKey key;
  if (!CqemSucceeded(card.FindKey(container, key)) || !key.card || !key.key || !key.card->m_pTokenEntry)
    return 0;
  CqemTokenEntry& reader = *key.card->m_pTokenEntry;
  if (!CqemSucceeded(CqemReaderMutex::Acquire(reader, 2))) return 0;
  const DWORD status =
      CqemCardPin().CheckPin(&job, key.card.get(), kPinStatusOfKey, key.key, nullptr, kPinStatusFlags);
  static_cast<void>(CqemReaderMutex::Release(reader, 0));
  return status == QEM_E_SC_BLOCKED ? QEM_E_SC_BLOCKED : 0;
}

// The caller's signature-format word: the job's, else option 0x00010001, else 0.
DWORD GivenFormat(CqemWrapIqemJob& job, const CqemSigner& signer) {
  LONG format = 0;
  if (CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format)))
    return static_cast<DWORD>(format);
  DWORD option = 0;
  return signer.m_readOption && signer.m_readOption(kQemOptionSignatureFormat, option) ? option : 0;
}

// Adds the user's signer in the given format with the key's own digest in option 80 for the
// signature, and encodes the document with its content. The context always names a container,
// so a key that is not found ends the road with the look-up's failure.
DWORD SignPrepared(CqemWrapIqemJob& job, CqemSigner& signer, DWORD format, CqemString& cms) {
  OptionGuard options;
  CqemSignChoice choice;
  choice.format = format;
  choice.container = signer.m_strContainer;
  CqemReadShownDocument(job, choice);
  choice.found = signer.m_pCard->FindKey(signer.m_strContainer, choice.key);
  if (CqemSucceeded(choice.found) && choice.key.defaultDigest != 0)
    options.Set(kOptionDigest, choice.key.defaultDigest);
  DWORD result = CqemSucceeded(choice.found) ? signer.Sign(choice) : choice.found;
  if (CqemSucceeded(result)) {
    if (signer.EncodeSignedData(cms, 0) != 1) result = QEM_E_EXCEPTION;
  } else if (result != QEM_E_TIMEOUT) {
    if (const DWORD blocked = BlockedPin(job, *signer.m_pCard, signer.m_strContainer)) result = blocked;
  }
  return result;
}

void Bind(CqemSigner& signer, CqemWrapIqemJob& job) {
  signer.m_pJob = &job;
  signer.m_pCard = &CqemDataJobCardInUse();
  if (g_options) signer.m_readOption = g_options->read;
}

bool HasBankPolicy(const CqemCertificate& certificate) {
  for (DWORD i = 0; i < certificate.m_policies.GetCount(); ++i) {
    CqemString text;
    const CqemOidItem* item = certificate.m_policies.GetAt(i);
    if (item && CqemOidToText(item->m_oid, text) && text.IsEqual(CqemString(kBankPolicy)) > 0)
      return true;
  }
  return false;
}

void NotSigned(CqemWrapIqemJob& job) {
  CqemKernelMessageBox(dj::kTextNotSigned, job.GetCaption(), dj::kStyleWarning);
  Log(" InputData failed!");
}

DWORD Finish(const char* prefix, DWORD result) {
  static_cast<void>(CqemKernelLog().WriteNumberLine(prefix, static_cast<LONG>(result), 16, 8));
  return CqemSucceeded(result) ? QEM_S_OK : result;
}

}  // namespace

void CqemSetBankingOptions(const CqemBankingOptions* options) noexcept { g_options = options; }
void CqemSetBankingTrustAnchors(CqemCertList* anchors) noexcept { g_anchors = anchors; }

DWORD CqemFileJob::BankingSignature(CqemWrapIqemJob& job) {
  Log("hbciSignature >");
  CqemString url, data, bank, hash;
  if (!ReadBase64(job, QEMJOB_NP_HBCI_URL, url)) {
    Log("\tError:Url nicht vorhanden!");
    return QEM_E_INVALID_PARAMETER;
  }
  if (!ReadBase64(job, QEMJOB_NP_HBCI_DATA, data)) {
    Log("\tError:Keine Daten vorhanden!");
    return QEM_E_INVALID_PARAMETER;
  }
  if (!ReadBase64(job, QEMJOB_NP_HBCI_BANKSIGNATURE, bank)) {
    Log("\tError:Keine Bankingsignatur vorhanden!");
    return QEM_E_INVALID_PARAMETER;
  }
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_HBCI_HASH, hash))) {
    Log("\tError:Kein Hash der Daten vorhanden!");
    return QEM_E_INVALID_PARAMETER;
  }
  if (const DWORD usable = CqemSeccosContextUsable(); !CqemSucceeded(usable)) return usable;
  if (const DWORD checked = CheckHash(*this, data, hash); !CqemSucceeded(checked)) return checked;

  // The bank's signature over the data, verified, from a signer with the bank's policy.
  CqemSigner bankSignature(m_kernel);
  Bind(bankSignature, job);
  bankSignature.m_pTrustAnchors = g_anchors;
  const DWORD loaded = bankSignature.LoadFromMemoryWithData(bank.GetData(), bank.GetLength(), data);
  if (loaded == 0 || !CqemSucceeded(loaded) || bankSignature.m_signedData.m_signerInfos.GetCount() == 0)
    return QEM_E_INVALID_PARAMETER;
  LONG flags = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_FLAGS, flags))) flags = 0;
  const DWORD verified = bankSignature.Verify(flags);
  if (verified >= 0xC0000000u) return verified;
  const CqemSignerInfo* bankSigner = bankSignature.m_signedData.m_signerInfos.GetSigner(0);
  if (!bankSigner || !HasBankPolicy(bankSigner->m_signerCertificate)) return QEM_E_NOT_INITIALIZED;

  const CqemSeccosContext& context = CqemKernelSeccosContext();
  // The card list names the key by the context's container, as the signer finds it.
  const CqemString container = Cq(context.signature.container);
  static_cast<void>(job.SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0));
  CqemSigner signer(m_kernel);
  Bind(signer, job);
  static_cast<void>(signer.SetContainer(container));
  DWORD result = BlockedPin(job, *signer.m_pCard, container);

  if (!Stops(result)) {
    const CqemBankingDialog& dialog = CqemGetUiHooks().bankingDialog;
    result = dialog ? dialog(job, data, bankSignature, bankSigner->m_signerCertificate)
                      : QEM_E_NOT_SUPPORTED;
    if (result == QEM_E_FAILURE) result = AbortKernel();  // the banking font is not a known one
    if (!CqemSucceeded(result)) {
      NotSigned(job);
      return Finish("< SignData, rv == 0x", result);
    }
  }

  CqemString cms;
  if (!Stops(result)) {
    const DWORD reloaded = signer.LoadFromMemoryWithData(bank.GetData(), bank.GetLength(), data);
    result = (reloaded == 0 || !CqemSucceeded(reloaded))
                 ? QEM_E_INVALID_PARAMETER
                 : SignPrepared(job, signer, GivenFormat(job, signer), cms);
  }
  if (CqemSucceeded(result)) {
    CqemString text, digest, digestText;
    if (text.Base64Encode(cms) != 1 || !Sha256(text, digest) || digestText.Base64Encode(digest) != 1)
      result = QEM_E_EXCEPTION;
    else if (const DWORD written = job.SetString(QEMJOB_NP_HBCI_SIGNATURE, text, 0); !CqemSucceeded(written))
      result = written;
    else
      static_cast<void>(job.SetString(QEMJOB_NP_HBCI_SIGNATUREHASH, digestText, 0));
  }

  if ((m_dwDoJobFlags & static_cast<DWORD>(kQemDoJobClosingMessage)) && result != QEM_E_CANCELLED) {
    const CqemString caption = job.GetCaption();
    if (CqemSucceeded(result)) {
      CqemKernelMessageBox(dj::kTextSigned, caption, dj::kStyleInformation);
    } else {
      CqemString text;
      if (result == kQemStatusDocumentChanged || result == kQemStatusSelfCheckFailed ||
          result == kQemStatusOtherContent) {
        text = CqemKernelText(result == kQemStatusDocumentChanged  ? dj::kTextDocumentChanged
                              : result == kQemStatusSelfCheckFailed ? dj::kTextSelfCheckFailed
                                                                    : kQemTextOtherContent);
        text.Append("\r\n");
      }
      text.AppendString(CqemKernelText(dj::kTextNotSigned));
      static_cast<void>(CqemKernelMessageBox(text.GetText(), dj::kStyleWarning, caption.GetText()));
    }
  }
  return Finish("< SignData, rv == 0x", result);
}

DWORD CqemFileJob::BankingAuthenticate(CqemWrapIqemJob& job) {
  Log("hbciAuthenticate >");
  CqemString data, hash;
  if (!ReadBase64(job, QEMJOB_NP_HBCI_AUTHDATA, data)) {
    Log(" InputData failed!");
    return QEM_E_INVALID_PARAMETER;
  }
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_HBCI_HASH, hash))) {
    Log("\tError:Kein Hash der Daten vorhanden!");
    return QEM_E_INVALID_PARAMETER;
  }
  if (const DWORD checked = CheckHash(*this, data, hash); !CqemSucceeded(checked)) return checked;
  const CqemSeccosContext& context = CqemKernelSeccosContext();
  if (!context.Complete()) return QEM_E_BAD_HANDLE;

  const CqemString container = Cq(context.current.container);
  static_cast<void>(job.SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0));
  CqemSigner signer(m_kernel);
  Bind(signer, job);
  static_cast<void>(signer.SetContainer(container));
  if (const DWORD blocked = BlockedPin(job, *signer.m_pCard, container)) return blocked;

  const auto confirm = CqemGetUiHooks().signConfirm;
  const HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow()));
  DWORD result = confirm ? confirm(parent, CqemString(), nullptr, &job, nullptr) : QEM_E_NOT_SUPPORTED;
  if (CqemSucceeded(result)) static_cast<void>(signer.SetData(data));

  CqemString cms;
  // Authentication signs detached (format 1); the job says so to its caller.
  constexpr DWORD kAuthenticationFormat = 1;
  static_cast<void>(job.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, kAuthenticationFormat));
  {
    OptionGuard options;  // every option set here is put back, 65 included
    options.Set(32, 1);
    options.Set(65, 1);
    options.Set(67, 0);
    options.Set(68, 1);
    if (!Stops(result)) result = SignPrepared(job, signer, kAuthenticationFormat, cms);
  }
  if (!CqemSucceeded(result) || result < 1) {
    NotSigned(job);
  } else if (const DWORD written = job.SetString(dj::QEMJOB_NP_OUTPUTDATA, cms, 1); !CqemSucceeded(written)) {
    result = written;
  }
  return Finish("< SignData, rv == 0x", result);
}
