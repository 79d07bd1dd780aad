// Envelopes of files for chosen recipients (0x2301) and opening them with a card key (0x2401):
// CMS EnvelopedData with RSA key transport per recipient certificate. The symmetric work is the
// crypto service's; the key decipherment is the card's own road, which asks for the PIN.
#include "kernel/jobs/workflow_job.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/enveloped_data.h"
#include "core/cms/recipient_info.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/crypto_provider.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/jobs/data_job_card.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/file.h"

namespace dj = qem::data_jobs;
namespace fs = std::filesystem;

namespace {

constexpr UINT kTextEnveloped = 821, kTextNotEnveloped = 822, kTextOpened = 825,
               kTextNotOpened = 826, kTextNoRecipientKey = 4865, kTextSaveEnvelope = 4913,
               kTextSaveOpened = 4914, kTextNoRecipients = 5071;
constexpr UINT kTopmost = 0x40000;
constexpr DWORD kModeEcb = 1401, kModeCbc = 1402, kModeCfb = 1404, kModeOfb = 1408;
constexpr DWORD kWriteAttached = 0x80000000u;
constexpr DWORD kWriteBoth = 0xC0000000u;
constexpr WORD kKeyEncipherment = 0x20;  // KeyUsage bit 2, first byte
constexpr DWORD kFileKindSignedEnvelope = 119, kFileKindReaderEnvelope = 116;
constexpr DWORD kFileKindZip = 4098, kFileKindQbz = 20737;

constexpr BYTE kDataType[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
constexpr BYTE kSignedDataType[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr BYTE kRsaEncryption[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                   0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// A content-encryption algorithm: cipher, mode and key length of its OID.
struct Algorithm {
  DWORD cipher = 0;
  DWORD mode = 0;
  DWORD keyBytes = 0;
  DWORD ivBytes = 0;
};

// The last arc of an AES or Serpent OID for a mode: .1 ECB, .2 CBC, .3 OFB, .4 CFB.
BYTE ArcOfMode(DWORD mode) {
  switch (mode) {
    case kModeEcb: return 1;
    case kModeCbc: return 2;
    case kModeOfb: return 3;
    case kModeCfb: return 4;
    default: return 0;
  }
}
DWORD ModeOfArc(BYTE arc) {
  constexpr DWORD kModes[] = {kModeEcb, kModeCbc, kModeOfb, kModeCfb};
  return arc >= 1 && arc <= 4 ? kModes[arc - 1] : 0;
}

const std::vector<BYTE> kAesPrefix = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01};
const std::vector<BYTE> kSerpentPrefix = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04,
                                          0x01, 0xDA, 0x47, 0x0D, 0x02};
const std::vector<BYTE> kDesEde3 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07};
const std::vector<BYTE> kRc2 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x02};
const std::vector<BYTE> kTeletrust = {0x06, 0x05, 0x2B, 0x24, 0x03, 0x01, 0x0B};

std::vector<BYTE> BytesOf(const CqemString& s) { return {s.GetData(), s.GetData() + s.GetLength()}; }

// The algorithm of a new envelope from the recipients dialog's choice and mode. ECB is never
// used for new envelopes: equal blocks would show through.
DWORD ChooseAlgorithm(DWORD choice, DWORD mode, Algorithm& out, std::vector<BYTE>& oid) {
  const BYTE arc = ArcOfMode(mode);
  if (choice == 1304) {
    if (mode != kModeCbc) return QEM_E_EXCEPTION;
    out = {1304, kModeCbc, 24, 8};
    oid = kDesEde3;
    return QEM_S_OK;
  }
  if (choice < 1330 || choice > 1335) return QEM_E_NOT_SUPPORTED;
  if (arc == 0 || mode == kModeEcb) return QEM_E_EXCEPTION;
  const DWORD step = (choice - 1330) % 3;  // 128, 192, 256 bits
  const bool aes = choice <= 1332;
  out = {aes ? 1305u : 1324u, mode, 16 + 8 * step, 16};
  oid = aes ? kAesPrefix : kSerpentPrefix;
  oid.push_back(static_cast<BYTE>(20 * step + arc));
  return QEM_S_OK;
}

