// The update check bound on first use: the module loaded through the platform's loader, its
// checker's signals relayed by name (the program links nothing of the module).
#include "tender/signer/ui/update_check.h"

#include <iostream>

#include "platform/os/last_error.h"
#include "tender/signer/lib/util/dynamic_library.h"
#include "tender/signer/ui/loggers.h"

namespace tenmark {

UpdateCheck::UpdateCheck(const QString& releaseInfoUrl, const VersionNumber& programVersion,
                         QObject* parent, const char* module)
    : QObject(parent),
      m_releaseInfoUrl(releaseInfoUrl),
      m_programVersion(programVersion),
      m_module(module) {}

// Defined here because the header only forward-declares DynamicLibrary, and the unique_ptr needs
// the complete type to delete it.
UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::check() { check(true); }

void UpdateCheck::check(bool notify) {
  if (QObject* target = checker()) QMetaObject::invokeMethod(target, "check", Q_ARG(bool, notify));
}

QObject* UpdateCheck::checker() {
  // Both outcomes are remembered: a made checker is reused, and after a failure the loader is not
  // tried again.
  if (m_checker || m_failed) return m_checker.get();
  auto library = std::make_unique<DynamicLibrary>(m_module);
  // Read before any further call can replace the thread's last error; 0 leaves the number out of
  // the message.
  const DWORD loadError = library->loadFailed() ? GetLastError() : 0;
  const auto create =
      reinterpret_cast<TenmarkCreateUpdateChecker>(library->entryPoint(kTenmarkCreateUpdateChecker));
  std::unique_ptr<QObject> made(create ? create(&m_releaseInfoUrl, &m_programVersion) : nullptr);
  // Connections by name are matched at run time and return false on a mismatch, so one missing
  // signal counts as a failed load. The relays drop the trailing QNetworkReply argument.
  const bool relayed =
      made &&
      connect(made.get(), SIGNAL(dataTransferProgress(int, int, QNetworkReply*)), this,
              SIGNAL(dataTransferProgress(int, int))) &&
      connect(made.get(), SIGNAL(finished(QNetworkReply*)), this, SIGNAL(finished())) &&
      connect(made.get(), SIGNAL(newVersionAvailable(QFileInfo*, tenmark::VersionNumber)), this,
              SIGNAL(newVersionAvailable(QFileInfo*, tenmark::VersionNumber))) &&
      connect(made.get(), SIGNAL(upToDate()), this, SIGNAL(upToDate()));
  if (!relayed) {
    m_failed = true;
    // The checker has to go while the local library still holds its code loaded.
    made.reset();
    const std::string why =
        std::string(m_module) + ".so could not be loaded" +
        (loadError ? " (error " + std::to_string(loadError) + ")" : std::string()) +
        ": there is no update check";
    LOG4CXX_WARN(mainLogger(), why);
    std::cerr << "tenmark: " << why << std::endl;
    return nullptr;
  }
  // Both members are set together, after every relay is connected, so a non-null m_checker implies
  // a loaded m_library.
  m_library = std::move(library);
  m_checker = std::move(made);
  return m_checker.get();
}

}  // namespace tenmark
