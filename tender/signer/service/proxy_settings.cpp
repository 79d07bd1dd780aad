// Reading the user's proxy settings and choosing the proxy of an endpoint.
#include "tender/signer/service/proxy_settings.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>

#include "platform/ui/qt/registry_settings.h"

namespace tenmark {

// Turns the user's Internet settings into one proxy URL per scheme and later picks the one that
// matches an endpoint. readProxySettings fetches the raw values, parseProxySettings interprets
// them, and proxyForEndpoint answers nothing when a direct connection is to be used. An empty
// server string yields no pieces and leaves both URLs empty.
LerfProxySettings parseProxySettings(const QVariant& proxyEnable, const QString& proxyServer) {
  LerfProxySettings settings;
  settings.enabled = proxyEnable.isValid() && proxyEnable.toBool();
  const QStringList pieces = proxyServer.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (pieces.size() == 1) {
    settings.http = QUrl(QStringLiteral("http://") + proxyServer);
    settings.https = QUrl(QStringLiteral("https://") + proxyServer);
    return settings;
  }
  for (const QString& piece : pieces) {
    const QStringList parts = piece.split(QLatin1Char('='));
    if (parts.size() < 2) continue;
    const QString scheme = parts[0].trimmed();
    if (scheme == QLatin1String("http")) settings.http = QUrl(QStringLiteral("http://") + parts[1]);
    if (scheme == QLatin1String("https")) settings.https = QUrl(QStringLiteral("https://") + parts[1]);
  }
  return settings;
}

LerfProxySettings readProxySettings() {
  const auto settings = platform::ui::OpenRegistrySettings(QSettings::UserScope, QStringLiteral("Microsoft"),
                                                           QStringLiteral("Windows"));
  // Unreadable settings count as a disabled proxy.
  if (!settings || settings->status() != QSettings::NoError) return {};
  settings->beginGroup(QStringLiteral("CurrentVersion/Internet Settings"));
  return parseProxySettings(settings->value(QStringLiteral("ProxyEnable")),
                            settings->value(QStringLiteral("ProxyServer")).toString());
}

std::optional<ProxyHost> proxyForEndpoint(const LerfProxySettings& settings, const QString& endpoint) {
  if (!settings.enabled) return std::nullopt;
  const QString scheme = QUrl(endpoint).scheme().toLower();
  const QUrl* proxy = nullptr;
  if (scheme == QLatin1String("http")) proxy = &settings.http;
  if (scheme == QLatin1String("https")) proxy = &settings.https;
  if (!proxy || proxy->isEmpty() || proxy->host().isEmpty()) return std::nullopt;
  // An entry without a port gets 80, for https endpoints too.
  return ProxyHost{proxy->host(), proxy->port(80)};
}

}  // namespace tenmark
