// The main window's update check, bound on first use: the check itself (UpdateChecker, on Qt
// Network and TLS) lives in the module "tenmark_update", loaded when a check first begins, so
// the first window maps neither Qt Network nor its Kerberos and proxy libraries.
#pragma once

#include <memory>

#include <QFileInfo>
#include <QObject>
#include <QString>

#include "tender/signer/lib/util/version_number.h"

namespace tenmark {

class DynamicLibrary;

class UpdateCheck : public QObject {
  Q_OBJECT

 public:
  // The module's name as the platform's loader takes it (beside the program, then the
  // installation).
  static constexpr const char* kModule = "tenmark_update";

  UpdateCheck(const QString& releaseInfoUrl, const VersionNumber& programVersion,
              QObject* parent = nullptr, const char* module = kModule);
  ~UpdateCheck() override;

  const QString& releaseInfoUrl() const { return m_releaseInfoUrl; }
  // False once the module could not be loaded (the check then does nothing); true before.
  bool available() const { return !m_failed; }

 signals:
  // Relayed from the checker: bytes done and in total of the download; a request ended; the
  // outcomes of a check.
  void dataTransferProgress(int done, int total);
  void finished();
  void newVersionAvailable(QFileInfo* setup, const tenmark::VersionNumber version);
  void upToDate();

 public slots:
  void check();
  void check(bool notify);

 private:
  // The checker, made once; null when the module cannot be loaded (said once, in the main log
  // and on standard error).
  QObject* checker();

  QString m_releaseInfoUrl;
  VersionNumber m_programVersion;
  const char* m_module;
  bool m_failed = false;
  // In this order: the checker goes before the module whose code it runs.
  std::unique_ptr<DynamicLibrary> m_library;
  std::unique_ptr<QObject> m_checker;
};

}  // namespace tenmark

// The module's one entry point: a new UpdateChecker for the address and the program's version,
// or null (it lets no exception out).
using TenmarkCreateUpdateChecker = QObject* (*)(const QString* releaseInfoUrl,
                                                const tenmark::VersionNumber* version);
inline constexpr const char* kTenmarkCreateUpdateChecker = "tenmarkCreateUpdateChecker";
