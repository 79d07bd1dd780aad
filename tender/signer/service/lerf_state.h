// The process-wide values of the service-entry-sheet client: session, endpoint and proxy.
//
// One client exists per process and its workers share these. Every accessor takes a lock, so a
// worker reading the session while the user-interface thread logs out sees one whole value.
#pragma once

#include <QString>
#include <QUrl>

namespace tenmark {

// The session id of the current login; null while not logged in.
QString lerfSessionId();
void setLerfSessionId(const QString& id);

// The endpoint set by the open package; null means the built-in default.
QString lerfEntryPoint();
void setLerfEntryPoint(const QString& url);
// lerfEntryPoint() or, while it is null, the build's default endpoint (https).
QString lerfEffectiveEntryPoint();
QString lerfDefaultEntryPoint();

struct LerfProxySettings {
  bool enabled = false;
  QUrl http;   // the proxy for http endpoints; empty: none
  QUrl https;  // the proxy for https endpoints; empty: none
};
LerfProxySettings lerfProxySettings();
void setLerfProxySettings(const LerfProxySettings& settings);

// The proxy credentials; null until the user gives them.
QString lerfProxyUser();
QString lerfProxyPassword();
void setLerfProxyCredentials(const QString& user, const QString& password);

}  // namespace tenmark
