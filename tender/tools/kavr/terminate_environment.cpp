#include "tender/tools/kavr/terminate_environment.h"

#include <cstdio>
#include <string_view>

#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/library.h"
#include "platform/os/win_errors.h"
#include "tender/libs/card/connector_bridge.h"
#include "tender/libs/card/pelmo_card.h"
#include "tender/libs/util/caught.h"

namespace kavr {

namespace {
constexpr int kFail = static_cast<int>(E_FAIL);
}  // namespace

std::string programConnectorPath() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::string_view program(path, length);
  const std::size_t slash = program.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(program.substr(0, slash + 1)) + platform::ModuleFile("qemCnn.dll");
}

int terminateEnvironment(const std::string& connectorPath, ReleaseTerminals releaseTerminals) {
  try {
    // The terminals go first: the kernel's card modules may only then claim the readers.
    if (releaseTerminals) (void)releaseTerminals();
    pelmo::card::ConnectorBridge bridge;
    int status = bridge.load(connectorPath);
    if (!CqemSucceeded(status)) return status;
    status = bridge.setJob(static_cast<std::int32_t>(QEMJOB_JOB_EXIT), 0);
    if (CqemSucceeded(status)) {
      status = bridge.doJob(0);
      (void)bridge.closeJob(0);
    }
    // Released in every case once bound: nothing of the connector stays loaded.
    (void)bridge.release();
    return status;
  } catch (...) {
    return pelmo::Caught("terminateEnvironment", kFail);
  }
}

std::string terminationProblem(int status) {
  const auto code = static_cast<DWORD>(status);
  if (CqemSucceeded(code)) return {};
  if (code == QEM_E_KERNEL_BUSY)
    return "Varentek wurde nicht beendet: ein Fenster von Varentek ist noch ge\xC3\xB6" "ffnet.\n"
           "Schlie\xC3\x9F" "en Sie es und versuchen Sie es erneut.";
  // No kernel host took the job: none is registered, or none came up within the start limit (as
  // while a host's start-up waits for its user in one of its windows, a PIN prompt say).
  if (code == kQemStatusNoAnswer) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Varentek antwortet nicht und wurde nicht beendet (Status 0x%08X).\n"
                  "Ist ein Fenster von Varentek ge\xC3\xB6" "ffnet, schlie\xC3\x9F" "en Sie es und "
                  "versuchen Sie es erneut.",
                  static_cast<unsigned>(code));
    return text;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Varentek konnte nicht beendet werden (Status 0x%08X).",
                static_cast<unsigned>(code));
  return text;
}

int terminateEnvironment() { return terminateEnvironment(programConnectorPath(), &Pelmo_exit); }

}  // namespace kavr
