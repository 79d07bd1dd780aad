// OpenSSL 3 bound by name through the platform loader; the function types are declared here.
#include "modules/support/ssl_binding.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/base/guard.h"
#include "modules/support/socket_status.h"
#include "platform/os/folders.h"
#include "platform/os/library.h"

namespace {

// The names this binding calls, in lookup order. A library lacking one is not used.
constexpr const char* kSslFunctions[] = {
    "OPENSSL_init_ssl",
    "TLS_client_method",
    "SSL_CTX_new",
    "SSL_CTX_free",
    "SSL_CTX_ctrl",
    "SSL_CTX_set_verify",
    "SSL_CTX_set_default_verify_paths",
    "SSL_CTX_load_verify_locations",
    "SSL_new",
    "SSL_free",
    "SSL_set_fd",
    "SSL_set_connect_state",
    "SSL_connect",
    "SSL_read",
    "SSL_write",
    "SSL_shutdown",
    "SSL_get_error",
    "SSL_pending",
    "SSL_get1_peer_certificate",
    "SSL_get_verify_result",
    "SSL_ctrl",
    "SSL_set1_host",
    "SSL_get_version",
    "SSL_CTX_use_certificate",
    "SSL_CTX_use_PrivateKey",
};
// Must name everything that Api takes from the crypto library: As finds only registered names and
// gives a null pointer for others.
constexpr const char* kCryptoFunctions[] = {
    "X509_free", "ERR_clear_error", "X509_verify_cert_error_string", "d2i_X509",
    "X509_get_pubkey", "EVP_PKEY_get1_RSA", "EVP_PKEY_free", "EVP_PKEY_new", "EVP_PKEY_assign",
    "RSA_meth_new", "RSA_meth_set_sign", "RSA_set_method", "RSA_free", "RSA_size"};

// OpenSSL's constants for the client key (ssl.h, obj_mac.h, evp.h).
constexpr int kCtrlChainCert = 89;               // SSL_CTRL_CHAIN_CERT
// This setting and the next are macros over SSL_CTX_ctrl in OpenSSL's headers, not exported
// functions, so they need the command number and cannot be looked up by name.
constexpr int kCtrlSetClientSigalgsList = 102;   // SSL_CTRL_SET_CLIENT_SIGALGS_LIST
constexpr int kCtrlSetMaxProtoVersion = 124;     // SSL_CTRL_SET_MAX_PROTO_VERSION
// TLS 1.3 does not allow PKCS#1 v1.5 signatures in the handshake, so a context with a delegated
// key stops at 1.2.
constexpr long kTls12 = 0x0303;                  // TLS1_2_VERSION
constexpr int kEvpPkeyRsa = 6;                   // EVP_PKEY_RSA
// The digest numbers OpenSSL hands to the sign function; they choose the head in DigestInfoHead.
constexpr int kNidSha256 = 672, kNidSha384 = 673, kNidSha512 = 674;
// RSA PKCS#1 v1.5 with SHA-2 only: the client's own signature is a DigestInfo the card signs.
constexpr const char* kClientSigalgs = "RSA+SHA256:RSA+SHA384:RSA+SHA512";

// The DER head of a DigestInfo (RFC 8017 9.2 note 1) for the digest; empty for another one.
std::string DigestInfoHead(int nid) {
  switch (nid) {
    case kNidSha256:
      // The length is given because the bytes contain a NUL, at which a string built from the
      // pointer alone would end.
      return std::string("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
    case kNidSha384:
      return std::string("\x30\x41\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30", 19);
    case kNidSha512:
      return std::string("\x30\x51\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19);
    // The empty head makes DelegatedSign refuse the digest.
    default:
      return {};
  }
}

// The signer of the handshake running on this thread (set around SSL_connect).
thread_local const CqemClientKeySigner* t_signer = nullptr;

// OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS: what SSL_library_init and
// SSL_load_error_strings did before OpenSSL 1.1.
constexpr std::uint64_t kInitFlags = 0x00200000ULL | 0x00000002ULL;

// InstallDir must end in a separator, since the folder name is appended directly.
std::string DefaultAnchorFolder() { return platform::InstallDir() + "Data/TLSAnchors/"; }

// Looks up a registered address and casts it to the type of the Api member. The cast checks
// nothing: a member declared with the wrong signature compiles and fails only when called.
template <class F>
F As(const CqemSslLibrary& entry, const char* name) {
  const CqemSslFunction* function = CqemSslBinding::FindFunction(entry, name);
  return function ? reinterpret_cast<F>(function->address) : nullptr;
}

}  // namespace

// The typed table of OpenSSL entry points, declared by hand so that the program builds without
// OpenSSL's headers. Each signature must match the library's own. Keys, RSA objects and RSA
// methods are plain void pointers here, so the compiler does not notice when they are mixed up.
struct CqemSslBinding::Api {
  int (*OPENSSL_init_ssl)(std::uint64_t, const void*);
  const QemSslMethod* (*TLS_client_method)();
  QemSslContext* (*SSL_CTX_new)(const QemSslMethod*);
  void (*SSL_CTX_free)(QemSslContext*);
  long (*SSL_CTX_ctrl)(QemSslContext*, int, long, void*);
  void (*SSL_CTX_set_verify)(QemSslContext*, int, int (*)(int, void*));
  int (*SSL_CTX_set_default_verify_paths)(QemSslContext*);
  int (*SSL_CTX_load_verify_locations)(QemSslContext*, const char*, const char*);
  QemSslConnection* (*SSL_new)(QemSslContext*);
  void (*SSL_free)(QemSslConnection*);
  int (*SSL_set_fd)(QemSslConnection*, int);
  void (*SSL_set_connect_state)(QemSslConnection*);
  int (*SSL_connect)(QemSslConnection*);
  int (*SSL_read)(QemSslConnection*, void*, int);
  int (*SSL_write)(QemSslConnection*, const void*, int);
  int (*SSL_shutdown)(QemSslConnection*);
  int (*SSL_get_error)(const QemSslConnection*, int);
  int (*SSL_pending)(const QemSslConnection*);
  QemX509* (*SSL_get1_peer_certificate)(const QemSslConnection*);
  long (*SSL_get_verify_result)(const QemSslConnection*);
  long (*SSL_ctrl)(QemSslConnection*, int, long, void*);
  int (*SSL_set1_host)(QemSslConnection*, const char*);
  const char* (*SSL_get_version)(const QemSslConnection*);
  void (*X509_free)(QemX509*);
  void (*ERR_clear_error)();
  const char* (*X509_verify_cert_error_string)(long);
  int (*SSL_CTX_use_certificate)(QemSslContext*, QemX509*);
  int (*SSL_CTX_use_PrivateKey)(QemSslContext*, void*);
  QemX509* (*d2i_X509)(QemX509**, const unsigned char**, long);
  void* (*X509_get_pubkey)(QemX509*);
  void* (*EVP_PKEY_get1_RSA)(void*);
  void (*EVP_PKEY_free)(void*);
  void* (*EVP_PKEY_new)();
  int (*EVP_PKEY_assign)(void*, int, void*);
  void* (*RSA_meth_new)(const char*, int);
  // The callback type is the signature of DelegatedSign; the two must change together.
  int (*RSA_meth_set_sign)(void*, int (*)(int, const unsigned char*, unsigned, unsigned char*,
                                          unsigned*, const void*));
  int (*RSA_set_method)(void*, const void*);
  void (*RSA_free)(void*);
  int (*RSA_size)(const void*);

  // Init builds the table only after RegisterAll has succeeded for both libraries, so no member is
  // null. The addresses are copied, so the table does not depend on the lists of registered
  // functions, but both libraries must stay loaded. A new function needs a member, an initializer
  // and its name in the list of the right library.
  Api(const CqemSslLibrary& ssl, const CqemSslLibrary& crypto)
      : OPENSSL_init_ssl(As<decltype(OPENSSL_init_ssl)>(ssl, "OPENSSL_init_ssl")),
        TLS_client_method(As<decltype(TLS_client_method)>(ssl, "TLS_client_method")),
        SSL_CTX_new(As<decltype(SSL_CTX_new)>(ssl, "SSL_CTX_new")),
        SSL_CTX_free(As<decltype(SSL_CTX_free)>(ssl, "SSL_CTX_free")),
        SSL_CTX_ctrl(As<decltype(SSL_CTX_ctrl)>(ssl, "SSL_CTX_ctrl")),
        SSL_CTX_set_verify(As<decltype(SSL_CTX_set_verify)>(ssl, "SSL_CTX_set_verify")),
        SSL_CTX_set_default_verify_paths(As<decltype(SSL_CTX_set_default_verify_paths)>(
            ssl, "SSL_CTX_set_default_verify_paths")),
        SSL_CTX_load_verify_locations(
            As<decltype(SSL_CTX_load_verify_locations)>(ssl, "SSL_CTX_load_verify_locations")),
        SSL_new(As<decltype(SSL_new)>(ssl, "SSL_new")),
        SSL_free(As<decltype(SSL_free)>(ssl, "SSL_free")),
        SSL_set_fd(As<decltype(SSL_set_fd)>(ssl, "SSL_set_fd")),
        SSL_set_connect_state(As<decltype(SSL_set_connect_state)>(ssl, "SSL_set_connect_state")),
        SSL_connect(As<decltype(SSL_connect)>(ssl, "SSL_connect")),
        SSL_read(As<decltype(SSL_read)>(ssl, "SSL_read")),
        SSL_write(As<decltype(SSL_write)>(ssl, "SSL_write")),
        SSL_shutdown(As<decltype(SSL_shutdown)>(ssl, "SSL_shutdown")),
        SSL_get_error(As<decltype(SSL_get_error)>(ssl, "SSL_get_error")),
        SSL_pending(As<decltype(SSL_pending)>(ssl, "SSL_pending")),
        SSL_get1_peer_certificate(
            As<decltype(SSL_get1_peer_certificate)>(ssl, "SSL_get1_peer_certificate")),
        SSL_get_verify_result(As<decltype(SSL_get_verify_result)>(ssl, "SSL_get_verify_result")),
        SSL_ctrl(As<decltype(SSL_ctrl)>(ssl, "SSL_ctrl")),
        SSL_set1_host(As<decltype(SSL_set1_host)>(ssl, "SSL_set1_host")),
        SSL_get_version(As<decltype(SSL_get_version)>(ssl, "SSL_get_version")),
        X509_free(As<decltype(X509_free)>(crypto, "X509_free")),
        ERR_clear_error(As<decltype(ERR_clear_error)>(crypto, "ERR_clear_error")),
        X509_verify_cert_error_string(
            As<decltype(X509_verify_cert_error_string)>(crypto, "X509_verify_cert_error_string")),
        SSL_CTX_use_certificate(As<decltype(SSL_CTX_use_certificate)>(ssl, "SSL_CTX_use_certificate")),
        SSL_CTX_use_PrivateKey(As<decltype(SSL_CTX_use_PrivateKey)>(ssl, "SSL_CTX_use_PrivateKey")),
        d2i_X509(As<decltype(d2i_X509)>(crypto, "d2i_X509")),
        X509_get_pubkey(As<decltype(X509_get_pubkey)>(crypto, "X509_get_pubkey")),
        EVP_PKEY_get1_RSA(As<decltype(EVP_PKEY_get1_RSA)>(crypto, "EVP_PKEY_get1_RSA")),
        EVP_PKEY_free(As<decltype(EVP_PKEY_free)>(crypto, "EVP_PKEY_free")),
        EVP_PKEY_new(As<decltype(EVP_PKEY_new)>(crypto, "EVP_PKEY_new")),
        EVP_PKEY_assign(As<decltype(EVP_PKEY_assign)>(crypto, "EVP_PKEY_assign")),
        RSA_meth_new(As<decltype(RSA_meth_new)>(crypto, "RSA_meth_new")),
        RSA_meth_set_sign(As<decltype(RSA_meth_set_sign)>(crypto, "RSA_meth_set_sign")),
        RSA_set_method(As<decltype(RSA_set_method)>(crypto, "RSA_set_method")),
        RSA_free(As<decltype(RSA_free)>(crypto, "RSA_free")),
        RSA_size(As<decltype(RSA_size)>(crypto, "RSA_size")) {}
};

namespace {

// RSA_METHOD's sign: the DigestInfo of the hash signed by the thread's signer.
int DelegatedSign(int nid, const unsigned char* hash, unsigned length, unsigned char* out,
                  unsigned* outLength, const void* rsa) {
  // A failed call thus reports no signature bytes. The answers follow OpenSSL's rule for this
  // callback: 1 for success, 0 for failure.
  if (outLength) *outLength = 0;
  const std::string head = DigestInfoHead(nid);
  const CqemSslBinding* binding = CqemSslBinding::Instance();
  // Without a signer set on this thread the handshake's signature fails, as there is no private
  // key here to fall back on.
  if (head.empty() || !t_signer || !*t_signer || !hash || !out || !outLength || !binding)
    return 0;
  std::string signature;
  // The signer gets head and hash as one piece, for SHA-256 19 + 32 = 51 bytes. The padding to the
  // key's size is left to it.
  if (!(*t_signer)(head + std::string(reinterpret_cast<const char*>(hash), length), signature))
    return 0;
  const int size = binding->RsaSize(rsa);
  // An RSA signature is exactly as long as the modulus, 256 bytes for a 2048-bit key, and out has
  // room for that much. Any other length is refused before the copy.
  if (size <= 0 || signature.size() != static_cast<std::size_t>(size)) return 0;
  std::memcpy(out, signature.data(), signature.size());
  *outLength = static_cast<unsigned>(signature.size());
  return 1;
}

}  // namespace

// Uses m_api unchecked. DelegatedSign, its caller here, is installed only by UseClientKey, which
// requires a finished Init.
int CqemSslBinding::RsaSize(const void* rsa) const { return m_api->RSA_size(rsa); }

// Puts the signer in place for this thread and remembers the one before, so scopes can be nested.
// Only the pointer is kept, so the signer must live as long as the scope, and the scope must end
// on the thread it began on.
CqemSslBinding::ScopedSigner::ScopedSigner(const CqemClientKeySigner* signer) noexcept
    : m_previous(t_signer) {
  t_signer = signer;
}

CqemSslBinding::ScopedSigner::~ScopedSigner() { t_signer = m_previous; }

// Gives the context a client certificate whose private key is not in the process. The
// certificate's public RSA key gets a method whose sign step is DelegatedSign and is then set as
// the private key. The signing happens later, during the handshake, through the signer that a
// ScopedSigner has set on that thread.
DWORD CqemSslBinding::UseClientKey(QemSslContext* context, const std::string& certificateDer,
                                   const std::vector<std::string>& chainDer) const {
  if (!m_bInitialized || !context || certificateDer.empty()) return QEM_SOCK_E_FAILURE;
  const Api& api = *m_api;
  // Made once and shared by all contexts. It is not freed, since the keys made below go on
  // pointing to it. The outcome of the first attempt is kept for later calls.
  static void* const method = [&api] {
    void* made = api.RSA_meth_new("Quillbox delegated key", 0);
    if (made && api.RSA_meth_set_sign(made, &DelegatedSign) != 1) made = nullptr;
    return made;
  }();
  if (!method) return QEM_SOCK_E_FAILURE;
  // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local copy.
  const auto* bytes = reinterpret_cast<const unsigned char*>(certificateDer.data());
  // Releases this function's reference on every return; the context takes its own when it accepts
  // the certificate.
  std::unique_ptr<QemX509, CqemSslFree> certificate(
      api.d2i_X509(nullptr, &bytes, static_cast<long>(certificateDer.size())), CqemSslFree{this});
  if (!certificate || api.SSL_CTX_use_certificate(context, certificate.get()) != 1)
    return QEM_SOCK_E_FAILURE;
  // A chain entry that cannot be parsed is left out and the rest are still added.
  for (const std::string& der : chainDer) {
    const auto* next = reinterpret_cast<const unsigned char*>(der.data());
    QemX509* link = api.d2i_X509(nullptr, &next, static_cast<long>(der.size()));
    // SSL_CTX_add1_chain_cert takes its own reference.
    if (link) static_cast<void>(api.SSL_CTX_ctrl(context, kCtrlChainCert, 1, link));
    if (link) api.X509_free(link);
  }
  // The public key of the certificate, its private operation delegated.
  void* publicKey = api.X509_get_pubkey(certificate.get());
  // Null for a key that is not RSA, so other certificates end in failure here. The call hands over
  // a reference of its own, which is why publicKey can be released right after it.
  void* rsa = publicKey ? api.EVP_PKEY_get1_RSA(publicKey) : nullptr;
  if (publicKey) api.EVP_PKEY_free(publicKey);
  if (!rsa) return QEM_SOCK_E_FAILURE;
  void* key = api.EVP_PKEY_new();
  // The assign must come last: once it succeeds, rsa belongs to key and is freed with it. If any
  // of the three steps fails, rsa is still owned here and is released below.
  if (!key || api.RSA_set_method(rsa, method) != 1 || api.EVP_PKEY_assign(key, kEvpPkeyRsa, rsa) != 1) {
    api.RSA_free(rsa);
    if (key) api.EVP_PKEY_free(key);
    return QEM_SOCK_E_FAILURE;
  }
  // The key carries the public values of the certificate set above, so OpenSSL accepts the two as
  // a pair.
  const int used = api.SSL_CTX_use_PrivateKey(context, key);
  api.EVP_PKEY_free(key);  // the context keeps its own reference
  // The signature list and the version cap belong to the key: without them the handshake could ask
  // for a signature that DelegatedSign cannot give. A failure here does not take the certificate
  // and key out of the context again.
  if (used != 1 ||
      api.SSL_CTX_ctrl(context, kCtrlSetClientSigalgsList, 0, const_cast<char*>(kClientSigalgs)) != 1 ||
      api.SSL_CTX_ctrl(context, kCtrlSetMaxProtoVersion, kTls12, nullptr) != 1)
    return QEM_SOCK_E_FAILURE;
  return QEM_SOCK_OK;
}

// This and the two overloads below let a unique_ptr release OpenSSL objects through the binding
// that made them. A deleter without a binding frees nothing.
void CqemSslFree::operator()(QemSslContext* context) const noexcept {
  if (context && binding) binding->SSL_CTX_free(context);
}
void CqemSslFree::operator()(QemSslConnection* connection) const noexcept {
  if (connection && binding) binding->SSL_free(connection);
}
void CqemSslFree::operator()(QemX509* certificate) const noexcept {
  if (certificate && binding) binding->X509_free(certificate);
}

// The handle is cleared afterwards, so a second call does nothing.
void CqemLibraryHandle::Free() noexcept {
  if (m_hModule) (void)::FreeLibrary(m_hModule);
  m_hModule = nullptr;
}

// Constructor and destructor are defined in this file because destroying the held table needs the
// complete Api type.
CqemSslBinding::CqemSslBinding() = default;
CqemSslBinding::~CqemSslBinding() = default;

CqemSslBinding* CqemSslBinding::Instance() noexcept {
  // Deliberately never destroyed: OpenSSL stays loaded until the process ends, so nothing that
  // runs at exit can meet it half unloaded.
  static CqemSslBinding* const binding = new (std::nothrow) CqemSslBinding();
  // Null when the allocation failed, so callers have to check it, as DelegatedSign does.
  return binding;
}

bool CqemSslBinding::IsInitialized() const noexcept {
  // Pairs with the release store in Init: a thread that reads true here also sees the finished
  // function table.
  return m_bInitialized.load(std::memory_order_acquire);
}

// Takes m_lock, so Init, which already holds it, searches the list itself. A null name is looked
// up as the empty one. The entry stays owned by the list.
CqemSslLibrary* CqemSslBinding::FindLibrary(const char* fileName) noexcept {
  std::lock_guard lock(m_lock);
  for (const auto& entry : m_libraries) {
    if (CqemNetTextCompare(entry->m_fileName.GetText(), fileName ? fileName : "") == 0)
      return entry.get();
  }
  return nullptr;
}

DWORD CqemSslBinding::LoadLibrary(CqemSslLibrary& entry, const char* fileName) noexcept {
  // Copying the name may throw, and an exception leaving a noexcept function would end the
  // process, so it becomes a status.
  try {
    entry.m_fileName = CqemNetString(fileName);
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_SOCK_E_TLS_UNAVAILABLE;
  }
  // The leading colons pick the platform's function, not a member of this class. Reset gives the
  // handle to the entry, which frees it when it is destroyed.
  entry.m_library.Reset(::LoadLibraryA(fileName));
  return entry.m_library.Get() ? QEM_SOCK_OK : QEM_SOCK_E_TLS_UNAVAILABLE;
}

DWORD CqemSslBinding::RegisterFunction(CqemSslLibrary& entry, const char* name) noexcept {
  if (!entry.m_library.Get()) return QEM_SOCK_E_TLS_UNAVAILABLE;
  const FARPROC address = ::GetProcAddress(entry.m_library.Get(), name);
  if (!address) return QEM_SOCK_E_TLS_FUNCTION;
  // push_back may allocate and throw; the name then counts as not registered.
  try {
    entry.m_functions.push_back({address, CqemNetString(name)});
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_SOCK_E_TLS_FUNCTION;
  }
  return QEM_SOCK_OK;
}

// The pointer leads into the entry's list and is good only until that list changes, for instance
// when RegisterAll clears it.
const CqemSslFunction* CqemSslBinding::FindFunction(const CqemSslLibrary& entry,
                                                    const char* name) noexcept {
  for (const CqemSslFunction& function : entry.m_functions) {
    if (CqemNetTextCompare(function.name.GetText(), name) == 0) return &function;
  }
  return nullptr;
}

DWORD CqemSslBinding::RegisterAll(CqemSslLibrary& entry, bool ssl) noexcept {
  // An entry kept from a failed Init may be registered again, and without this its names would
  // pile up twice.
  entry.m_functions.clear();
  // A generic lambda because the two name lists are arrays of different lengths and so of
  // different types. It stops at the first missing name.
  const auto register_list = [&entry](const auto& names) {
    for (const char* name : names) {
      if (RegisterFunction(entry, name) != QEM_SOCK_OK) return false;
    }
    return true;
  };
  if (ssl ? register_list(kSslFunctions) : register_list(kCryptoFunctions)) return QEM_SOCK_OK;
  // Replaces the general status of RegisterFunction with one that tells which library lacks the
  // function.
  return ssl ? QEM_SOCK_E_SSL_FUNCTION : QEM_SOCK_E_CRYPTO_FUNCTION;
}

// Loads both libraries, registers their functions, builds the table, starts OpenSSL, and only then
// marks the binding as usable. Each failure returns with the binding unmarked, so a later call can
// try again.
DWORD CqemSslBinding::Init(const char* folder) noexcept {
  std::lock_guard lock(m_lock);
  // Once this has succeeded, a further call returns at once, even with another folder.
  if (m_bInitialized.load()) return QEM_SOCK_OK;
  try {
    std::string prefix;
    // "libs" becomes "libs/" and "libs/" stays as it is. Without a folder the loader gets the bare
    // file names and searches its usual places.
    if (folder && *folder) {
      prefix = folder;
      if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    }
    CqemSslLibrary* found[2] = {nullptr, nullptr};
    // Index 0 is the SSL library and 1 the crypto library. The flag for RegisterAll and the
    // arguments of Api below rely on this order.
    const char* names[2] = {kSslLibrary, kCryptoLibrary};
    for (int i = 0; i < 2; ++i) {
      const std::string fullName = prefix + names[i];
      // A library that an earlier, failed Init left in the list is used again and not loaded
      // twice.
      for (const auto& entry : m_libraries) {
        if (entry->m_fileName.Str() == fullName) found[i] = entry.get();
      }
      if (found[i]) continue;
      auto entry = std::make_unique<CqemSslLibrary>();
      // The new entry is dropped here, but a library loaded in the round before stays in the list
      // for the next attempt.
      if (LoadLibrary(*entry, fullName.c_str()) != QEM_SOCK_OK) return QEM_SOCK_E_TLS_UNAVAILABLE;
      // Taken before the move. The entry itself stays where it is on the heap, so the pointer
      // outlives both the move and any growth of the list.
      found[i] = entry.get();
      m_libraries.push_back(std::move(entry));
    }
    for (int i = 0; i < 2; ++i) {
      const DWORD rc = RegisterAll(*found[i], i == 0);
      if (rc == QEM_SOCK_OK) continue;
      // A library that lacks a function is removed, so the next Init loads it anew; the other one
      // stays. found[i] dangles after the erase, hence the return right behind the loop.
      for (auto it = m_libraries.begin(); it != m_libraries.end(); ++it) {
        if (it->get() == found[i]) {
          m_libraries.erase(it);  // frees the library
          break;
        }
      }
      return rc;
    }
    // Kept local until OpenSSL's start-up has answered 1, so a failed start leaves m_api unset.
    auto api = std::make_unique<Api>(*found[0], *found[1]);
    if (api->OPENSSL_init_ssl(kInitFlags, nullptr) != 1) return QEM_SOCK_E_TLS_UNAVAILABLE;
    m_api = std::move(api);
    // Must follow the assignment of m_api, since readers take the flag as proof that the table is
    // there.
    m_bInitialized.store(true, std::memory_order_release);
    return QEM_SOCK_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_SOCK_E_TLS_UNAVAILABLE;
  }
}

// Null or an empty text brings back the default folder, which is worked out on each read and not
// stored.
void CqemSslBinding::SetAnchorFolder(const char* folder) {
  std::lock_guard lock(m_lock);
  m_anchorFolder = folder ? folder : "";
}

// Returns a copy made under the lock, so a later SetAnchorFolder cannot change the text in the
// caller's hands.
std::string CqemSslBinding::GetAnchorFolder() const {
  std::lock_guard lock(m_lock);
  return m_anchorFolder.empty() ? DefaultAnchorFolder() : m_anchorFolder;
}

// This and the calls below pass straight through m_api without a check, so Init must have
// succeeded first. They take no lock, because the table is not replaced once it is set.
const QemSslMethod* CqemSslBinding::TLS_client_method() const { return m_api->TLS_client_method(); }
QemSslContext* CqemSslBinding::SSL_CTX_new(const QemSslMethod* method) const {
  return m_api->SSL_CTX_new(method);
}
void CqemSslBinding::SSL_CTX_free(QemSslContext* context) const { m_api->SSL_CTX_free(context); }
long CqemSslBinding::SSL_CTX_ctrl(QemSslContext* context, int command, long larg,
                                  void* parg) const {
  return m_api->SSL_CTX_ctrl(context, command, larg, parg);
}
// The null callback leaves the verdict to OpenSSL's own check of the chain; only the mode decides
// whether a bad certificate ends the handshake.
void CqemSslBinding::SSL_CTX_set_verify(QemSslContext* context, int mode) const {
  m_api->SSL_CTX_set_verify(context, mode, nullptr);
}
int CqemSslBinding::SSL_CTX_set_default_verify_paths(QemSslContext* context) const {
  return m_api->SSL_CTX_set_default_verify_paths(context);
}
int CqemSslBinding::SSL_CTX_load_verify_locations(QemSslContext* context, const char* file,
                                                  const char* folder) const {
  return m_api->SSL_CTX_load_verify_locations(context, file, folder);
}
QemSslConnection* CqemSslBinding::SSL_new(QemSslContext* context) const {
  return m_api->SSL_new(context);
}
void CqemSslBinding::SSL_free(QemSslConnection* connection) const { m_api->SSL_free(connection); }
// The connection does not take over the socket: freeing it leaves the descriptor open for its
// owner to close.
int CqemSslBinding::SSL_set_fd(QemSslConnection* connection, int fd) const {
  return m_api->SSL_set_fd(connection, fd);
}
void CqemSslBinding::SSL_set_connect_state(QemSslConnection* connection) const {
  m_api->SSL_set_connect_state(connection);
}
// With a key from UseClientKey, DelegatedSign runs inside this call, so a ScopedSigner must be
// alive on the calling thread.
int CqemSslBinding::SSL_connect(QemSslConnection* connection) const {
  return m_api->SSL_connect(connection);
}
int CqemSslBinding::SSL_read(QemSslConnection* connection, void* buffer, int size) const {
  return m_api->SSL_read(connection, buffer, size);
}
int CqemSslBinding::SSL_write(QemSslConnection* connection, const void* bytes, int length) const {
  return m_api->SSL_write(connection, bytes, length);
}
int CqemSslBinding::SSL_shutdown(QemSslConnection* connection) const {
  return m_api->SSL_shutdown(connection);
}
// Needs the result of the call that just failed, on the same thread, because it also looks at that
// thread's error queue. Old entries there can distort the answer, which is what ERR_clear_error
// before the operation is for.
int CqemSslBinding::SSL_get_error(const QemSslConnection* connection, int result) const {
  return m_api->SSL_get_error(connection, result);
}
// Counts bytes already decrypted and held by OpenSSL. A wait on the socket does not see them, so
// it could block although data is ready.
int CqemSslBinding::SSL_pending(const QemSslConnection* connection) const {
  return m_api->SSL_pending(connection);
}
// The caller gets a reference of its own and must release it, for which CqemSslFree has an
// overload.
QemX509* CqemSslBinding::SSL_get1_peer_certificate(const QemSslConnection* connection) const {
  return m_api->SSL_get1_peer_certificate(connection);
}
// Also reports success when the peer sent no certificate, so the result means something only
// together with SSL_get1_peer_certificate.
long CqemSslBinding::SSL_get_verify_result(const QemSslConnection* connection) const {
  return m_api->SSL_get_verify_result(connection);
}
long CqemSslBinding::SSL_ctrl(QemSslConnection* connection, int command, long larg,
                              void* parg) const {
  return m_api->SSL_ctrl(connection, command, larg, parg);
}
// Has to come before the handshake, as the name is compared while the certificate is being
// verified.
int CqemSslBinding::SSL_set1_host(QemSslConnection* connection, const char* host) const {
  return m_api->SSL_set1_host(connection, host);
}
const char* CqemSslBinding::SSL_get_version(const QemSslConnection* connection) const {
  return m_api->SSL_get_version(connection);
}
void CqemSslBinding::X509_free(QemX509* certificate) const { m_api->X509_free(certificate); }
void CqemSslBinding::ERR_clear_error() const { m_api->ERR_clear_error(); }
// The text belongs to OpenSSL and must not be freed.
const char* CqemSslBinding::X509_verify_cert_error_string(long code) const {
  return m_api->X509_verify_cert_error_string(code);
}
