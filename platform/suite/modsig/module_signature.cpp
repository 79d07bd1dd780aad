// The module signature checker: SHA-256 detached signatures verified with OpenSSL's EVP interface.
#include "platform/suite/modsig/module_signature.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/file_stamp.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"

namespace {

constexpr std::size_t kMaxSignature = 16 * 1024;  // far above any RSA or ECDSA signature
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxKeyFile = 64 * 1024;  // far above any PEM public key
constexpr int kMinRsaBits = 2048;
constexpr int kMinEcBits = 256;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string Normalised(const char* path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

// Opens a regular file for reading; null with the last error set.
File OpenRegular(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    platform::SetLastErrorFromErrno();
    return nullptr;
  }
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return file;
}

std::string KeyPath() {
  std::string path;
  DWORD size = 0;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kModSigSettingsKey, kModSigKeyValue, RRF_RT_REG_SZ, nullptr,
                   nullptr, &size) == ERROR_SUCCESS &&
      size > 1) {
    std::vector<char> buffer(size);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kModSigSettingsKey, kModSigKeyValue, RRF_RT_REG_SZ,
                     nullptr, buffer.data(), &size) == ERROR_SUCCESS) {
      path = Normalised(buffer.data());
    }
  }
  if (path.empty()) path = kModSigDefaultKeyFile;
  return path.front() == '/' ? path : platform::InstallDir() + path;
}

// The last usable key with the key file's text it came from. Parsing a PEM key through
// OpenSSL's decoders costs more than a check of a small file, and one verification asks for
// the same key several times; the file is still read each time, so a changed key counts at once.
struct KeyCache {
  std::mutex mutex;
  std::string pem;
  Key key;
};

KeyCache& TheKeyCache() {
  // OpenSSL first: its clean-up at exit then runs after this cache has freed its key.
  static const bool initialised = OPENSSL_init_crypto(0, nullptr) == 1;
  static_cast<void>(initialised);
  static KeyCache cache;
  return cache;
}

Key SharedKey(EVP_PKEY* key) {
  if (!key || EVP_PKEY_up_ref(key) != 1) return nullptr;
  return Key(key);
}

// The installation's public key; null with the last error set.
Key LoadKey() {
  const File file = OpenRegular(KeyPath());
  if (!file) return nullptr;
  std::string pem(kMaxKeyFile + 1, '\0');
  pem.resize(std::fread(pem.data(), 1, pem.size(), file.get()));
  if (std::ferror(file.get())) {
    SetLastError(ERROR_READ_FAULT);
    return nullptr;
  }
  KeyCache& cache = TheKeyCache();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.key && cache.pem == pem) return SharedKey(cache.key.get());
  }
  Key key;
  if (pem.size() <= kMaxKeyFile) {
    std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                   &BIO_free);
    if (text) key.reset(PEM_read_bio_PUBKEY(text.get(), nullptr, nullptr, nullptr));
  }
  const int type = key ? EVP_PKEY_get_base_id(key.get()) : EVP_PKEY_NONE;
  const int bits = key ? EVP_PKEY_get_bits(key.get()) : 0;
  if ((type == EVP_PKEY_RSA && bits >= kMinRsaBits) ||
      (type == EVP_PKEY_EC && bits >= kMinEcBits)) {
    std::lock_guard lock(cache.mutex);
    cache.key = SharedKey(key.get());
    cache.pem = cache.key ? std::move(pem) : std::string();
    return key;
  }
  SetLastError(ERROR_BAD_FORMAT);
  return nullptr;
}

// The whole signature file, refused when it is larger than any signature.
bool ReadSignature(const std::string& path, std::vector<unsigned char>& signature) {
  const File file = OpenRegular(path);
  if (!file) return false;
  signature.resize(kMaxSignature + 1);
  const std::size_t n = std::fread(signature.data(), 1, signature.size(), file.get());
  if (n == 0 || n > kMaxSignature || std::ferror(file.get())) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  signature.resize(n);
  return true;
}

// The files accepted so far: one verification checks the same few data files many times, and
// each check hashes the file and verifies an RSA signature. A file is accepted again without
// that only while its stamp (the same stamp means the same bytes, short of a rewrite that
// restores both times by hand), its signature's bytes and the key (the very key object, which
// the key cache hands out for an unchanged key file) are those it was accepted with.
struct Accepted {
  platform::FileStamp data;
  std::vector<unsigned char> signature;
  Key key;
};
struct VerdictCache {
  static constexpr std::size_t kMaxFiles = 256;
  std::mutex mutex;
  std::map<std::string, Accepted> files;
};

VerdictCache& TheVerdictCache() {
  static_cast<void>(TheKeyCache());  // its keys are freed after the ones held here
  static VerdictCache cache;
  return cache;
}

bool AcceptedBefore(const std::string& path, const platform::FileStamp& data,
                    const std::vector<unsigned char>& signature, const Key& key) {
  VerdictCache& cache = TheVerdictCache();
  std::lock_guard lock(cache.mutex);
  const auto it = cache.files.find(path);
  return it != cache.files.end() && it->second.data == data && it->second.key.get() == key.get() &&
         it->second.signature == signature;
}

void NoteAccepted(const std::string& path, const platform::FileStamp& data,
                  std::vector<unsigned char> signature, const Key& key) {
  Key held = SharedKey(key.get());
  if (!held) return;
  VerdictCache& cache = TheVerdictCache();
  std::lock_guard lock(cache.mutex);
  if (cache.files.size() >= VerdictCache::kMaxFiles) cache.files.clear();
  cache.files[path] = Accepted{data, std::move(signature), std::move(held)};
}

void ForgetAccepted(const std::string& path) {
  VerdictCache& cache = TheVerdictCache();
  std::lock_guard lock(cache.mutex);
  cache.files.erase(path);
}

// The signature of the data read from its start, checked with the key.
BOOL Verify(std::FILE* data, const std::vector<unsigned char>& signature, const Key& key);

BOOL Check(const char* rawPath) {
  const std::string path = Normalised(rawPath);
  const File data = OpenRegular(path);
  if (!data) return FALSE;
  std::vector<unsigned char> signature;
  if (!ReadSignature(path + ".sig", signature)) return FALSE;
  const Key key = LoadKey();
  if (!key) return FALSE;
  struct stat st {};
  if (fstat(fileno(data.get()), &st) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  const platform::FileStamp identity = platform::StampOf(st);
  if (AcceptedBefore(path, identity, signature, key)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!Verify(data.get(), signature, key)) {
    ForgetAccepted(path);
    return FALSE;
  }
  NoteAccepted(path, identity, std::move(signature), key);
  return TRUE;
}

BOOL Verify(std::FILE* data, const std::vector<unsigned char>& signature, const Key& key) {
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // RSA keys verify PKCS#1 v1.5, EVP's default padding, which `openssl dgst -sign` writes.
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    SetLastError(ERROR_BAD_FORMAT);
    return FALSE;
  }
  std::vector<unsigned char> chunk(kChunk);
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), data);
    if (n > 0 && EVP_DigestVerifyUpdate(context.get(), chunk.data(), n) != 1) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    if (n < chunk.size()) break;
  }
  if (std::ferror(data)) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  if (EVP_DigestVerifyFinal(context.get(), signature.data(), signature.size()) != 1) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

extern "C" BOOL QemModSigCheckFile(LPCSTR path) noexcept {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return Check(path);
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
  }
  return FALSE;
}