// The algorithm of an envelope being opened: every mode of the table, RC2 by its version.
DWORD RecogniseAlgorithm(const CqemEncryptedContentInfo& info, Algorithm& out) {
  const std::vector<BYTE> oid = BytesOf(info.m_algorithmOid);
  const auto under = [&oid](const std::vector<BYTE>& prefix) {
    return oid.size() == prefix.size() + 1 && std::equal(prefix.begin(), prefix.end(), oid.begin());
  };
  if (under(kAesPrefix) || under(kSerpentPrefix)) {
    const BYTE last = oid.back();
    const DWORD step = last / 20, mode = ModeOfArc(static_cast<BYTE>(last % 20));
    if (step > 2 || mode == 0) return QEM_E_INVALID_PARAMETER;
    out = {under(kAesPrefix) ? 1305u : 1324u, mode, 16 + 8 * step, 16};
    return QEM_S_OK;
  }
  if (oid == kDesEde3) {
    out = {1304, kModeCbc, 24, 8};
    return QEM_S_OK;
  }
  if (oid == kTeletrust) {
    out = {1303, kModeCbc, 16, 8};
    return QEM_S_OK;
  }
  if (oid == kRc2) {
    if (info.m_bParameterForm != CqemEncryptedContentInfo::kRc2Parameters) return QEM_E_INVALID_PARAMETER;
    DWORD bytes = 0;
    switch (info.m_parameter.m_dwValue) {
      case 160: bytes = 5; break;
      case 52: bytes = 7; break;
      case 120: bytes = 8; break;
      case 58: bytes = 16; break;
      default: return QEM_E_INVALID_PARAMETER;
    }
    out = {1307, kModeCbc, bytes, 8};
    return QEM_S_OK;
  }
  return QEM_E_INVALID_PARAMETER;
}

// The content-encryption key of a deciphered block. A card may hand back the bare key or the
// whole RSA block; a whole block must be a sound PKCS#1 v1.5 type-2 block (00 02, at least
// eight non-zero padding bytes, 00) whose message is exactly the key. Every failure is the same
// answer, so that a damaged or forged key tells nothing about where it went wrong.
DWORD KeyOfBlock(const CqemString& block, DWORD keyBytes, CqemString& key) {
  const BYTE* b = block.GetData();
  const DWORD n = block.GetLength();
  if (n == keyBytes) return key.SetBytes(b, n) == 1 ? QEM_S_OK : QEM_E_EXCEPTION;
  bool sound = n >= 11 + keyBytes && b[0] == 0x00 && b[1] == 0x02;
  DWORD zero = 0;
  for (DWORD i = 2; sound && i < n && zero == 0; ++i)
    if (b[i] == 0x00) zero = i;
  sound = sound && zero >= 10 && n - zero - 1 == keyBytes;
  if (!sound) return QEM_E_EXCEPTION;
  return key.SetBytes(b + zero + 1, keyBytes) == 1 ? QEM_S_OK : QEM_E_EXCEPTION;
}

bool FileExists(const CqemString& name) {
  CqemFile file;
  return !name.IsEmpty() && CqemSucceeded(file.Open(name.GetText(), 0));
}

CqemString WithoutLast(const CqemString& name, DWORD count) {
  CqemString out;
  static_cast<void>(name.Left(out, name.GetLength() > count ? name.GetLength() - count : 0));
  return out;
}

CqemString WithSuffix(const CqemString& name, const char* suffix) {
  CqemString out(name);
  out.Append(suffix);
  return out;
}

bool NameHasDot(const CqemString& path) {
  const std::string text = path.GetText();
  const auto slash = text.find_last_of("/\\");
  return text.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

HWND ParentOf(CqemWrapIqemJob& job) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow()));
}

