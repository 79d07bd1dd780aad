// Numbers the update check names: exit codes, text ids, progress steps and waits.
#pragma once

#include "platform/os/types.h"

namespace update {

// Exit codes of qemUpdTool.
inline constexpr int kExitNoPackage =
    -1;  // a run ended without an unpacked package (a shell sees 255)
inline constexpr int kExitInstallerStarted = 0;  // also the ordinary code when no run set one
inline constexpr int kExitInstallerFailed = 1;   // the package held an installer that did not start
inline constexpr int kExitUnset = 0x1234FEDC;    // no run set a code yet

// Texts: the German text n, its English twin n + kEnglishOffset.
inline constexpr UINT kEnglishOffset = 100;
inline constexpr UINT kTextAboutMenu = 101;
inline constexpr UINT kTextSocketsFailed = 103;  // German only
inline constexpr UINT kTextWelcome = 104;
inline constexpr UINT kTextConnectionHint = 105;
inline constexpr UINT kTextStartButton = 106;
inline constexpr UINT kTextCloseButton = 107;
inline constexpr UINT kTextCaption = 108;
inline constexpr UINT kTextProgressCaption = 109;
inline constexpr UINT kTextStepPrepare = 110;
inline constexpr UINT kTextStepDownload = 111;
inline constexpr UINT kTextStepUpdate = 112;
inline constexpr UINT kTextUnexpectedError = 114;
inline constexpr UINT kTextDownloadFailed = 115;
inline constexpr UINT kTextPrepareFailed = 116;
inline constexpr UINT kTextCancelButton = 117;
// After a failure: the progress dialog's button, and the reasons under its status.
inline constexpr UINT kTextCloseAfterFailure = 118;
inline constexpr UINT kTextHttpStatus = 119;  // %s the status number
inline constexpr UINT kTextNoConnection = 120;
inline constexpr UINT kTextFailureCode = 121;     // %s the code in hex
inline constexpr UINT kTextPackageRefused = 122;  // %s the code in hex
inline constexpr UINT kTextProgressFailedCaption = 123;  // the progress dialog's title then

// Progress bar: range 0 to kProgressMaximum, one position per step (never the maximum).
inline constexpr int kProgressMaximum = 4;
inline constexpr int kStepCount = 3;
// The worker looks for a stop this long before each step.
inline constexpr DWORD kStopPollMs = 100;
// Download attempts per run: the first endpoint, then the fallback.
inline constexpr int kDownloadAttempts = 2;

// The system-menu command of the about box (its low four bits are ignored).
inline constexpr UINT kAboutCommand = 16;

// The service's flags value in every query.
inline constexpr const char* kQueryFlags = "256";

}  // namespace update
