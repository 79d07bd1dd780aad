// The soft-token modules' shared state and key operations: certificate list, inputs per token
// handle, signing and deciphering through CryptoAPI key containers, the opening PIN, the watch.
#include "modules/token/soft_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "modules/token/pin_prompt.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "platform/ui/message.h"
#include "platform/contract/result_codes.h"

namespace {

constexpr DWORD kBuffer = 2048;  // signature and cryptogram buffer
constexpr auto kWatchPeriod = std::chrono::milliseconds(2000);

class ReaderJob final : public platform::HandleObject {};

void Cleanse(std::vector<BYTE>& bytes) noexcept {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

bool BytesOf(const VARIANT& value, CqemString& out) {
  if (value.vt != (VT_ARRAY | VT_UI1)) return false;
  return CqemVariantToBytes(value, out) == QEM_S_OK;
}

// Bytes into the caller's VARIANT, what it held before freed first.
DWORD PutBytes(VARIANT* out, const void* data, std::size_t length) {
  if (!out) return QEM_E_NULL_POINTER;
  if (VariantClear(out) != S_OK) return QEM_E_INVALID_PARAMETER;
  CqemString value;
  if (length && value.SetBytes(data, static_cast<DWORD>(length)) != 1) return QEM_E_MEMORY;
  const DWORD rc = CqemBytesToVariant(out, value);
  value.Wipe();
  return rc;
}

std::string TextOf(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// One DER element header at pos: tag, content start and length inside size.
bool Header(const BYTE* d, std::size_t size, std::size_t pos, BYTE& tag, std::size_t& content,
            std::size_t& length) {
  if (pos + 2 > size) return false;
  tag = d[pos];
  std::size_t len = d[pos + 1], at = pos + 2;
  if (len & 0x80) {
    const std::size_t count = len & 0x7F;
    if (count == 0 || count > 2 || at + count > size) return false;
    len = 0;
    for (std::size_t i = 0; i < count; ++i) len = len << 8 | d[at + i];
    at += count;
  }
  if (at + len > size) return false;
  content = at;
  length = len;
  return true;
}

struct DigestKind {
  BYTE oid[9];
  std::size_t oidLength;
  ALG_ID algorithm;
  std::size_t size;
};
constexpr DigestKind kDigests[] = {
    {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, 5, CALG_SHA1, 20},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, 9, CALG_SHA_256, 32},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, 9, CALG_SHA_384, 48},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, 9, CALG_SHA_512, 64},
};

// A CryptoAPI context on an entry's container, released with the object.
class Context final {
 public:
  explicit Context(const CqemCertificate& entry) {
    const std::string container = TextOf(entry.m_containerName);
    const std::string provider = TextOf(entry.m_providerName);
    if (!CryptAcquireContextA(&m_prov, container.c_str(), provider.c_str(),
                              entry.m_dwProviderType, 0))
      m_prov = 0;
  }
  ~Context() {
    if (m_prov) CryptReleaseContext(m_prov, 0);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  HCRYPTPROV Get() const noexcept { return m_prov; }

 private:
  HCRYPTPROV m_prov = 0;
};

}  // namespace

void CqemSoftTokenModule::Inputs::Wipe() noexcept {
  data.Wipe();
  certificateId.Wipe();
  pin.Wipe();
}

CqemSoftTokenModule::CqemSoftTokenModule(const CqemSoftTokenNames& names,
                                         const CqemSoftTokenRules& rules)
    : m_names(names), m_rules(rules), m_thread([this](CqemThread& t) { return Watch(t); }) {}

CqemSoftTokenModule::~CqemSoftTokenModule() { Shutdown(); }

void CqemSoftTokenModule::Initialise(const std::string& moduleFolder) {
  std::lock_guard lock(m_lock);
  m_folder = moduleFolder;
  LoadSettings(moduleFolder);
  m_initialised = true;
}

