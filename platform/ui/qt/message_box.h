// MessageBoxA: a QMessageBox in processes with a QApplication, the dialog script or the default
// button in the others.
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

// Buttons (uType & MB_TYPEMASK).
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
// Icons (uType & MB_ICONMASK).
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
// Default button (uType & MB_DEFMASK).
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u
// Modality and placement: accepted, without effect (every box is modal to the application).
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Button ids: results of MessageBoxA and the buttons a dialog script presses.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Shows lpText under lpCaption (null: "Error") with the buttons, icon and default button of
// uType and returns the id of the button pressed.
// - With a QApplication: a modal QMessageBox in front of the program's modal dialog, active window
//   or visible main window (its owner, so a window manager keeps it above them); from a thread other than the GUI thread
//   (message_pump.h) it is shown there through RunOnGuiThread. Closing it without a button
//   answers IDCANCEL where there is one, else IDOK for MB_OK, IDNO for MB_YESNO, IDABORT for
//   MB_ABORTRETRYIGNORE. An active dialog script answers it like any dialog.
// - Without one: the text goes to stderr, and the active dialog script's step for the caption
//   answers; with no script active the default button does. A script without a fitting step
//   (or whose button the box lacks) records a failure and gets the close answer above.
// 0 with the last error: ERROR_INVALID_PARAMETER (an unknown button type),
// ERROR_INVALID_WINDOW_HANDLE (hWnd neither null nor a window), ERROR_INVALID_THREAD_ID (a
// thread other than the QApplication's before InstallQtMessagePump: the box cannot be shown,
// and no answer is made up for it).
QEM_PLATFORM_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) noexcept;
