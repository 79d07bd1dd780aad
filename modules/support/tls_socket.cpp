// TLS client connections through the OpenSSL binding: TLS 1.2 or later, verified chain and
// host name, SNI.
#include "modules/support/tls_socket.h"

#include <string>

#include "modules/support/internal/net_log.h"
#include "modules/support/socket_status.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"

namespace {

// OpenSSL's constants (ssl.h, tls1.h, x509_vfy.h) for the calls made here.
constexpr int kCtrlSetMinProtoVersion = 123;  // SSL_CTRL_SET_MIN_PROTO_VERSION
// On the wire TLS 1.2 is version 3.3, hence 0x0303; Connect sets it as the lowest version the
// handshake may settle on.
constexpr long kTls12Version = 0x0303;        // TLS1_2_VERSION
constexpr int kVerifyPeer = 0x01;             // SSL_VERIFY_PEER
constexpr int kCtrlSetTlsextHostname = 55;    // SSL_CTRL_SET_TLSEXT_HOSTNAME
constexpr long kNameTypeHostName = 0;         // TLSEXT_NAMETYPE_host_name
constexpr long kVerifyOk = 0;                 // X509_V_OK

// RFC 6066 3: a literal IPv4 or IPv6 address is not sent as a server name.
bool IsAddressLiteral(const char* host) {
  // A colon cannot occur in a DNS name, so finding one is enough to treat the host as an IPv6
  // literal.
  return CqemSocketBase::IsDottedAddress(host) || std::string(host).find(':') != std::string::npos;
}

}  // namespace

CqemTLSSocket::CqemTLSSocket()
    : m_pBinding(CqemSslBinding::Instance()),
      m_pContext(nullptr, CqemSslFree{m_pBinding}),
      m_pConnection(nullptr, CqemSslFree{m_pBinding}),
      m_pPeerCertificate(nullptr, CqemSslFree{m_pBinding}) {
  // The result of Init is dropped because IsUsable asks the binding again; Connect refuses to run
  // until that holds.
  if (m_pBinding) (void)m_pBinding->Init(nullptr);
}

CqemTLSSocket::~CqemTLSSocket() {
  // The TCP side is tested as well, because the proxy layer's socket can be open while no TLS
  // connection exists.
  if (IsConnected() || m_proxy.Socket().IsConnected()) (void)Close();
  FreeTls();
}

// Goes from the dependent objects to the context they came from. Resetting an empty pointer does
// nothing, so this may run at any stage of a failed Connect and again after Close.
void CqemTLSSocket::FreeTls() noexcept {
  m_pPeerCertificate.reset();
  m_pConnection.reset();
  m_pContext.reset();
}

// Adds the system's default trust locations first, then each file of the anchor folder, to the one
// context. The results are ignored: a source that does not load only leaves fewer anchors, and the
// handshake then decides whether the server's chain verifies.
void CqemTLSSocket::LoadTrust(QemSslContext* context) {
  (void)m_pBinding->SSL_CTX_set_default_verify_paths(context);
  std::string folder = m_pBinding->GetAnchorFolder();
  // The file name is appended directly below, so "anchors" has to become "anchors/", while a
  // folder already ending in either slash is kept.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while loop, continue jumps to the condition, so FindNextFileA still advances past
      // a directory, "." and ".." included.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      // A file that holds no PEM certificate adds nothing.
      (void)m_pBinding->SSL_CTX_load_verify_locations(context, (folder + found.cFileName).c_str(),
                                                      nullptr);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // Files that did not load leave entries in OpenSSL's error queue, where they could distort a
  // later SSL_get_error.
  m_pBinding->ERR_clear_error();
}

