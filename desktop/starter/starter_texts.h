// The starter's names: window classes and messages, programs, registry keys and settings.
#pragma once

#include "platform/contract/window_classes.h"

namespace qem::starter {

// The window classes are those of the kernel host and the kernel (one product version), so the
// kernel's WM_QUIT at its exit reaches this starter and the starter's at session end the host.
inline constexpr const char* kWindowClass = kQemStarterWindowClass;
inline constexpr const char* kHostWindowClass = kQemHostWindowClass;
inline constexpr const char* kOtherGenerationWindowClass = kQemOtherGenerationWindowClass;
inline constexpr char kTrayWindowClass[] = "SC_WND";
inline constexpr char kQuitMessage[] = "Quillbox WM_QUIT Message";
inline constexpr char kPrintHandlerMessage[] = "KAVR_PrintHandlerCall";
inline constexpr char kWindowTitle[] = "Quillbox";  // string 103

// Menu commands of the main window (menu 109).
inline constexpr unsigned kCommandAbout = 104;
inline constexpr unsigned kCommandExit = 105;

// Programs, by their Windows names (platform::ProgramFile maps them).
inline constexpr char kStarterProgram[] = "qemSEMr.exe";
inline constexpr char kHostProgram[] = "qemSEMx.exe";
inline constexpr char kTrayProgram[] = "qemTray.exe";
inline constexpr char kViewerProgram[] = "qemView.exe";
inline constexpr char kBootLoaderProgram[] = "qemBootLoader.exe";
inline constexpr char kStarterModule[] = "qemSEMrx.kvs";
// The leftovers of an earlier run, ended before a fresh start, in this order.
inline constexpr const char* kLeftovers[] = {"qemtray.exe", "qemsemx.exe", "qemcfgo.exe",
                                             "qemview.exe"};

// Registry.
inline constexpr char kProductKey[] = "SOFTWARE\\Quillbox";
inline constexpr char kOtherGenerationKey[] = "SOFTWARE\\Varentek";
inline constexpr char kInstallDirValue[] = "InstallDir";
inline constexpr char kInstallDateValue[] = "InstallDate";
inline constexpr char kInternetZoneKey[] =
    "SOFTWARE\\Microsoft\\Windows\\Currentversion\\Internet Settings\\Zones\\3";
inline constexpr char kPortKeyFormat[] =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Varentek Port Monitor\\Ports\\DocPort%d:";
inline constexpr char kPortFolderValue[] = "FolderName";
inline constexpr int kLastPort = 10;

// Options (read as booleans).
inline constexpr unsigned long kOptionStartWithA = 1;
inline constexpr unsigned long kOptionInternetZone = 4;

// The print file handler's settings file, its section and keys.
inline constexpr char kHandlerSettingsFile[] = "qemFileHandler1.ini";
inline constexpr char kHandlerSection[] = "Settings";
inline constexpr char kFileList[] = "FileList.txt";
inline constexpr char kFileListLock[] = "FileList.loc";
inline constexpr char kViewerTempSwitch[] = "-temp";

// Generation 3: the waiting programs' mutexes, the module job and its flags.
inline constexpr char kMiddleware[] = "Varentek Middleware Version 3";
inline constexpr char kWaitMutex[] = "VellmarkRunVarentek";
inline constexpr char kSplashMutex[] = "VellmarkRunVarentekSplash";
inline constexpr long kStarterModuleJob = 0x100D;
inline constexpr long kJobIdGiven = 0x40000000;
inline constexpr long kJobSplash = 0x20000000;

}  // namespace qem::starter