bool AskSaveName(CqemWrapIqemJob& job, const CqemString& proposed, UINT title, CqemString& chosen) {
  const auto ask = CqemGetUiHooks().chooseSaveFile;
  chosen.Free();
  if (!ask) return false;
  CqemString filter = CqemKernelText(dj::kTextAllFiles);
  filter.Append(" (*.*)|*.*||");
  return ask(ParentOf(job), CqemKernelText(title).GetText(), proposed.GetText(), filter.GetText(),
             chosen) == 1 &&
         !chosen.IsEmpty();
}

void Closing(DWORD doJobFlags, CqemWrapIqemJob& job, DWORD result, UINT success, UINT failure) {
  if (!(doJobFlags & static_cast<DWORD>(kQemDoJobClosingMessage)) || result == QEM_E_CANCELLED) return;
  const bool ok = CqemSucceeded(result);
  CqemKernelMessageBox(ok ? success : failure, job.GetCaption(), ok ? dj::kStyleInformation : dj::kStyleWarning);
}

void EndLine(const char* worker, DWORD result) {
  char line[64];
  std::snprintf(line, sizeof line, "< %s, rv == 0x%08X", worker, static_cast<unsigned>(result));
  static_cast<void>(CqemKernelLog().WriteLine(line));
}

DWORD SystemError(const std::error_code& error) {
  const DWORD code = error ? static_cast<DWORD>(error.value()) : static_cast<DWORD>(EIO);
  return (code & 0xFFFFu) | QEM_E_WIN32_BASE;
}

