// The process-wide values of the service-entry-sheet client, each read and written under one lock.
#include "tender/signer/service/lerf_state.h"

#include <mutex>

namespace tenmark {
namespace {

// Holds the session id, endpoint and proxy values that the client's workers share, in a single
// object behind a single mutex. Getters return copies made under the lock, so a caller can use the
// result while another thread stores a new value. The mutex is not recursive, so an accessor must
// not be called while its lock is held.
struct LerfValues {
  std::mutex lock;
  QString sessionId;
  QString entryPoint;
  LerfProxySettings proxy;
  QString proxyUser;
  QString proxyPassword;
};

// Built on the first call, which the language makes thread-safe.
LerfValues& values() {
  static LerfValues shared;
  return shared;
}

}  // namespace

QString lerfSessionId() {
  std::lock_guard guard(values().lock);
  return values().sessionId;
}

void setLerfSessionId(const QString& id) {
  std::lock_guard guard(values().lock);
  values().sessionId = id;
}

QString lerfEntryPoint() {
  std::lock_guard guard(values().lock);
  return values().entryPoint;
}

void setLerfEntryPoint(const QString& url) {
  std::lock_guard guard(values().lock);
  values().entryPoint = url;
}

QString lerfDefaultEntryPoint() { return QStringLiteral(LERF_DEFAULT_ENDPOINT); }

QString lerfEffectiveEntryPoint() {
  // Only null selects the default; an endpoint set to an empty but non-null string is returned as
  // it is.
  const QString set = lerfEntryPoint();
  return set.isNull() ? lerfDefaultEntryPoint() : set;
}

LerfProxySettings lerfProxySettings() {
  std::lock_guard guard(values().lock);
  return values().proxy;
}

void setLerfProxySettings(const LerfProxySettings& settings) {
  std::lock_guard guard(values().lock);
  values().proxy = settings;
}

QString lerfProxyUser() {
  std::lock_guard guard(values().lock);
  return values().proxyUser;
}

QString lerfProxyPassword() {
  std::lock_guard guard(values().lock);
  return values().proxyPassword;
}

void setLerfProxyCredentials(const QString& user, const QString& password) {
  std::lock_guard guard(values().lock);
  values().proxyUser = user;
  values().proxyPassword = password;
}

}  // namespace tenmark