DWORD CqemTLSSocket::Connect(const char* host, WORD port) {
  if (!IsUsable()) return QEM_SOCK_E_TLS_UNAVAILABLE;
  if (IsConnected() || m_proxy.Socket().IsConnected()) (void)Close();
  FreeTls();
  // Reset before the argument check, so a call refused there does not show the verify result of an
  // earlier connection.
  m_lVerifyResult = kVerifyOk;
  if (!host || m_nMethodIndex < 0 || m_nMethodIndex > 7) return QEM_SOCK_E_FAILURE;
  const CqemSslBinding& ssl = *m_pBinding;
  ssl.ERR_clear_error();

  // Every method index, the SSLv2 and SSLv3 ones included, is the version-flexible client
  // method held to TLS 1.2 or later.
  m_pContext.reset(ssl.SSL_CTX_new(ssl.TLS_client_method()));
  // The version floor is part of making the context: if it cannot be set, the context is dropped
  // rather than used with OpenSSL's default range.
  if (!m_pContext ||
      ssl.SSL_CTX_ctrl(m_pContext.get(), kCtrlSetMinProtoVersion, kTls12Version, nullptr) != 1) {
    FreeTls();
    return QEM_SOCK_E_FAILURE;
  }
  // With peer verification on, a chain that does not verify ends the handshake itself, and the
  // reason stays readable through SSL_get_verify_result.
  ssl.SSL_CTX_set_verify(m_pContext.get(), kVerifyPeer);
  LoadTrust(m_pContext.get());
  // Must come before SSL_new, which copies the context's certificate settings into the connection;
  // a key added to the context later would not reach it.
  if (!m_clientCertificate.empty() &&
      ssl.UseClientKey(m_pContext.get(), m_clientCertificate, m_clientChain) != QEM_SOCK_OK) {
    FreeTls();
    return QEM_SOCK_E_FAILURE;
  }

  // The network is touched only once the context is complete, so a local setup error costs no TCP
  // connection. The proxy layer's status is passed on unchanged.
  if (const DWORD rc = m_proxy.handleConnection(host, port); rc != QEM_SOCK_OK) {
    FreeTls();
    return rc;
  }
  m_host = CqemNetString(host);
  m_wPort = port;

  const SOCKET handle = m_proxy.Socket().GetHandle();
  m_pConnection.reset(ssl.SSL_new(m_pContext.get()));
  // Everything here has to be in place before SSL_connect: the time-out bounds a silent server,
  // and the expected host name is checked as part of the chain verification. The tests run left to
  // right and the first failure closes the TCP connection too.
  if (!m_pConnection || !platform::SocketSetIoTimeout(handle, kIoTimeoutMs) ||
      ssl.SSL_set_fd(m_pConnection.get(), platform::SocketDescriptor(handle)) != 1 ||
      (!IsAddressLiteral(host) && ssl.SSL_ctrl(m_pConnection.get(), kCtrlSetTlsextHostname,
                                               kNameTypeHostName, const_cast<char*>(host)) != 1) ||
      ssl.SSL_set1_host(m_pConnection.get(), host) != 1) {
    (void)Close();
    return QEM_SOCK_E_FAILURE;
  }
  ssl.SSL_set_connect_state(m_pConnection.get());
  int result = 0;
  {
    // On POSIX systems, writing to a connection the peer has closed raises SIGPIPE, which by
    // default ends the process; the block spans the handshake's writes.
    platform::SigpipeBlock noSigpipe;
    // The signer is registered for this scope only, and as null when no client key was set.
    const CqemSslBinding::ScopedSigner signer(m_clientSigner ? &m_clientSigner : nullptr);
    result = ssl.SSL_connect(m_pConnection.get());
  }
  m_lVerifyResult = ssl.SSL_get_verify_result(m_pConnection.get());
  // SSL_get1_peer_certificate returns a reference the caller owns, so the smart pointer has to
  // release it.
  if (result == 1) m_pPeerCertificate.reset(ssl.SSL_get1_peer_certificate(m_pConnection.get()));
  if (result == 1 && m_pPeerCertificate && m_lVerifyResult == kVerifyOk) {
    QEM_NET_LOG((std::string("CqemTLSSocket::Connect ") + ssl.SSL_get_version(m_pConnection.get()))
                    .c_str());
    return QEM_SOCK_OK;
  }
  // An expired chain leaves verify result 10 and gives the certificate status; a time-out leaves 0
  // without a completed handshake and gives the general failure. A completed handshake without a
  // peer certificate also counts as a certificate failure.
  const bool certificate = m_lVerifyResult != kVerifyOk || (result == 1 && !m_pPeerCertificate);
  if (certificate) {
    QEM_NET_LOG((std::string("CqemTLSSocket::Connect server certificate not accepted: ") +
                 ssl.X509_verify_cert_error_string(m_lVerifyResult))
                    .c_str());
  } else {
    QEM_NET_LOG_NUMBER("CqemTLSSocket::Connect handshake failed, SSL_get_error == ",
                       ssl.SSL_get_error(m_pConnection.get(), result));
  }
  (void)Close();
  return certificate ? QEM_SOCK_E_CERTIFICATE : QEM_SOCK_E_FAILURE;
}