void CqemSoftTokenModule::Shutdown() {
  m_thread.StopNoWait();
  while (m_thread.GetState() == CqemThread::kRunning)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  m_thread.Stop(0);
  std::lock_guard lock(m_lock);
  CloseStore();
  for (auto& [token, inputs] : m_inputs) inputs.Wipe();
  m_inputs.clear();
  ForgetOpeningPin();
  Cleanse(m_image);
  m_list.DeleteAll();
  m_cursor = 0;
  m_lastCertificateId.clear();
  m_lastContainer.clear();
  if (m_job) platform::HandleErase(static_cast<DWORD>(m_job));
  m_job = 0;
  m_handedOut = false;
  m_readerIndices.clear();
  m_readerIndex = -1;
  m_window = nullptr;
  m_opened = false;
  m_present = false;
  ForgetSettings();
  m_initialised = false;
}

DWORD CqemSoftTokenModule::OpenReader(LONG* job) {
  std::lock_guard lock(m_lock);
  if (m_handedOut) return 0;
  const DWORD handle = platform::HandleInsert(std::make_shared<ReaderJob>());
  if (!handle) return QEM_E_MEMORY;
  m_job = static_cast<LONG>(handle);
  m_handedOut = true;
  *job = m_job;
  return QEM_S_OK;
}

DWORD CqemSoftTokenModule::CloseReader(LONG job) {
  std::lock_guard lock(m_lock);
  if (!IsReaderJob(job)) return QEM_E_BAD_HANDLE;
  platform::HandleErase(static_cast<DWORD>(job));
  m_job = 0;
  // The reader's token goes with it: its inputs too.
  for (auto& [token, inputs] : m_inputs) inputs.Wipe();
  m_inputs.clear();
  return QEM_S_OK;
}

void CqemSoftTokenModule::AddReaderIndex(LONG index) {
  std::lock_guard lock(m_lock);
  m_readerIndices.push_back(index);
  m_readerIndex = index;
}

void CqemSoftTokenModule::Post(DWORD code) {
  const LONG index = m_readerIndex;
  if (index < 0 || !m_window) return;
  PostMessageA(m_window, 0x8000u + static_cast<UINT>(index), 0, static_cast<LPARAM>(code));
}

DWORD CqemSoftTokenModule::SetInput(DWORD id, DWORD token, const VARIANT& value) {
  CqemString bytes;
  if (!BytesOf(value, bytes)) return QEM_E_INVALID_PARAMETER;
  std::lock_guard lock(m_lock);
  Inputs& inputs = m_inputs[token];
  CqemString& slot = id == QEMJOB_NP_TOKEN_DATA     ? inputs.data
                     : id == QEMJOB_NP_TOKEN_CERTID ? inputs.certificateId
                                                    : inputs.pin;
  slot.Wipe();
  if (bytes.GetLength() && slot.SetBytes(bytes.GetData(), bytes.GetLength()) != 1) {
    bytes.Wipe();
    return QEM_E_MEMORY;
  }
  bytes.Wipe();
  return QEM_S_OK;
}

std::string CqemSoftTokenModule::CertificateId(const BYTE* der, DWORD length) {
  BYTE digest[20];
  unsigned int size = 0;
  if (EVP_Digest(der, length, digest, &size, EVP_sha1(), nullptr) != 1) return {};
  std::string id;
  char pair[3];
  for (BYTE b : digest) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    id += pair;
  }
  return id;
}

std::string CqemSoftTokenModule::SerialNumber() {
  m_lastCertificateId = CertificateId(m_image.data(), static_cast<DWORD>(m_image.size()));
  return m_lastCertificateId;
}

DWORD CqemSoftTokenModule::VerifyPin(const Inputs& inputs) {
  return m_hasOpeningPin && PinMatches(inputs.pin) ? QEM_S_OK : 0;
}

