// The module "tenmark_update": the update check on Qt Network, made for the program's main
// window when its first check begins.
#include <QString>

#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/update_check.h"
#include "tender/signer/ui/update_checker.h"

extern "C" __attribute__((visibility("default"))) QObject* tenmarkCreateUpdateChecker(
    const QString* releaseInfoUrl, const tenmark::VersionNumber* version) noexcept {
  if (!releaseInfoUrl || !version) return nullptr;
  try {
    return new UpdateChecker(*releaseInfoUrl, *version);
  } catch (...) {
    LOG4CXX_ERROR(tenmark::mainLogger(), "update check: the checker could not be made");
    return nullptr;
  }
}
