// The card key over caller bytes: a digest or DigestInfo with confirmation (0x2001, 0x200F
// within a granted session without it), and the raw key operation of 0x2501.
#include "kernel/jobs/workflow_job.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/card_layer.h"
#include "kernel/jobs/data_job_card.h"
#include "platform/contract/item_ids.h"

namespace dj = qem::data_jobs;

namespace {

constexpr WORD kSigningUsage = 0x80 | 0x40;  // digitalSignature, nonRepudiation
constexpr DWORD kMinimumPadding = 8;          // RFC 8017 7.2.1: PS is at least eight bytes

// Whether the text is Base64 as RFC 4648 writes it: the alphabet in whole groups of four, '='
// only at the end (line breaks between groups aside).
bool IsBase64Text(const CqemString& text) {
  const char* t = text.GetText();
  DWORD symbols = 0, padding = 0;
  for (DWORD i = 0; i < text.GetLength(); ++i) {
    const char c = t[i];
    if (c == '\r' || c == '\n') continue;
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!alphabet || padding) {
      return false;
    }
    ++symbols;
  }
  return symbols > 0 && symbols % 4 == 0 && padding <= 2;
}

// Whether the bytes are what a card signs over a digest: a DER DigestInfo (RFC 8017 9.2: its
// AlgorithmIdentifier with or without NULL parameters, a digest of 16 to 64 bytes, nothing
// behind it) or the 36 bytes of a TLS client-authentication hash (MD5 and SHA-1 side by side).
bool IsSignableDigest(const CqemString& data) {
  constexpr DWORD kTlsHashLength = 36, kShortestDigest = 16, kLongestDigest = 64;
  const BYTE* b = data.GetData();
  const DWORD n = data.GetLength();
  if (n == kTlsHashLength) return true;
  // Short-form lengths only: the longest DigestInfo is below 128 bytes.
  if (n < 2 || b[0] != 0x30 || b[1] != n - 2) return false;
  DWORD at = 2;
  if (at + 2 > n || b[at] != 0x30) return false;
  const DWORD algorithmEnd = at + 2 + b[at + 1];
  at += 2;
  if (at + 2 > n || b[at] != 0x06 || b[at + 1] == 0) return false;
  at += 2 + b[at + 1];
  if (at + 2 <= algorithmEnd && b[at] == 0x05 && b[at + 1] == 0x00) at += 2;
  if (at != algorithmEnd || at + 2 > n || b[at] != 0x04) return false;
  const DWORD digest = b[at + 1];
  return digest >= kShortestDigest && digest <= kLongestDigest && at + 2 + digest == n;
}

// The container text and the decoded input of the job: 0x21000001, or 0xE100FFFC when either
// is missing or the input is empty (with strict, also when the input is no Base64 text).
DWORD ReadRequest(CqemWrapIqemJob& job, CqemString& container, CqemString& data, bool strict = false) {
  CqemString text;
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_TOKEN_CONTAINER, container)) || container.IsEmpty() ||
      !CqemSucceeded(job.GetString(QEMJOB_NP_INPUTDATA, text)) || text.IsEmpty())
    return QEM_E_INVALID_PARAMETER;
  if (strict && !IsBase64Text(text)) return QEM_E_INVALID_PARAMETER;
  if (data.Base64Decode(text) != 1 || data.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  return QEM_S_OK;
}

// The card and key of the container: the card road's answer; 0xE100FFF9 without a certificate.
DWORD FindKey(CqemDataJobCard& card, const CqemString& container, CqemSignerKey& key) {
  const DWORD found = card.FindKey(container, key);
  if (!CqemSucceeded(found)) return found;
  return key.certificateDer.IsEmpty() ? QEM_E_NULL_POINTER : QEM_S_OK;
}

// Whether a PIN of the key holds the authentication grant of this caller's session.
bool HoldsGrant(CqemWrapIqemJob& job, const CqemSignerKey& key) {
  if (!key.card || !key.key) return false;
  CqemString caller, session;
  if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_CALLER_TEXT, caller)) || caller.IsEmpty()) return false;
  if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_JOB_SESSION, session))) session.Free();
  const CqemPinList& pins = key.card->m_pins;
  for (DWORD i = 0; i < pins.GetCount(); ++i) {
    const CqemPinEntry* pin = pins.GetAt(i);
    if (!pin || pin->m_strName.IsEmpty() || key.key->m_strFirstUsePins.Find(pin->m_strName.GetText()) < 0)
      continue;
    if (pin->HasAuthorisation(dj::kAuthenticationGrant, caller.GetText(), session.GetText()) == QEM_S_OK)
      return true;
  }
  return false;
}

LONG JobIdOf(CqemWrapIqemJob& job) {
  LONG id = 0;
  if (CqemSucceeded(job.GetNumber(QEMJOB_NP_JOB_ID, id))) return id;
  return static_cast<LONG>(job.m_dwJobId);
}