DWORD CqemTLSSocket::Close() {
  // SSL_shutdown needs the socket still open to send its closing alert, so it precedes the TCP
  // close. It is called once, without waiting for the peer's answer.
  if (m_pConnection) {
    platform::SigpipeBlock noSigpipe;
    (void)m_pBinding->SSL_shutdown(m_pConnection.get());
    m_pBinding->ERR_clear_error();
  }
  FreeTls();
  return m_proxy.Socket().Close();
}

DWORD CqemTLSSocket::Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) {
  if (count) *count = 0;
  if (!IsConnected() || !bytes || size <= 0) return QEM_SOCK_E_FAILURE;
  const CqemSslBinding& ssl = *m_pBinding;
  // Bytes of a record already decrypted never show on the socket: waiting for them would stall.
  if (ssl.SSL_pending(m_pConnection.get()) <= 0 &&
      platform::SocketWait(m_proxy.Socket().GetHandle(), false, timeout) != 1)
    return QEM_SOCK_E_FAILURE;
  ssl.ERR_clear_error();
  // A readable socket may hold just part of a record; SSL_read then waits for the rest, bounded by
  // the time-out Connect put on the socket.
  const int got = ssl.SSL_read(m_pConnection.get(), bytes, size);
  if (got <= 0) return QEM_SOCK_E_FAILURE;
  if (count) *count = got;
  return QEM_SOCK_OK;
}

DWORD CqemTLSSocket::ReceiveInto(CqemNetBuffer& buffer, int size, const TIMEVAL* timeout,
                                 int* count) {
  // With a 4096-byte buffer, sizes -1 and 5000 both become 4096 and 100 stays 100. The sign is
  // tested first because a negative size cast to DWORD would be huge.
  if (size < 0 || static_cast<DWORD>(size) > buffer.GetSize())
    size = static_cast<int>(buffer.GetSize());
  return Receive(buffer.GetData(), size, timeout, count);
}

DWORD CqemTLSSocket::SendText(const char* bytes, int length, const TIMEVAL* timeout) {
  if (!IsConnected()) return QEM_SOCK_E_FAILURE;
  if (length < 0) length = static_cast<int>(CqemNetTextLength(bytes));
  // Nothing to send is reported as a failure, not as a successful empty write.
  if (!bytes || length == 0) return QEM_SOCK_E_FAILURE;
  if (platform::SocketWait(m_proxy.Socket().GetHandle(), true, timeout) != 1)
    return QEM_SOCK_E_FAILURE;
  const CqemSslBinding& ssl = *m_pBinding;
  platform::SigpipeBlock noSigpipe;
  ssl.ERR_clear_error();
  return ssl.SSL_write(m_pConnection.get(), bytes, length) == length ? QEM_SOCK_OK
                                                                     : QEM_SOCK_E_FAILURE;
}

DWORD CqemTLSSocket::Send(const CqemNetString& text, int length, const TIMEVAL* timeout) {
  // For a text of 5 bytes, -1 and 9 become 5 and 3 stays 3. SendText thus gets a length that is
  // not negative and does not stop at a NUL inside the text.
  if (length < 0 || static_cast<DWORD>(length) > text.GetLength())
    length = static_cast<int>(text.GetLength());
  return SendText(text.GetText(), length, timeout);
}