DWORD CqemSoftTokenModule::TokenRequest(DWORD id, DWORD token, VARIANT* out) {
  std::lock_guard lock(m_lock);
  static const Inputs kNone;
  const auto found = m_inputs.find(token);
  const Inputs& inputs = found == m_inputs.end() ? kNone : found->second;
  switch (id) {
    case QEMJOB_JOB_VERIFYPIN:
      return VerifyPin(inputs);
    case QEMJOB_JOB_SIGN:
    case QEMJOB_JOB_DECIPHER: {
      std::vector<BYTE> result;
      const DWORD rc = id == QEMJOB_JOB_SIGN ? Sign(inputs, result) : Decipher(inputs, result);
      if (rc != QEM_S_OK) return rc;
      const DWORD put = PutBytes(out, result.data(), result.size());
      Cleanse(result);
      return put == QEM_S_OK ? QEM_S_OK : put;
    }
    case QEMJOB_NP_SC_NAME: {
      const std::string serial = SerialNumber();
      const DWORD put = PutBytes(out, serial.data(), serial.size());
      return put == QEM_S_OK ? QEM_S_OK : put;
    }
    case QEMJOB_NP_TOKEN_CERTIFICATE: {
      if (m_cursor >= m_list.GetCount()) return 0;
      const CqemCertificate* entry = m_list.GetAt(m_cursor);
      const DWORD put = PutBytes(out, entry->m_der.GetData(), entry->m_der.GetLength());
      if (put != QEM_S_OK) return put;
      m_lastCertificateId = CertificateId(entry->m_der.GetData(), entry->m_der.GetLength());
      m_lastContainer = TextOf(entry->m_containerName);
      ++m_cursor;
      return QEM_S_OK;
    }
    case QEMJOB_NP_PFX_KEYDIGEST: {
      const DWORD put = PutBytes(out, m_lastCertificateId.data(), m_lastCertificateId.size());
      return put == QEM_S_OK ? QEM_S_OK : put;
    }
    case QEMJOB_NP_TOKEN_SETTING: {
      const DWORD put = PutBytes(out, m_lastContainer.data(), m_lastContainer.size());
      return put == QEM_S_OK ? QEM_S_OK : put;
    }
    default:
      return QEM_E_NOT_SUPPORTED;
  }
}

DWORD CqemSoftTokenModule::Sign(const Inputs& inputs, std::vector<BYTE>& out) {
  const BYTE* d = inputs.data.GetData();
  const std::size_t n = inputs.data.GetLength();
  ALG_ID algorithm = CALG_SSL3_SHAMD5;
  std::vector<BYTE> value;
  if (n > 0 && d[0] == 0x30) {
    BYTE tag = 0;
    std::size_t c = 0, l = 0, c2 = 0, l2 = 0, c3 = 0, l3 = 0;
    if (!Header(d, n, 0, tag, c, l)) return 0;
    if (!Header(d, n, c, tag, c2, l2) || tag != 0x30) return 0;
    if (!m_rules.allDigests) {
      // Only SHA-1, its value at offset 15 of the DigestInfo.
      if (!Header(d, n, c2, tag, c3, l3) || tag != 0x06) return QEM_E_EXCEPTION;
      if (l3 != 5 || std::memcmp(d + c3, kDigests[0].oid, 5) != 0 || n < 35)
        return QEM_E_EXCEPTION;
      algorithm = CALG_SHA1;
      value.assign(d + 15, d + 35);
    } else {
      if (!Header(d, n, c2, tag, c3, l3) || tag != 0x06) return 0;
      const DigestKind* kind = nullptr;
      for (const DigestKind& k : kDigests)
        if (k.oidLength == l3 && std::memcmp(d + c3, k.oid, l3) == 0) kind = &k;
      if (!kind || n < kind->size) return QEM_E_EXCEPTION;
      algorithm = kind->algorithm;
      value.assign(d + n - kind->size, d + n);
    }
  } else {
    // The value itself, a bare PKCS#1 block: the SSL3 pair's 36 bytes and nothing else.
    if (n != 36) return QEM_E_EXCEPTION;
    value.assign(d, d + n);
  }
  const std::string wanted = TextOf(inputs.certificateId);
  bool signedOnce = false;
  for (DWORD i = 0; i < m_list.GetCount(); ++i) {
    const CqemCertificate& entry = *m_list.GetAt(i);
    if (CertificateId(entry.m_der.GetData(), entry.m_der.GetLength()) != wanted) continue;
    if (!entry.m_providerName.GetLength() || !entry.m_containerName.GetLength()) continue;
    const Context context(entry);
    if (!context.Get()) continue;  // a container of an earlier open, gone
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(context.Get(), algorithm, 0, 0, &hash)) return QEM_E_EXCEPTION;
    BYTE signature[kBuffer];
    DWORD length = sizeof signature;
    bool ok = CryptSetHashParam(hash, HP_HASHVAL, value.data(), 0) &&
              CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, signature, &length);
    if (!ok && m_rules.trySignatureKey) {
      length = sizeof signature;
      ok = CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature, &length);
    }
    CryptDestroyHash(hash);
    if (!ok) return QEM_E_EXCEPTION;
    out.assign(std::reverse_iterator(signature + length), std::reverse_iterator(signature));
    signedOnce = true;
    if (!m_rules.signEveryMatch) break;
  }
  // No certificate of that identifier: no signature, and no success without one.
  return signedOnce ? QEM_S_OK : QEM_E_EXCEPTION;
}

