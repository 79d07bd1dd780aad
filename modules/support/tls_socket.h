// CqemTLSSocket: a TLS client connection over the TCP connection of an HTTP proxy layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/support/http_proxy.h"
#include "modules/support/net_string.h"
#include "modules/support/ssl_binding.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

// TLS 1.2 or later whatever the method index; the server's chain must lead to the system's
// trust store or to the installation's anchors (CqemSslBinding::GetAnchorFolder) and its
// certificate must name the host (DNS name, or IP address for a numeric host); SNI carries
// the host name. Statuses: modules/support/socket_status.h.
class CqemTLSSocket {
 public:
  // Bound of the handshake and of every blocking TLS read or write.
  static constexpr DWORD kIoTimeoutMs = 30000;

  // Binds OpenSSL (CqemSslBinding::Init without a folder); usable only when that succeeds.
  CqemTLSSocket();
  virtual ~CqemTLSSocket();  // closes an open connection
  CqemTLSSocket(const CqemTLSSocket&) = delete;
  CqemTLSSocket& operator=(const CqemTLSSocket&) = delete;

  // Connects through the proxy layer and runs the handshake. 0x10020000 unusable (OpenSSL
  // not bound), 0x10090000 TLS objects cannot be made, or the handshake failed (protocol
  // below TLS 1.2, silence, ...), 0x10092000 the server's certificate does not verify (the
  // connection is closed then; GetVerifyResult tells why); the proxy layer's status.
  DWORD Connect(const char* host, WORD port);
  // Shuts the TLS connection down, frees it and the context, then closes the TCP connection:
  // the TCP close's status (0x10100000 when nothing was open).
  DWORD Close();
  // Waits for data (none when TLS already holds some) and reads once: 0 and the count;
  // 0x10090000 not connected, time-out, error or end of the TLS data.
  DWORD Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count);
  DWORD ReceiveInto(CqemNetBuffer& buffer, int size, const TIMEVAL* timeout, int* count);
  // Waits until writable and writes length bytes (-1: up to the NUL): 0 or 0x10090000.
  DWORD SendText(const char* bytes, int length, const TIMEVAL* timeout);
  DWORD Send(const CqemNetString& text, int length, const TIMEVAL* timeout);

  bool IsUsable() const noexcept { return m_pBinding && m_pBinding->IsInitialized(); }
  bool IsConnected() const noexcept { return m_pConnection != nullptr; }
  // The X509_V_* code of the last handshake's certificate check (0 when it verified).
  long GetVerifyResult() const noexcept { return m_lVerifyResult; }
  // The method index, 0 to 7 (default 3); every index means a TLS 1.2-or-later client.
  void SetMethodIndex(int index) noexcept { m_nMethodIndex = index; }
  CqemHTTPProxy& GetProxy() noexcept { return m_proxy; }
  // A client certificate for the next Connects: its DER, the chain behind it, and the signer of
  // its key's handshake signature (CqemSslBinding::UseClientKey). An empty certificate: none.
  void SetClientKey(std::string certificateDer, std::vector<std::string> chainDer,
                    CqemClientKeySigner signer) {
    m_clientCertificate = std::move(certificateDer);
    m_clientChain = std::move(chainDer);
    m_clientSigner = std::move(signer);
  }
  const CqemNetString& GetHost() const noexcept { return m_host; }
  WORD GetPort() const noexcept { return m_wPort; }

 private:
  void FreeTls() noexcept;
  void LoadTrust(QemSslContext* context);

  CqemSslBinding* m_pBinding = nullptr;
  std::unique_ptr<QemSslContext, CqemSslFree> m_pContext;
  std::unique_ptr<QemSslConnection, CqemSslFree> m_pConnection;
  std::unique_ptr<QemX509, CqemSslFree> m_pPeerCertificate;
  int m_nMethodIndex = 3;
  long m_lVerifyResult = 0;
  CqemHTTPProxy m_proxy;
  std::string m_clientCertificate;
  std::vector<std::string> m_clientChain;
  CqemClientKeySigner m_clientSigner;
  WORD m_wPort = 443;
  CqemNetString m_host;
};
