// CqemSslBinding: OpenSSL 3 (libssl.so.3, libcrypto.so.3) bound by name at run time, one binding
// per process; no OpenSSL header is used, the few types are opaque here.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/support/net_string.h"
#include "platform/os/types.h"

struct QemSslMethod;      // SSL_METHOD
struct QemSslContext;     // SSL_CTX
struct QemSslConnection;  // SSL
struct QemX509;           // X509

// Owns one loaded library; Free (or the destructor) gives it back.
class CqemLibraryHandle {
 public:
  CqemLibraryHandle() = default;
  ~CqemLibraryHandle() { Free(); }
  CqemLibraryHandle(const CqemLibraryHandle&) = delete;
  CqemLibraryHandle& operator=(const CqemLibraryHandle&) = delete;

  void Reset(HMODULE module) noexcept {
    Free();
    m_hModule = module;
  }
  void Free() noexcept;
  HMODULE Get() const noexcept { return m_hModule; }

 private:
  HMODULE m_hModule = nullptr;
};

struct CqemSslFunction {
  void (*address)() = nullptr;
  CqemNetString name;
};

// One library: its handle, the name it was loaded by (with or without folder), its functions.
class CqemSslLibrary {
 public:
  CqemLibraryHandle m_library;
  CqemNetString m_fileName;
  std::vector<CqemSslFunction> m_functions;
};

class CqemSslBinding;

// The client's handshake signature made elsewhere (a card through the kernel): given the
// DigestInfo of the handshake hash (SHA-256, -384 or -512), true with the RSA PKCS#1 v1.5
// signature of the key's full length.
using CqemClientKeySigner = std::function<bool(const std::string& digestInfo, std::string& signature)>;

// Deleter of the OpenSSL objects a TLS socket holds, through the binding that made them.
struct CqemSslFree {
  const CqemSslBinding* binding = nullptr;
  void operator()(QemSslContext* context) const noexcept;
  void operator()(QemSslConnection* connection) const noexcept;
  void operator()(QemX509* certificate) const noexcept;
};

class CqemSslBinding final {
 public:
  static constexpr const char* kSslLibrary = "libssl.so.3";
  static constexpr const char* kCryptoLibrary = "libcrypto.so.3";

  // The process's binding, created empty on the first call and never destroyed (the libraries
  // stay loaded for the life of the process); null when it cannot be allocated.
  static CqemSslBinding* Instance() noexcept;

  // Loads libssl then libcrypto (from folder when given, else by the system's library search),
  // looks up every function this binding calls and initialises OpenSSL. Once initialised, 0 at
  // once. 0x10020000 when a library cannot be loaded (those loaded stay in the list),
  // 0x10031000 / 0x10032000 when libssl / libcrypto lacks a function (that library is freed and
  // dropped from the list). A failed Init may be repeated. Safe to call from several threads.
  DWORD Init(const char* folder) noexcept;
  bool IsInitialized() const noexcept;

  // The library entry loaded under exactly this name (as given to Init: bare or with folder).
  CqemSslLibrary* FindLibrary(const char* fileName) noexcept;
  // Loads the library into the entry and stores the name either way: 0, or 0x10020000.
  static DWORD LoadLibrary(CqemSslLibrary& entry, const char* fileName) noexcept;
  // Looks the function up and adds it to the entry: 0; 0x10020000 when the entry holds no
  // library; 0x10030000 when the library has no function of that name.
  static DWORD RegisterFunction(CqemSslLibrary& entry, const char* name) noexcept;
  static const CqemSslFunction* FindFunction(const CqemSslLibrary& entry,
                                             const char* name) noexcept;

  // The installation's trust anchors for TLS servers, used beside the system's store: every
  // PEM file in this folder. Default: the installation's "Data/TLSAnchors/". Null or "" restores
  // the default.
  void SetAnchorFolder(const char* folder);
  std::string GetAnchorFolder() const;

  // Wrappers, valid after a successful Init only (the TLS socket checks IsInitialized).
  const QemSslMethod* TLS_client_method() const;
  QemSslContext* SSL_CTX_new(const QemSslMethod* method) const;
  void SSL_CTX_free(QemSslContext* context) const;
  long SSL_CTX_ctrl(QemSslContext* context, int command, long larg, void* parg) const;
  void SSL_CTX_set_verify(QemSslContext* context, int mode) const;
  int SSL_CTX_set_default_verify_paths(QemSslContext* context) const;
  int SSL_CTX_load_verify_locations(QemSslContext* context, const char* file,
                                    const char* folder) const;
  QemSslConnection* SSL_new(QemSslContext* context) const;
  void SSL_free(QemSslConnection* connection) const;
  int SSL_set_fd(QemSslConnection* connection, int fd) const;
  void SSL_set_connect_state(QemSslConnection* connection) const;
  int SSL_connect(QemSslConnection* connection) const;
  int SSL_read(QemSslConnection* connection, void* buffer, int size) const;
  int SSL_write(QemSslConnection* connection, const void* bytes, int length) const;
  int SSL_shutdown(QemSslConnection* connection) const;
  int SSL_get_error(const QemSslConnection* connection, int result) const;
  int SSL_pending(const QemSslConnection* connection) const;
  QemX509* SSL_get1_peer_certificate(const QemSslConnection* connection) const;
  long SSL_get_verify_result(const QemSslConnection* connection) const;
  long SSL_ctrl(QemSslConnection* connection, int command, long larg, void* parg) const;
  int SSL_set1_host(QemSslConnection* connection, const char* host) const;
  const char* SSL_get_version(const QemSslConnection* connection) const;
  void X509_free(QemX509* certificate) const;
  void ERR_clear_error() const;
  const char* X509_verify_cert_error_string(long code) const;

  // ---- the client-key callback

  // The context presents the certificate (DER) with the chain behind it, and its key's private
  // operation is the signer current on the handshaking thread (ScopedSigner); the client signs
  // with RSA PKCS#1 v1.5 and SHA-256, -384 or -512 only, over TLS 1.2 at most (TLS 1.3 would ask
  // for RSA-PSS). 0, or 0x10090000 when the certificate or key cannot be used.
  DWORD UseClientKey(QemSslContext* context, const std::string& certificateDer,
                     const std::vector<std::string>& chainDer) const;
  // The signer of the handshakes on this thread while it lives (null: none, the signature fails).
  class ScopedSigner {
   public:
    explicit ScopedSigner(const CqemClientKeySigner* signer) noexcept;
    ~ScopedSigner();
    ScopedSigner(const ScopedSigner&) = delete;
    ScopedSigner& operator=(const ScopedSigner&) = delete;

   private:
    const CqemClientKeySigner* m_previous;
  };
  // RSA_size of an RSA key object.
  int RsaSize(const void* rsa) const;

 private:
  struct Api;

  CqemSslBinding();
  ~CqemSslBinding();
  // Registers the function list of one library; the entry's Init status on a missing one.
  DWORD RegisterAll(CqemSslLibrary& entry, bool ssl) noexcept;

  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<CqemSslLibrary>> m_libraries;
  std::unique_ptr<Api> m_api;  // set once initialised, then only read
  std::atomic<bool> m_bInitialized{false};
  std::string m_anchorFolder;
};