DWORD CqemSoftTokenModule::Decipher(const Inputs& inputs, std::vector<BYTE>& out) {
  const std::size_t n = inputs.data.GetLength();
  if (n == 0 || n > kBuffer) return QEM_E_EXCEPTION;
  const std::string wanted = TextOf(inputs.certificateId);
  for (DWORD i = 0; i < m_list.GetCount(); ++i) {
    const CqemCertificate& entry = *m_list.GetAt(i);
    if (CertificateId(entry.m_der.GetData(), entry.m_der.GetLength()) != wanted) continue;
    if (!entry.m_providerName.GetLength() || !entry.m_containerName.GetLength()) continue;
    const Context context(entry);
    if (!context.Get()) continue;
    std::vector<BYTE> buffer(kBuffer, 0);
    const BYTE* d = inputs.data.GetData();
    std::reverse_copy(d, d + n, buffer.begin());
    HCRYPTKEY key = 0;
    DWORD length = static_cast<DWORD>(n);
    const bool ok = CryptGetUserKey(context.Get(), AT_KEYEXCHANGE, &key) &&
                    CryptDecrypt(key, 0, TRUE, 0, buffer.data(), &length);
    const DWORD error = ok ? 0 : GetLastError();
    if (key) CryptDestroyKey(key);
    if (!ok) {
      Cleanse(buffer);
      return m_rules.decipherWinError ? CqemWin32Status(error) : QEM_E_EXCEPTION;
    }
    out.assign(buffer.begin(), buffer.begin() + length);
    Cleanse(buffer);
    return QEM_S_OK;
  }
  return QEM_E_EXCEPTION;
}

namespace {

// SHA-256 over salt and PIN; false when the digest cannot be had.
bool SaltedDigest(const BYTE (&salt)[16], const CqemString& pin, BYTE (&digest)[32]) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int length = 0;
  const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, salt, sizeof salt) == 1 &&
                  EVP_DigestUpdate(ctx, pin.GetData(), pin.GetLength()) == 1 &&
                  EVP_DigestFinal_ex(ctx, digest, &length) == 1 && length == sizeof digest;
  EVP_MD_CTX_free(ctx);  // cleanses its state
  return ok;
}

}  // namespace

bool CqemSoftTokenModule::PinMatches(const CqemString& pin) const {
  BYTE digest[32];
  const bool same =
      SaltedDigest(m_pinSalt, pin, digest) && CRYPTO_memcmp(digest, m_pinDigest, sizeof digest) == 0;
  OPENSSL_cleanse(digest, sizeof digest);
  return same;
}

void CqemSoftTokenModule::ForgetOpeningPin() noexcept {
  OPENSSL_cleanse(m_pinSalt, sizeof m_pinSalt);
  OPENSSL_cleanse(m_pinDigest, sizeof m_pinDigest);
  m_hasOpeningPin = false;
}

void CqemSoftTokenModule::CloseStore() {
  if (m_store) CertCloseStore(m_store, 0);
  m_store = nullptr;
  for (auto& [token, inputs] : m_inputs) inputs.Wipe();
}

