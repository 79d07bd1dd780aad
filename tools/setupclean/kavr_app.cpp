// The tool's start: one guarded frame with its log lines around the chosen mode.
#include "tools/setupclean/kavr_app.h"

#include <cstdio>

#include <QApplication>

#include "core/base/guard.h"
#include "core/base/log_scope.h"
#include "core/base/result_codes.h"
#include "platform/os/ownership.h"
#include "tools/setupclean/generation_cleaners.h"
#include "tools/setupclean/kavr_dialog.h"
#include "tools/setupclean/setup_steps.h"
#include "tools/setupclean/setupclean_ids.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

CqemLog& AppLog() {
  static CqemLog log;  // no file: the tool writes no log
  return log;
}

int RunDialog(int argc, char** argv) {
  QApplication application(argc, argv);
  CKAVRDlgLogic logic(CleanAllGenerations);
  CKAVRDlg dialog(logic);
  dialog.exec();
  return kExitDone;
}

}  // namespace

int CKAVRApp::Run(int argc, char** argv) noexcept {
  int exitCode = kExitDone;
  qem::Guard("KAVR", [&]() -> DWORD {
    CqemLogScope scope(AppLog(), "KAVR");
    exitCode = InitInstance(SwitchLine(argc, argv), argc, argv);
    return scope.Return(QEM_S_OK);
  });
  return exitCode;
}

int CKAVRApp::InitInstance(const SwitchLine& switches, int argc, char** argv) {
  SetVerbose(switches.Has("-verbose"));
  // No elevation here: without root the tool refuses instead of asking for rights.
  if (!switches.Has("-admin") && !platform::IsAdministrator()) {
    std::fputs("KAVR: administrator rights needed: run as root, or give -admin\n", stderr);
    return kExitRefused;
  }
  if (switches.Empty()) return RunDialog(argc, argv);
  const StepContext context = MakeStepContext(switches);
  RunSetupSteps(context);
  return kExitDone;
}

}  // namespace setupclean
