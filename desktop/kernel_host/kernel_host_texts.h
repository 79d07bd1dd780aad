// The kernel host's names: window classes, the caption, the registration data (its messages:
// host_messages.h).
#pragma once

#include "platform/contract/window_classes.h"

namespace qem::kernel_host {

inline constexpr const char* kWindowClass = kQemHostWindowClass;
inline constexpr char kWindowTitle[] = "Varentek Quillbox Manager";
inline constexpr const char* kKernelWindowClass = kQemKernelWindowClass;
inline constexpr char kMutexName[] = "SEMx_Mutex";
inline constexpr char kCaption[] = "Varentek Quillbox";

// The registration scripts' replacement values.
inline constexpr char kClassText[] = "{57F4F7BA-D412-4C27-B7C7-0E67777A6D38}";
inline constexpr char kProgId[] = "Quillbox.SEMxO";  // in the table, used by neither script
inline constexpr char kTypeLibText[] = "{6BB10C34-370F-40BD-9008-745E70D794B6}";
inline constexpr char kAppIdText[] = "{3B370B7D-1B2C-4B0E-9DFF-C629035DC50E}";
inline constexpr char kAppName[] = "qemSEMx";
inline constexpr char kClassName[] = "Quillbox ManagerO";
inline constexpr char kTypeLibDescription[] = "qemSEMx 1.0 Type Library";

// Application entries: AppID\{appid} and the program's AppID key; AppID itself stays.
inline constexpr char kApplicationScript[] = R"(HKCR
{
  NoRemove AppID
  {
    '%QEMREG_APPIDL%' = s '%QEMREG_APPNAMEL%'
    '%QEMREG_APPNAMEEXEL%'
    {
      val AppID = s '%QEMREG_APPIDL%'
    }
  }
}
)";

// The class: written anew each time, no ProgID (clients create it by CLSID).
inline constexpr char kClassScript[] = R"(HKCR
{
  NoRemove CLSID
  {
    ForceRemove '%QEMREG_CLSIDL%' = s '%QEMREG_NAME%'
    {
      Programmable
      LocalServer32 = s '%MODULE%'
      val AppID = s '%QEMREG_APPIDL%'
      TypeLib = s '%QEMREG_TYPELIBL%'
    }
  }
}
)";

}  // namespace qem::kernel_host