bool CqemSoftTokenModule::ReadImage(const std::vector<BYTE>& bytes) {
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
  if (bytes.empty() || !PFXIsPFXBlob(&blob)) return false;
  Cleanse(m_image);
  m_image = bytes;
  return true;
}

DWORD CqemSoftTokenModule::Import(const CqemString& pin) {
  CloseStore();
  ForgetOpeningPin();
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(m_image.size()), m_image.data()};
  std::u16string wide = platform::Utf8ToUtf16(TextOf(pin));
  HCERTSTORE store = PFXImportCertStore(&blob, wide.c_str(), 0);
  const DWORD error = store ? 0 : GetLastError();
  OPENSSL_cleanse(wide.data(), wide.size() * sizeof(char16_t));
  if (!store) return CqemWin32Status(error);
  m_store = store;
  FillList(store);
  m_hasOpeningPin = RAND_bytes(m_pinSalt, sizeof m_pinSalt) == 1 &&
                    SaltedDigest(m_pinSalt, pin, m_pinDigest);
  return QEM_S_OK;
}

DWORD CqemSoftTokenModule::ReaderCommand(const VARIANT& value) {
  m_opened = false;
  m_closedCause = 0;
  CqemString bytes;
  if (!BytesOf(value, bytes) || bytes.GetLength() <= 4) return 0;
  const BYTE* d = bytes.GetData();
  std::vector<BYTE> rest(d + 4, d + bytes.GetLength());
  bytes.Wipe();
  {
    std::lock_guard lock(m_lock);
    if (!ReadImage(rest)) {
      // Not an image: a file name whose content must be one.
      const std::string name(rest.begin(), std::find(rest.begin(), rest.end(), BYTE{0}));
      std::ifstream in(name, std::ios::binary);
      std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) file.clear();
      if (!ReadImage(file)) {
        Cleanse(m_image);
        return 0;
      }
    }
    CloseStore();
  }
  return OpenWithPrompt();
}

DWORD CqemSoftTokenModule::OpenWithPrompt() {
  CqemPinPrompt prompt;
  prompt.m_reader = m_names.readerName;
  prompt.m_card = "Soft-Token";
  prompt.m_helpFolder = m_folder;
  // A mistyped PIN is said at once and asked again, a few times, rather than leaving the token
  // closed until the kernel restarts; other import failures are no typing error.
  constexpr int kPinAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    CqemString pin;
    if (!AskSoftTokenPin(prompt, pin)) {
      std::lock_guard lock(m_lock);
      ForgetOpeningPin();
      m_closedCause = kQemSoftTokenPinCancelled;
      return QEM_E_CANCELLED;
    }
    DWORD rc = 0;
    {
      std::lock_guard lock(m_lock);
      rc = Import(pin);
      pin.Wipe();
      if (rc == QEM_S_OK) {
        m_closedCause = 0;
        m_opened = true;
        return QEM_S_OK;
      }
      m_closedCause = kQemSoftTokenPinRefused;
    }
    if (rc != CqemWin32Status(ERROR_INVALID_PASSWORD)) return 0;
    TellWrongSoftTokenPin(prompt, attempt == kPinAttempts);
    if (attempt == kPinAttempts) return 0;
  }
}

// The store opens before the watch starts, so that the watch's first pass already reports the
// token rather than the one a period later. That first pass runs here, before the answer: its
// reports reach the kernel ahead of anything the kernel posts behind the watch's start, so the
// kernel's first identification pass includes the token.
DWORD CqemSoftTokenModule::StartThreads() {
  const DWORD opened = OnStartThreads();
  if (m_job) {
    WatchPass();
    static_cast<void>(m_thread.Start());
  }
  return opened;
}

DWORD CqemSoftTokenModule::StopThreads() {
  static_cast<void>(m_thread.Stop(0));
  return QEM_S_OK;
}

DWORD CqemSoftTokenModule::Watch(CqemThread& thread) {
  while (!thread.IsStopRequested()) {
    WatchPass();
    for (auto waited = std::chrono::milliseconds(0);
         waited < kWatchPeriod && !thread.IsStopRequested(); waited += std::chrono::milliseconds(50))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  OnWatchEnd();
  return 0;
}