// A new temporary file beside target (product prefix), filled by write and renamed over target:
// the target is either the whole new content or left as it was.
DWORD ReplaceFile(const CqemString& target, const std::function<DWORD(HANDLE)>& write) {
  CqemString temporary;
  const fs::path folder = fs::path(target.GetText()).parent_path();
  // A prefix with a separator puts the temporary file in the folder the string holds.
  temporary.SetText((folder.empty() ? std::string(".") : folder.string()).c_str());
  if (!CqemSucceeded(temporary.SetTempFileName("/qem"))) return QEM_E_WIN32_BASE | EACCES;
  HANDLE file = CreateFileA(temporary.GetText(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  std::error_code error;
  if (file == INVALID_HANDLE_VALUE) {
    fs::remove(temporary.GetText(), error);
    return QEM_E_WIN32_BASE | EACCES;
  }
  const DWORD written = write(file);
  const bool closed = CloseHandle(file) != 0;
  if (!CqemSucceeded(written) || !closed) {
    fs::remove(temporary.GetText(), error);
    return CqemSucceeded(written) ? (QEM_E_WIN32_BASE | EIO) : written;
  }
  fs::rename(temporary.GetText(), target.GetText(), error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary.GetText(), ignored);
    return SystemError(error);
  }
  return QEM_S_OK;
}

DWORD ReplaceFile(const CqemString& target, const CqemString& bytes) {
  return ReplaceFile(target, [&bytes](HANDLE file) -> DWORD {
    DWORD done = 0;
    return WriteFile(file, bytes.GetData(), bytes.GetLength(), &done, nullptr) && done == bytes.GetLength()
               ? QEM_S_OK
               : (QEM_E_WIN32_BASE | EIO);
  });
}

DWORD ReadWhole(const CqemString& name, CqemString& out) {
  std::error_code error;
  const auto size = fs::file_size(name.GetText(), error);
  if (error || size > 0x7FFFFFF0u) return QEM_E_INVALID_PARAMETER;
  std::ifstream in(name.GetText(), std::ios::binary);
  if (!in) return QEM_E_INVALID_PARAMETER;
  if (out.Allocate(static_cast<DWORD>(size)) != 1) return QEM_E_MEMORY;
  // Straight into the string: the content can be large and is copied no further.
  in.read(reinterpret_cast<char*>(out.GetData()), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size) ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

// A name without an extension gets the one of its document type: a ZIP file ".zip", a ".qbz"
// file ".qbz", and its signature beside it (type flag 0x40000000) the same with ".p7s". A name
// already taken is left alone: the opened file is never moved over another one.
void RenameByDocumentType(const CqemString& output) {
  const DWORD type = CqemDocumentFileType(output);
  const DWORD kind = type & 0xFFFFu;
  const char* extension = kind == kFileKindZip ? ".zip" : kind == kFileKindQbz ? ".qbz" : nullptr;
  if (!extension) return;
  const auto move = [](const std::string& from, const std::string& to) {
    std::error_code error;
    if (fs::exists(to, error) || error) return;
    fs::rename(from, to, error);
  };
  const std::string from = output.GetText(), to = from + extension;
  move(from, to);
  if (type & kQemFileFlagSeparate) move(from + ".p7s", to + ".p7s");
}

// A recipient candidate: a card key whose certificate allows key encipherment.
struct Candidate {
  std::shared_ptr<CqemCardEntry> card;
  CqemCardKeyEntry* key = nullptr;
  CqemString rid;  // its issuerAndSerialNumber
};

std::vector<Candidate> CardCandidates() {
  std::vector<Candidate> out;
  for (const auto& card : CqemKernelCardLayer().Cards()) {
    if (!card || !card->m_pTokenEntry) continue;
    for (DWORD i = card->m_keys.GetCount(); i-- > 0;) {
      CqemCardKeyEntry* key = card->m_keys.GetAt(i);
      if (!key || key->m_certificate.m_der.IsEmpty()) continue;
      WORD usage = 0;
      if (!CqemSucceeded(key->m_certificate.GetKeyUsage(usage)) || !(usage & kKeyEncipherment)) continue;
      Candidate candidate{card, key, {}};
      if (key->m_certificate.GetIssuerAndSerial(candidate.rid) != 1) continue;
      out.push_back(std::move(candidate));
    }
  }
  return out;
}

}  // namespace

namespace {

// The envelope object of both workers: the content to encrypt or the one decrypted, and the
// parsed or built EnvelopedData.
class CqemEnvelope {
 public:
  explicit CqemEnvelope(CqemWrapIqemJob& job) : m_job(job) {}
  CqemEnvelope(const CqemEnvelope&) = delete;
  CqemEnvelope& operator=(const CqemEnvelope&) = delete;
  ~CqemEnvelope() { m_key.Wipe(); }

  // Content to encrypt (flag not negative), or the envelope to open (negative).
  DWORD Load(const CqemString& fileName, LONG flag) {
    if (flag >= 0) return ReadWhole(fileName, m_content);
    const DWORD loaded = m_envelope.LoadFile(fileName.GetText());
    if (loaded == 1) return QEM_S_OK;
    return loaded == 0 ? QEM_E_INVALID_PARAMETER : loaded;
  }

  DWORD ChooseRecipients() {
    const auto choose = CqemGetUiHooks().chooseRecipients;
    std::vector<CqemString> certificates;
    DWORD choice = 0, mode = 0;
    if (!choose || choose(ParentOf(m_job), m_job.GetCaption().GetText(), &m_job, certificates, choice, mode) != 1 ||
        certificates.empty())
      return QEM_E_CANCELLED;
    std::vector<BYTE> oid;
    const DWORD chosen = ChooseAlgorithm(choice, mode, m_algorithm, oid);
    if (!CqemSucceeded(chosen)) return chosen;
    CqemEncryptedContentInfo& info = m_envelope.m_encryptedContentInfo;
    if (info.m_contentTypeDer.SetBytes(kDataType, sizeof kDataType) != 1 ||
        info.m_algorithmOid.SetBytes(oid.data(), static_cast<DWORD>(oid.size())) != 1)
      return QEM_E_MEMORY;
    m_key.SetLength(0);
    if (m_key.SetBytes(std::string(m_algorithm.keyBytes, '\0').data(), m_algorithm.keyBytes) != 1 ||
        info.m_iv.SetBytes(std::string(m_algorithm.ivBytes, '\0').data(), m_algorithm.ivBytes) != 1)
      return QEM_E_MEMORY;
    CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
    if (provider.Random(m_key) != QEM_S_OK || provider.Random(info.m_iv) != QEM_S_OK) return QEM_E_EXCEPTION;
    info.m_bParameterForm = CqemEncryptedContentInfo::kIvParameters;

    CqemString algorithm;
    if (algorithm.SetBytes(kRsaEncryption, sizeof kRsaEncryption) != 1) return QEM_E_MEMORY;
    for (auto at = certificates.rbegin(); at != certificates.rend(); ++at) {
      CqemCertificate certificate;
      if (certificate.m_der.SetBytes(at->GetData(), at->GetLength()) != 1) return QEM_E_MEMORY;
      certificate.Decode();
      auto record = std::make_unique<CqemRecipientInfo>();
      record->m_version.m_dwValue = 0;
      record->SetKeyEncryptionAlgorithm(algorithm);
      // A recipient whose key cannot be transported would never be able to open the file; the
      // envelope fails rather than leaving someone out unnoticed.
      if (certificate.GetIssuerAndSerial(record->m_rid) != 1 ||
          provider.RsaEncrypt(m_key, certificate.m_subjectPublicKeyInfo, record->m_encryptedKey) != QEM_S_OK ||
          record->m_encryptedKey.IsEmpty())
        return QEM_E_EXCEPTION;
      if (m_envelope.m_recipientInfos.Append(std::move(record)) != QEM_S_OK) return QEM_E_MEMORY;
    }
    return QEM_S_OK;
  }

  void MarkSigned() {
    static_cast<void>(m_envelope.m_encryptedContentInfo.m_contentTypeDer.SetBytes(kSignedDataType,
                                                                                  sizeof kSignedDataType));
  }

  // Negative flag: the EnvelopedData of the content; else the decrypted content.
  DWORD Write(const CqemString& fileName, LONG flag) {
    if (flag >= 0) return ReplaceFile(fileName, m_content);
    if (m_algorithm.cipher == 0) return QEM_E_EXCEPTION;
    CqemEncryptedContentInfo& info = m_envelope.m_encryptedContentInfo;
    if (CqemCryptoProvider::Instance().Encrypt(m_algorithm.cipher, m_algorithm.mode, m_key, info.m_iv, m_content,
                                               info.m_encryptedContent) != QEM_S_OK)
      return QEM_E_EXCEPTION;
    info.m_bContentPresent = 1;
    m_content.Wipe();  // the plain content is not needed any more
    return ReplaceFile(fileName, [this](HANDLE file) { return m_envelope.WriteDer(file, 0); });
  }

  // Positive when the content was decrypted; 0 after a message; else the failure.
  DWORD Open() {
    const CqemRecipientInfoList& recipients = m_envelope.m_recipientInfos;
    if (recipients.GetCount() == 0) {
      CqemKernelMessageBox(kTextNoRecipients, "Varentek Quillbox", kTopmost);
      return 0;
    }
    const std::vector<Candidate> candidates = CardCandidates();
    for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
      for (DWORD i = recipients.GetCount(); i-- > 0;) {
        CqemRecipientInfo* recipient = recipients.GetRecipient(i);
        if (recipient && recipient->m_rid.IsEqual(candidate->rid)) return DecryptContent(*recipient, *candidate);
      }
    }
    CqemKernelMessageBox(kTextNoRecipientKey, m_job.GetCaption(), dj::kStyleInformation);
    return 0;
  }

  CqemString m_content;

 private:
  DWORD DecryptContent(const CqemRecipientInfo& recipient, const Candidate& candidate) {
    CqemSignerKey key;
    key.card = candidate.card;
    key.key = candidate.key;
    key.certificateDer = candidate.key->m_certificate.m_der;
    CqemString block;
    const DWORD used =
        CqemDataJobCardInUse().UsePrivateKey(&m_job, key, recipient.m_encryptedKey, 0, block);
    if (used != QEM_S_OK) {
      block.Wipe();
      return QEM_E_EXCEPTION;
    }
    const CqemEncryptedContentInfo& info = m_envelope.m_encryptedContentInfo;
    DWORD result = RecogniseAlgorithm(info, m_algorithm);
    if (CqemSucceeded(result)) result = KeyOfBlock(block, m_algorithm.keyBytes, m_key);
    block.Wipe();
    if (!CqemSucceeded(result)) return result;
    if (info.m_encryptedContent.IsEmpty()) return QEM_E_INVALID_PARAMETER;
    result = CqemCryptoProvider::Instance().Decrypt(m_algorithm.cipher, m_algorithm.mode, m_key, info.m_iv,
                                                    info.m_encryptedContent, m_content);
    return result == QEM_S_OK ? QEM_S_OK : QEM_E_EXCEPTION;
  }

  CqemWrapIqemJob& m_job;
  CqemEnvelopedData m_envelope;
  Algorithm m_algorithm;
  CqemString m_key;
};

}  // namespace