// Whether the key's certificate lets it sign; a certificate without KeyUsage is not limited
// (RFC 5280 4.2.1.3), one whose KeyUsage does not read is.
bool MaySign(const CqemSignerKey& key) {
  CqemCertificate certificate;
  certificate.m_der = key.certificateDer;
  if (certificate.Decode() != 1) return false;
  WORD bits = 0;
  const DWORD usage = certificate.GetKeyUsage(bits);
  if (usage == QEM_S_OK) return (bits & kSigningUsage) != 0;
  return usage == 0;
}

// A PKCS#1 v1.5 encryption block (RFC 8017 7.2.2): 00 02, at least eight non-zero bytes, 00.
bool IsEncryptionBlock(const CqemString& block) {
  const BYTE* b = block.GetData();
  const DWORD n = block.GetLength();
  if (n < 3 + kMinimumPadding || b[0] != 0x00 || b[1] != 0x02) return false;
  DWORD at = 2;
  while (at < n && b[at] != 0x00) ++at;
  return at < n && at - 2 >= kMinimumPadding;
}

// The job came from a module that answered the job server's caller check (the PKCS#11 module,
// the CryptoAPI provider): the job server refuses a job whose challenge its module does not
// answer before the kernel sees it.
bool FromCheckedCaller(CqemWrapIqemJob& job) {
  CqemString challenge;
  return CqemSucceeded(job.GetString(QEMJOB_NP_CALLER_CHALLENGE, challenge)) &&
         !challenge.IsEmpty();
}

// The caller checked its card against a card-change stamp that is no longer the kernel's: a card
// went in or out since, so the card it found may be gone. A job without the item is not held.
bool CardListMoved(CqemWrapIqemJob& job) {
  CqemString known;
  if (!CqemSucceeded(job.GetString(kQemCardListStampItem, known))) return false;
  const std::string now = CqemKernelCardChangeStamp().Text();
  return known.IsEmpty() || known.GetLength() != now.size() ||
         known.Compare(now.data(), static_cast<DWORD>(now.size())) != 0;
}

}  // namespace

// An exception is the job frame's to answer (0xE100FFFF, the busy state left).
DWORD CqemDataJob::SignDigest(CqemWrapIqemJob& job) {
  CqemString container, data;
  const DWORD read = ReadRequest(job, container, data, true);
  if (!CqemSucceeded(read)) return read;
  // Input no card can sign is refused before the card is looked for and the user is asked.
  if (!IsSignableDigest(data)) return QEM_E_INVALID_PARAMETER;
  if (CardListMoved(job)) return kQemCardListMoved;
  CqemDataJobCard& card = CqemDataJobCardInUse();
  CqemSignerKey key;
  const DWORD found = FindKey(card, container, key);
  if (!CqemSucceeded(found)) return found;

  const bool granted = JobIdOf(job) == dj::QEMJOB_JOB_SIGNDIGEST_AUTH && HoldsGrant(job, key);
  if (!granted) {
    const auto confirm = CqemGetUiHooks().signConfirm;
    const HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow()));
    const DWORD answer = confirm ? confirm(parent, CqemString(), nullptr, &job, nullptr) : QEM_E_NOT_SUPPORTED;
    if (!CqemSucceeded(answer)) return answer;
  }

  CqemString signature;
  const DWORD signed_ = card.SignBytes(&job, key, data, m_dwDoJobFlags, signature);
  if (!CqemSucceeded(signed_)) return signed_;
  static_cast<void>(job.SetString(dj::QEMJOB_NP_OUTPUTDATA, signature, 1));
  static_cast<void>(job.SetString(dj::QEMJOB_NP_READERNAME, CqemReaderOfKey(key, container), 0));
  return signed_;
}

// A job object wrapper and a kernel job object alike hold the container and data as items.
DWORD CqemDataJob::SigGSignature(CqemWrapIqemJob& job) {
  CqemString container, data;
  const DWORD read = ReadRequest(job, container, data);
  if (!CqemSucceeded(read)) return read;
  CqemDataJobCard& card = CqemDataJobCardInUse();
  CqemSignerKey key;
  const DWORD found = FindKey(card, container, key);
  if (!CqemSucceeded(found)) return found;
  // No dialog asks the user here, so for any other caller a deciphering key must not serve: its
  // raw operation would open any envelope made for it. The checked modules decrypt through it.
  const bool decrypting = FromCheckedCaller(job);
  if (!decrypting && !MaySign(key)) return QEM_E_INVALID_PARAMETER;

  CqemString out;
  const DWORD used = card.UsePrivateKey(&job, key, data, m_dwDoJobFlags, out);
  if (!CqemSucceeded(used)) return used;
  if (!decrypting && IsEncryptionBlock(out)) {
    out.Wipe();
    return QEM_E_INVALID_PARAMETER;
  }
  const DWORD written = job.SetString(dj::QEMJOB_NP_OUTPUTDATA, out, 1);
  out.Wipe();
  return CqemSucceeded(written) ? used : written;
}
