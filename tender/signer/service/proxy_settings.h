// The Windows user's proxy settings as the service-entry-sheet client reads and applies them.
#pragma once

#include <optional>

#include <QString>
#include <QVariant>

#include "tender/signer/service/lerf_state.h"

class QSettings;

namespace tenmark {

// From the Internet Settings' "ProxyEnable" (1 or true: on; missing: off) and "ProxyServer":
// one piece ("host:port") serves http and https; otherwise "scheme=host:port" pieces separated
// by ";" give the http and https proxies, other schemes are ignored.
LerfProxySettings parseProxySettings(const QVariant& proxyEnable, const QString& proxyServer);

// The user's Internet Settings (HKCU Software\Microsoft\Windows\CurrentVersion\Internet
// Settings). Settings that cannot be read leave the proxy off.
LerfProxySettings readProxySettings();

struct ProxyHost {
  QString host;
  int port = 0;
};
// The proxy for the endpoint's scheme; nullopt when the proxy is off, the scheme has none, or the
// scheme is neither http nor https.
std::optional<ProxyHost> proxyForEndpoint(const LerfProxySettings& settings, const QString& endpoint);

}  // namespace tenmark