DWORD CqemFileJob::EnvelopeFile(CqemWrapIqemJob& job) {
  Reset();
  static_cast<void>(CqemKernelLog().WriteLine("EnvelopeFile >"));
  if (!CqemSucceeded(ReadFileType(job))) return QEM_E_INVALID_PARAMETER;

  DWORD result = QEM_S_OK;
  if (!CqemSucceeded(ReadOutputFile(job)) || m_strOutputFile.IsEmpty()) {
    m_strOutputFile = m_strInputFile.EndsWithNoCase(".p7m") ? m_strInputFile : WithSuffix(m_strInputFile, ".p7m");
    if (FileExists(m_strOutputFile)) {
      CqemString chosen;
      if (AskSaveName(job, m_strOutputFile, kTextSaveEnvelope, chosen)) {
        m_strOutputFile = chosen;
      } else {
        m_strOutputFile.Free();
        result = QEM_E_CANCELLED;
      }
    }
  }

  // A detached signature is joined with its data first, so that the recipient gets both.
  CqemString toEncrypt = m_strInputFile, joined;
  if (CqemSucceeded(result) && (m_dwFileFlags & kQemFileFlagSeparate)) {
    CqemString data = m_strInputFile, signature = WithSuffix(m_strInputFile, ".p7s");
    if (m_dwFileKind == 0) {
      if (m_strInputFile.EndsWithNoCase(".p7s")) {
        signature = m_strInputFile;
        data = WithoutLast(m_strInputFile, 4);
      } else {
        result = QEM_E_INVALID_PARAMETER;
      }
    }
    if (CqemSucceeded(result)) {
      result = joined.SetTempFileName("qem");
      CqemSigner signer(m_kernel);
      signer.m_pJob = &job;
      if (CqemSucceeded(result))
        result = signer.Prepare(data, static_cast<LONG>(m_dwFileKind | kQemFileFlagSeparate), &signature);
      if (result == 0) result = QEM_E_INVALID_PARAMETER;
      if (CqemSucceeded(result))
        result = CqemSucceeded(signer.Save(joined, nullptr, kWriteAttached)) ? QEM_S_OK : QEM_E_EXCEPTION;
      if (CqemSucceeded(result)) {
        toEncrypt = joined;
        m_dwFileKind = kQemFileKindSigned;
        m_dwFileFlags &= ~kQemFileFlagSeparate;
      }
    }
  }

  if (CqemSucceeded(result) && m_kernel.IsStopping()) result = QEM_E_FAILURE;
  if (CqemSucceeded(result)) {
    CqemEnvelope envelope(job);
    result = envelope.Load(toEncrypt, 0);
    if (CqemSucceeded(result)) result = envelope.ChooseRecipients();
    if (CqemSucceeded(result) && m_dwFileKind == kQemFileKindSigned) envelope.MarkSigned();
    // The output is written through a temporary file renamed over it, also when it is the input.
    if (CqemSucceeded(result)) result = envelope.Write(m_strOutputFile, static_cast<LONG>(0x80000000u));
  }
  if (!joined.IsEmpty()) std::remove(joined.GetText());
  EndLine("EnvelopeFile", result);
  Closing(m_dwDoJobFlags, job, result, kTextEnveloped, kTextNotEnveloped);
  return result;
}

DWORD CqemFileJob::DevelopeFile(CqemWrapIqemJob& job) {
  Reset();
  static_cast<void>(CqemKernelLog().WriteLine("DevelopeFile >"));
  static_cast<void>(ReadFileType(job));

  DWORD result = QEM_S_OK;
  if (!CqemSucceeded(ReadOutputFile(job)) || m_strOutputFile.IsEmpty()) {
    const bool known = m_strInputFile.EndsWithNoCase(".p7m") || m_strInputFile.EndsWithNoCase(".pk7") ||
                       m_strInputFile.EndsWithNoCase(".kse") || m_strInputFile.EndsWithNoCase(".ksk");
    const CqemString proposal = known ? WithoutLast(m_strInputFile, 4) : WithSuffix(m_strInputFile, ".dat");
    if (FileExists(proposal) || !NameHasDot(proposal)) {
      CqemString chosen;
      if (AskSaveName(job, proposal, kTextSaveOpened, chosen)) m_strOutputFile = chosen;
      else result = QEM_E_CANCELLED;
    } else {
      m_strOutputFile = proposal;
    }
  }
  if (result == QEM_E_CANCELLED) return result;
  if (m_strOutputFile.IsEmpty()) {
    CqemKernelMessageBox(kTextNotOpened, job.GetCaption(), dj::kStyleWarning);
    return 0;
  }

  CqemEnvelope envelope(job);
  const DWORD loaded = envelope.Load(m_strInputFile, -1);
  if (!CqemSucceeded(loaded)) {
    CqemKernelMessageBox(kTextNotOpened, job.GetCaption(), dj::kStyleWarning);
    return loaded;
  }
  result = envelope.Open();
  if (CqemSucceeded(result)) {
    if (m_dwFileKind == kFileKindSignedEnvelope || m_dwFileKind == kFileKindReaderEnvelope) {
      // A signed file inside: the data to the output and the signature beside it.
      CqemString temporary;
      result = temporary.SetTempFileName("qem");
      if (CqemSucceeded(result)) result = envelope.Write(temporary, 0);
      if (CqemSucceeded(result)) {
        CqemSigner signer(m_kernel);
        signer.m_pJob = &job;
        const CqemString signature = WithSuffix(m_strOutputFile, ".p7s");
        // The content is a signed file whatever the envelope says it is.
        result = signer.Prepare(temporary, static_cast<LONG>(kQemFileKindSigned), nullptr);
        if (result == 0) result = QEM_E_INVALID_PARAMETER;
        if (CqemSucceeded(result))
          result = CqemSucceeded(signer.Save(m_strOutputFile, &signature, kWriteBoth)) ? QEM_S_OK : QEM_E_EXCEPTION;
      }
      if (!temporary.IsEmpty()) std::remove(temporary.GetText());
    } else {
      result = envelope.Write(m_strOutputFile, 0);
    }
  }
  envelope.m_content.Wipe();
  if (CqemSucceeded(result) && !NameHasDot(m_strOutputFile)) RenameByDocumentType(m_strOutputFile);
  EndLine("DevelopeFile", result);
  Closing(m_dwDoJobFlags, job, result, kTextOpened, kTextNotOpened);
  return result;
}
